// How a fighter dies: the mission hears of a death once, the network of one kill message a life,
// touches cost health or wreck the aircraft, and a wingman's wreck goes out of sight.
#include "game/units/tests/FighterNetworkTestSupport.h"
#include "game/units/tests/FighterTestSupport.h"

#include "game/world/GameServices.h"
#include "game/world/GroundExplosion.h"
#include "game/world/SmokeTrail.h"
#include "game/world/WorldObject.h"
#include "game/world/WorldObjectTarget.h"

#include "engine/net/NetClient.h"
#include "engine/physics/CollisionShapes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zk::units {
namespace {

using testing::FighterWorld;

constexpr float Frame30 = 1.0f / 30.0f;

class FighterDeathTest : public FighterWorld {
protected:
    FighterDeathTest()
    {
        services.Runner().clock = &clock;
    }
    ~FighterDeathTest() override { DebugSwitch() = 0; }

    // An aircraft of the given side in the world, level at the point.
    Fighter* FlyAt(const Vector3& at, int32_t enemyMark, const char* name)
    {
        Fighter* f = MakeFighter(types.empty() ? MakeType("Bandit") : types.back().get());
        f->enemyMark = enemyMark;
        f->name = SharedString(name);
        f->SetPose(at, Quaternion());
        world->AddObject(f);
        // As the fighter manager's spawn does: awake, so that it collides.
        f->target->body.Enable();
        return f;
    }
    long Reports(const std::string& line) const { return std::count(services.log.begin(), services.log.end(), line); }
    size_t Blasts() const { return Globals().groundExplosion->explosions.size(); }

