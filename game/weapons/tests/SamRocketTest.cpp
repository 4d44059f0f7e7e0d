// The SAM rockets: the rocket code with their own settings. Homing with a second of lead, the
// proximity fuse, hits on live fighters only, flight through terrain and defences, flares, the
// burst in the air and contacts of a SAM rocket already gone.
#include "game/weapons/tests/RocketTestSupport.h"

#include "game/world/FrameBlend.h"

#include <gtest/gtest.h>

namespace zk::weapons {
namespace {

using testing::Distance;
using testing::FakeFighter;
using testing::Unit;

const Quaternion Ahead;  // nose along -z

class SamRocketTest : public testing::WeaponsWorld {
protected:
    SamRocketTest() : site(MakeUnit("SAM", Vector3(0, 0, 0), 10.0f)), launcher(site->box, 1, {}, &sams)
    {
        site->box->userValue = 0x40;
    }
    ~SamRocketTest() override { sams.ClearFlights(); }

    Rocket& FireAt(FakeFighter* victim, const Vector3& from = Vector3(0, 0, 0), float life = 5.0f)
    {
        launcher.reloadTimer = 10.0f;
        EXPECT_TRUE(launcher.Fire(victim->GetTarget(), Vector3(0, 0, 0), from, Ahead, life, 2));
        return *sams.active.back();
    }