    float clock = 0.0f;
};

TEST_F(FighterDeathTest, ADeathIsReportedOnceAndTheDebugSwitchOnlyHidesTheWreckage)
{
    for (const uint8_t debug : {uint8_t(0), uint8_t(1)}) {
        DebugSwitch() = debug;
        Globals().groundExplosion->explosions.clear();
        clock = 100.0f;
        Fighter* f = FlyAt(Vector3(0, 5000, 0), 1, debug ? "Quiet" : "Loud");
        const std::string report = std::string("Mission::ReportKill 1 ") + (debug ? "Quiet" : "Loud") + " 1";
        f->target->health = -1.0f;
        Frame(Frame30);
        EXPECT_EQ(Reports(report), 1) << int(debug);
        EXPECT_EQ(f->deathPending, 0);
        EXPECT_GE(f->crashTime, 100.0f);
        EXPECT_LE(f->crashTime, 110.0f);
        EXPECT_EQ(f->wrecked, 0) << "it falls until its crash time";
        EXPECT_EQ(Blasts(), debug ? 0u : 1u);

        clock = f->crashTime + 0.01f;
        Frame(Frame30);
        EXPECT_EQ(f->wrecked, 1);
        EXPECT_EQ(f->target->health, -10.0f);
        EXPECT_EQ(Blasts(), debug ? 0u : 4u) << "the wreck adds three";
        // A second explosion shows nothing more; the death stays reported once.
        f->Explode();
        for (int i = 0; i < 5; ++i)
            Frame(Frame30);
        EXPECT_EQ(Blasts(), debug ? 0u : 4u);
        EXPECT_EQ(Reports(report), 1);
        world->RemoveObject(f);
    }
}

TEST_F(FighterDeathTest, OneKillMessageALifeInANetworkGame)
{
    // Ports of this test: 25620-25624.
    testing::Loopback net(25620, 1);
    ASSERT_EQ(net.clients.size(), 1u);
    testing::ServerRecorder host(51);
    net.server->RegisterHandler(&host);
    app.gameScreen.netClient = net.clients[0].get();
    // The kill messages the host received, as shooters, up to a marker sent after them: what was
    // sent before it has arrived by then.
    auto killMessages = [&] {
        const size_t from = host.messages.size();
        const uint8_t marker[] = {51, 0xEE};
        net.clients[0]->Send(marker, sizeof marker, 0.0f, false, true, true);
        EXPECT_TRUE(net.Poll([&] { return host.messages.size() > from && host.messages.back()[1] == 0xEE; }));
        std::vector<int32_t> shooters;
        for (size_t i = from; i + 1 < host.messages.size(); ++i) {
            const testing::Bytes& m = host.messages[i];
            EXPECT_EQ(m.size(), 12u);
            if (m.size() != 12u || m[1] != 0x99)
                continue;
            shooters.push_back(int32_t(m[4] | m[5] << 8 | m[6] << 16 | uint32_t(m[7]) << 24));
            // The victim is the aircraft that sent it.
            EXPECT_EQ(m[8], 9);
        }
        return shooters;
    };
    struct Case {
        const char* what;
        bool flownHere;
        int32_t weaponKillBy;  // -1: none
        std::vector<int32_t> messages;
    };
    const Case cases[] = {
        {"shot down, then crashed", true, 4, {4}},
        {"crashed", true, -1, {-1}},
        {"flown on another machine", false, -1, {}},
    };
    Fighter* own = FlyPlayer(Vector3(0, 5000, 0));
    Fighter* remote = FlyAt(Vector3(0, 5000, 3000), 1, "Other");
    own->netId = remote->netId = 9;
    for (const Case& c : cases) {
        Fighter* f = c.flownHere ? own : remote;
        for (int life = 0; life < 2; ++life) {
            f->Respawn();
            if (c.weaponKillBy >= 0)
                f->SendKill(c.weaponKillBy);
            f->Explode();
            f->Explode();
            EXPECT_EQ(killMessages(), c.messages) << c.what << " life " << life;
        }
    }
    app.gameScreen.netClient = nullptr;
    net.server->UnregisterHandler(&host);
}

TEST_F(FighterDeathTest, RammingCostsBothAHundredAndAMapObjectItsOwnHitPoints)
{
    // A touch costs 100 in a step of 1/30 s, the steps the cost was set for.
    world->physicsWorld->SetFixedStep(1.0f / 30.0f, MaxFlightStepsPerFrame);
    Fighter* rammer = FlyAt(Vector3(0, 5000, 0), 0, "Wingman");
    Fighter* rammed = FlyAt(Vector3(0, 5000, 30), 1, "Bandit");
    rammed->target->health = 100.0f;
    rammer->OnTouch(rammer->collisionBox, rammed->collisionBox);
    EXPECT_EQ(rammer->target->health, 900.0f);
    EXPECT_EQ(rammed->target->health, 0.0f);
    // Health 0 is dead: the ram that leaves exactly 0 brings the bandit down, reported once.
    Frame(Frame30);
    EXPECT_EQ(rammed->deathPending, 0);
    EXPECT_EQ(Reports("Mission::ReportKill 1 Bandit 1"), 1);

    // While landing the aircraft touches nothing.
    rammer->landing = 1;
    rammer->OnTouch(rammer->collisionBox, rammed->collisionBox);
    EXPECT_EQ(rammed->target->health, 0.0f);
    rammer->landing = 0;

    // Two map objects share one target; the touched box says whose hit points go down.
    WorldObjectTarget shared(nullptr, "Quessa", 0.0f, 0);
    CollisionBox hut(Vector3(50, 50, 50)), barn(Vector3(50, 50, 50));
    WorldObject hutObject, barnObject;
    for (auto [box, object] : {std::pair{&hut, &hutObject}, std::pair{&barn, &barnObject}}) {
        box->ownerBody = &shared.body;
        object->AttachBox(box);
        shared.SetHitPoints(box, 300.0f);
    }
    rammer->OnTouch(rammer->collisionBox, &barn);
    EXPECT_EQ(barnObject.hitPoints, 200.0f);
    EXPECT_EQ(hutObject.hitPoints, 300.0f);
    EXPECT_EQ(rammer->target->health, 800.0f);

    // A projectile's body belongs to no unit: nothing.
    CollisionSphere* shell = new CollisionSphere(10.0f);
    ProjectileBody rocket(shell);
    rammer->OnTouch(rammer->collisionBox, shell);
    EXPECT_EQ(rammer->target->health, 800.0f);
    EXPECT_EQ(rammer->wrecked, 0);

    // Contacts with an object marked 0x80 are refused, all others taken.
    hut.userValue = 0x10;
    barn.userValue = 0x80 | 0x01;
    EXPECT_TRUE(rammer->OnContact(rammer->collisionBox, &hut));
    EXPECT_FALSE(rammer->OnContact(rammer->collisionBox, &barn));
}

TEST_F(FighterDeathTest, ASecondOfRammingCostsTheSameInStepsOfAnyLength)
{
    // Two aircraft flown one into the other for a second of game time in the program's frames:
    // each step of contact costs both sides, so what the second costs must not depend on how many
    // steps it holds. Both hold enough health to live through it.
    float lost[2] = {};
    const float steps[2] = {1.0f / 30.0f, FlightStepSeconds};
    for (int i = 0; i < 2; ++i) {
        world->physicsWorld->SetFixedStep(steps[i], MaxFlightStepsPerFrame);
        Fighter* rammer = FlyAt(Vector3(0, 5000, 0), 0, "Wingman");
        Fighter* rammed = FlyAt(Vector3(0, 5000, 10), 1, "Bandit");
        rammer->target->health = rammed->target->health = 100000.0f;
        for (int frame = 0; frame < 30; ++frame)
            Frame(Frame30);
        lost[i] = 100000.0f - rammer->target->health;
        EXPECT_EQ(rammed->target->health, rammer->target->health) << "step " << steps[i];
        world->RemoveObject(rammer);
        world->RemoveObject(rammed);
    }
    // Both aircraft touch both in every step of 1/30 s: 200 a step, 30 steps.
    EXPECT_NEAR(lost[0], 6000.0f, 1.0f);
    EXPECT_NEAR(lost[1], lost[0], 1.0f);
}

TEST_F(FighterDeathTest, ACrashedWingmanGoesBelowTheWorldThePlayersWreckStays)
{
    struct Case {
        const char* what;
        int32_t mapKind;
        bool player;
        bool belowWorld;
    };
    const Case cases[] = {
        {"wingman into the ground", MapLand, false, true},
        {"player into the ground", MapLand, true, false},
        {"wingman ditching", MapSea, false, false},
    };
    // The ground: geometry without a body, its top at height 50.
    CollisionBox ground(Vector3(20000, 100, 20000));
    ground.AddToWorld();
    ground.SetPosition(Vector3(0, 0, 0));
    for (const Case& c : cases) {
        SetMapKind(c.mapKind);
        SmokeTrail& smoke = *Globals().smokeTrail;
        smoke.Clear();
        const Vector3 at = World::GetZoneOrigin() + Vector3(0, 50, 0);
        Fighter* f = c.player ? FlyPlayer(at) : FlyAt(at, 0, "Wingman");
        f->target->body.Enable();  // FlyPlayer leaves it asleep
        f->SetAltitudeBand(c.mapKind == MapSea ? 100.0f : 0.0f, 10000.0f);
        Frame(Frame30);
        Frame(Frame30);
        EXPECT_EQ(f->wrecked, 1) << c.what;
        EXPECT_EQ(f->target->health, -10.0f) << c.what;
        EXPECT_FALSE(smoke.sources.empty()) << c.what;
        const Vector3 p = Pos(f);
        if (c.belowWorld) {
            EXPECT_LT(p.y, -9000.0f) << c.what;
            EXPECT_NEAR(p.x, 0.0f, 100.0f) << c.what;
        } else {
            EXPECT_NEAR(p.y, 50.0f, 30.0f) << c.what;
            EXPECT_NEAR(p.x, at.x, 100.0f) << c.what;
        }
        world->RemoveObject(f);
    }
    ground.RemoveFromWorld();
}

} // namespace
} // namespace zk::units