    SamRocketManager sams;
    Unit* site;
    SamRocketLauncher launcher;
};

TEST_F(SamRocketTest, LaunchesAGhostThatPushesNothingWithTheKindTwoSound)
{
    FakeFighter* victim = MakeFighter(Vector3(0, 0, -3000));
    Rocket& r = FireAt(victim);
    EXPECT_EQ(audio->Count("fire_rocket4.wav"), 1);
    EXPECT_EQ(r.body->weaponCode, 4);
    EXPECT_EQ(r.body->side, 1);
    EXPECT_EQ(r.targetUnit, victim->GetTarget());
    EXPECT_TRUE(r.sphere->HasFlag(CollisionFlags::Ghost));
    EXPECT_TRUE(r.sphere->HasFlag(CollisionFlags::Heavy));
    EXPECT_EQ(r.sphere->userValue, 0);
    // Only kind 2 keeps its target.
    launcher.reloadTimer = 10.0f;
    ASSERT_TRUE(launcher.Fire(victim->GetTarget(), Vector3(0, 0, 0), Vector3(0, 0, 0), Ahead, 5.0f, 1));
    EXPECT_EQ(sams.active.back()->target, nullptr);
    EXPECT_EQ(audio->Count("fire_rocket3.wav"), 1);
}

TEST_F(SamRocketTest, HomesOnWhereTheTargetWillBeInASecondAndFliesAtItsAimPoint)
{
    // The share of the way to the aim point that a rate of 2 gives over the frame (BlendOver: at
    // most the whole way, the same over a frame as over the shorter ones it could be cut into,
    // which the fighters' rockets' test shows); the velocity then points
    // from there at the aim point at the launch speed. The lead is a second while the target is
    // at least a second's flight away, and shorter nearer.
    struct Case {
        Vector3 at;
        float lead;
    };
    for (const Case& c : {Case{Vector3(0, 3000, -3000), 1.0f}, Case{Vector3(0, 1000, -1000), 1414.2136f / 3500.0f}}) {
        FakeFighter* victim = MakeFighter(c.at);
        victim->unit.target->body.RemoveFromWorld();
        victim->GetTargetBody()->SetLinearVelocity(Vector3(300, 0, 0));
        const Vector3 aim = c.at + Vector3(300, 0, 0) * c.lead;
        for (float dt : {0.02f, 0.25f, 0.6f}) {
            SCOPED_TRACE(::testing::Message() << c.at.z << " " << dt);
            victim->missileLocks = 0;
            Rocket& r = FireAt(victim);
            sams.UpdateFlights(dt);
            const float share = BlendOver(2.0f, dt);
            EXPECT_LT(Distance(Where(r), aim * share), 0.05f);
            EXPECT_EQ(victim->missileLocks, 1);
            if (share < 1.0f) {
                const Vector3 v = r.body->GetLinearVelocity();
                const Vector3 want = (aim - aim * share) * (1.0f / Distance(aim, aim * share));
                EXPECT_LT(Distance(v * (1.0f / 3500.0f), want), 1e-4f);
            }
            sams.ClearFlights();
        }
    }
}

TEST_F(SamRocketTest, AHomingRocketReachesItsTargetWhereverItWasLaunched)
{
    // Launched along the site's nose (-z), at aircraft held still or flying straight: each is
    // caught by the fuse within the rocket's life. The target is outside the physics world and
    // moved by hand, so only the homing can bring the rocket to it.
    struct Case {
        const char* what;
        Vector3 at, velocity;
    };
    const Case cases[] = {
        {"held still overhead", Vector3(0, 3000, -1000), Vector3(0, 0, 0)},
        {"held still to the side", Vector3(1000, 2500, 0), Vector3(0, 0, 0)},
        {"held still behind", Vector3(0, 3000, 2500), Vector3(0, 0, 0)},
        {"crossing", Vector3(0, 3000, -2000), Vector3(600, 0, 0)},
        {"coming on", Vector3(0, 2000, -4000), Vector3(0, 0, 800)},
        {"flying away", Vector3(2000, 3000, -2000), Vector3(500, 0, -500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFighter* victim = MakeFighter(c.at);
        RigidBody& body = *victim->GetTargetBody();
        body.RemoveFromWorld();
        body.SetLinearVelocity(c.velocity);
        FireAt(victim);
        const float flown = FlyAtMovingTarget(sams, body, c.at, c.velocity, 5.0f);
        EXPECT_EQ(victim->unit.Health(), 300.0f) << "not caught in " << flown << " s";
        EXPECT_LT(flown, 3.0f);
        EXPECT_TRUE(sams.activeBlasts.empty()) << "it burst in the air instead";
        sams.ClearFlights();
    }
}

TEST_F(SamRocketTest, TheProximityFuseCosts700WithoutAContact)
{
    // The target outside the physics world: only the fuse can reach it.
    struct Case {
        float distance;
        bool fuses;
    };
    for (const Case& c : {Case{49.9f, true}, Case{50.1f, false}, Case{10.0f, true}}) {
        SCOPED_TRACE(c.distance);
        FakeFighter* victim = MakeFighter(Vector3(0, 2000, -c.distance));
        victim->unit.target->body.RemoveFromWorld();
        audio->plays.clear();
        const size_t sprites = Globals().spriteExplosionEmitter->GetActive().size();
        FireAt(victim, Vector3(0, 2000, 0));
        sams.UpdateFlights(0.00001f);
        EXPECT_EQ(victim->unit.Health(), c.fuses ? 300.0f : 1000.0f);
        EXPECT_EQ(sams.active.empty(), c.fuses);
        EXPECT_EQ(Globals().spriteExplosionEmitter->GetActive().size(), sprites + (c.fuses ? 1u : 0u));
        EXPECT_EQ(audio->Count("explosion.wav"), 0) << "no sound goes with the fuse";
        EXPECT_TRUE(sams.activeBlasts.empty()) << "no blast either";
        EXPECT_TRUE(victim->kills.empty());
        sams.ClearFlights();
    }
}

TEST_F(SamRocketTest, OnlyLiveFightersWithHealthAreHitAndTerrainAndDefencesAreFlownThrough)
{
    // Along the way, all in the physics world: terrain (no body), a building, a defence (0x40,
    // even of the fighter kind), a fighter with no health left, a bomb in flight; then the target.
    CollisionBox terrain(Vector3(400, 400, 100));
    terrain.SetPosition(Vector3(0, 0, -500));
    terrain.AddToWorld();
    Unit* building = MakeUnit("Village", Vector3(0, 0, -900), 30.0f, 2000.0f);
    Unit* turret = MakeUnit("Fighter", Vector3(0, 0, -1300), 30.0f, 400.0f);
    turret->box->userValue = 0x40;
    FakeFighter* dead = MakeFighter(Vector3(0, 0, -1700), 0.0f);
    ProjectileBody bomb(new CollisionSphere(30.0f));
    bomb.weaponCode = 5;
    bomb.SetPosition(Vector3(0, 0, -2100));
    bomb.AddToWorld();
    FakeFighter* victim = MakeFighter(Vector3(0, 0, -3000));
    FireAt(victim);
    Fly(sams, 2.0f, 0.01f);
    terrain.RemoveFromWorld();
    bomb.RemoveFromWorld();

    EXPECT_TRUE(sams.active.empty());
    EXPECT_EQ(building->Health(), 2000.0f);
    EXPECT_EQ(turret->Health(), 400.0f);
    EXPECT_EQ(dead->unit.Health(), 0.0f);
    EXPECT_EQ(victim->unit.Health(), 300.0f);
    EXPECT_TRUE(sams.activeBlasts.empty()) << "a SAM rocket's hit leaves no blast";
    EXPECT_EQ(PlayerKills(), 0);
    EXPECT_TRUE(victim->kills.empty());
}

TEST_F(SamRocketTest, AContactHitSoundsAtTheFighterAndMakesNoJoint)
{
    FakeFighter* victim = MakeFighter(Vector3(0, 0, -3000));
    Rocket& r = FireAt(victim);
    CollisionObject* sphere = r.sphere;
    Vector3 at(0, 0, -2950), normal(0, 0, 1);
    float depth = 1.0f;
    EXPECT_FALSE(sams.OnContact(sphere, victim->Object(), &at, &normal, &depth));
    EXPECT_EQ(victim->unit.Health(), 300.0f);
    ASSERT_EQ(audio->Count("explosion.wav"), 1);
    EXPECT_EQ(Distance(audio->plays.back().position, victim->unit.Position()), 0.0f);
    ASSERT_EQ(Globals().spriteExplosionEmitter->GetActive().size(), 1u);
    EXPECT_EQ(Distance(Globals().spriteExplosionEmitter->GetActive()[0]->position, victim->unit.Position()), 0.0f);
    EXPECT_TRUE(sams.active.empty());

    // Later contacts of the same SAM rocket, now gone, take nothing.
    EXPECT_FALSE(sams.OnContact(sphere, victim->Object(), &at, &normal, &depth));
    EXPECT_EQ(victim->unit.Health(), 300.0f);
    EXPECT_EQ(audio->Count("explosion.wav"), 1);
    EXPECT_EQ(Globals().spriteExplosionEmitter->GetActive().size(), 1u);
}

TEST_F(SamRocketTest, AFlaringFighterIsLostAndTheRocketBurstsAfterItsTime)
{
    // The target straight ahead, outside the physics world: unflared the fuse catches it on the
    // way; while it flares the rocket is not led, locks nothing and flies on through.
    for (bool flares : {false, true}) {
        SCOPED_TRACE(flares);
        FakeFighter* victim = MakeFighter(Vector3(0, 5000, -3000));
        victim->unit.target->body.RemoveFromWorld();
        if (flares)
            victim->Object()->userValue |= 0x04;
        audio->plays.clear();
        Rocket& r = FireAt(victim, Vector3(0, 5000, 0));
        int frames = 0;
        while (!sams.active.empty() && frames < 1000) {
            Frame(sams, 0.01f);
            ++frames;
        }
        if (!flares) {
            EXPECT_EQ(victim->unit.Health(), 300.0f);
            EXPECT_LT(frames, 100);
            EXPECT_GT(victim->missileLocks, 0);
            continue;
        }
        EXPECT_EQ(victim->unit.Health(), 1000.0f);
        EXPECT_EQ(victim->missileLocks, 0);
        // Its 5 s ended in the air: sprite, sound and a second's blast where it was.
        EXPECT_GE(frames, 500);
        EXPECT_LE(frames, 501);
        EXPECT_NEAR(r.position.z, -3500.0f * 5.0f, 100.0f) << "it flew straight on";
        ASSERT_EQ(audio->Count("explosion.wav"), 1);
        EXPECT_EQ(Distance(audio->plays.back().position, r.position), 0.0f);
        ASSERT_EQ(sams.activeBlasts.size(), 1u);
        EXPECT_EQ(sams.activeBlasts[0]->timeLeft, 1.0f);
    }
}

TEST_F(SamRocketTest, TheFuseCatchesATargetPassedWithinItInOneLongFrame)
{
    // A tenth of a second flies the rocket 350, seven times the fuse's reach: a fighter 200
    // ahead of it is passed within the frame and caught.
    FakeFighter* victim = MakeFighter(Vector3(0, 5000, -3000));
    victim->unit.target->body.RemoveFromWorld();
    Rocket& r = FireAt(victim, Vector3(0, 5000, -2800));
    ASSERT_EQ(r.launchVelocity.z, -3500.0f);
    Frame(sams, 0.1f);
    EXPECT_EQ(victim->unit.Health(), 300.0f);
    EXPECT_TRUE(sams.active.empty());
}

TEST_F(SamRocketTest, AFlareDrawsTheRocketOffForGood)
{
    // Off to the side of the launch: unflared the rocket turns onto the fighter and strikes; a
    // flare in its first tenth of a second sends it on along its heading, and when the flare has
    // burnt out it does not come back.
    for (bool flares : {false, true}) {
        SCOPED_TRACE(flares);
        FakeFighter* victim = MakeFighter(Vector3(2000, 5000, -3000));
        victim->unit.target->body.RemoveFromWorld();
        if (flares)
            victim->Object()->userValue |= 0x04;
        FireAt(victim, Vector3(0, 5000, 0));
        int frames = 0;
        while (!sams.active.empty() && frames < 1000) {
            if (frames == 10)
                victim->Object()->userValue &= ~0x04;
            Frame(sams, 0.01f);
            ++frames;
        }
        EXPECT_EQ(victim->unit.Health(), flares ? 1000.0f : 300.0f);
        EXPECT_EQ(victim->missileLocks > 0, !flares);
        sams.ClearFlights();
    }
}

TEST_F(SamRocketTest, TheWorldsSlotTakesTheSamManager)
{
    Globals().samRocketManager = std::make_unique<SamRocketManager>(30);
    SamRocketLauncher installed(site->box, 1, {});
    FakeFighter* victim = MakeFighter(Vector3(0, 0, -3000));
    installed.AdvanceReload(4.5f);
    ASSERT_TRUE(installed.Fire(victim->GetTarget(), Vector3(0, 0, 0), Vector3(0, 0, 0), Ahead, 5.0f, 2));
    EXPECT_EQ(SamRocketManager::Installed()->active.size(), 1u);
    EXPECT_TRUE(sams.active.empty());
    Globals().samRocketManager->ClearAll();
    // A rocket launcher finds no rocket manager there.
    RocketLauncher rockets(site->box, 1, {});
    rockets.AdvanceReload(3.0f);
    EXPECT_FALSE(rockets.Fire(nullptr, Vector3(0, 0, 0), Vector3(0, 0, 0), Ahead, 8.0f, 0));
    EXPECT_EQ(audio->Count("fire_rocket2.wav"), 0);
}

} // namespace
} // namespace zk::weapons
