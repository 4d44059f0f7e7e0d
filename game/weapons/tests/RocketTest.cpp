// The fighters' rockets: reloads and launch sounds, straight and guided flight, hits, blasts,
// projectiles flown through, late contacts, the pools and the kill reports.
#include "game/weapons/tests/RocketTestSupport.h"

#include "engine/net/NetClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <ode/ode.h>

namespace zk::weapons {
namespace {

using testing::Distance;
using testing::FakeFighter;
using testing::FixtureMeshRadius;
using testing::Unit;

// Nose along -z; a quarter turn about y puts it along +x.
const Quaternion Ahead;

class RocketTest : public testing::WeaponsWorld {
protected:
    RocketTest() : shooter(MakeFighter(Vector3(0, 0, 0))), launcher(shooter->Object(), 0, Mounts(), &flights) {}
    ~RocketTest() override { flights.ClearFlights(); }

    static std::vector<Vector3> Mounts() { return {Vector3(30, 5, -20), Vector3(-30, 5, -20)}; }

    // Fires at once whatever the reload, from the point along the nose.
    Rocket& FireNow(CollisionObject* target, int32_t kind, const Vector3& from = Vector3(0, 0, 0),
                    float life = 8.0f)
    {
        launcher.reloadTimer = 10.0f;
        EXPECT_TRUE(launcher.Fire(target, Vector3(0, 0, 0), from, Ahead, life, kind));
        return *flights.active.back();
    }

    RocketFlights flights{FighterRocketSettings()};
    FakeFighter* shooter;
    RocketLauncher launcher;
};

TEST_F(RocketTest, AFireWhileReloadingDoesNothing)
{
    // Ready only once more than the interval has passed since the last launch.
    struct Case {
        bool sam;
        float waited;
        bool fires;
    };
    const Case cases[] = {{false, 1.99f, false}, {false, 2.0f, false}, {false, 2.01f, true},
                          {true, 3.99f, false},  {true, 4.0f, false},  {true, 4.01f, true}};
    SamRocketManager sams;
    FakeFighter* victim = MakeFighter(Vector3(0, 3000, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.sam ? "SAM " : "rocket ") << c.waited);
        audio->plays.clear();
        RocketLauncher rockets(shooter->Object(), 0, Mounts(), &flights);
        SamRocketLauncher missiles(shooter->Object(), 1, Mounts(), &sams);
        RocketFlights& manager = c.sam ? static_cast<RocketFlights&>(sams) : flights;
        const size_t before = manager.active.size();
        const bool fired = c.sam ? (missiles.AdvanceReload(c.waited),
                                    missiles.Fire(victim->GetTarget(), Vector3(0, 0, 0), Vector3(0, 0, 0), Ahead, 5.0f, 2))
                                 : (rockets.AdvanceReload(c.waited),
                                    rockets.Fire(nullptr, Vector3(0, 0, 0), Vector3(0, 0, 0), Ahead, 8.0f, 0));
        EXPECT_EQ(fired, c.fires);
        EXPECT_EQ(manager.active.size(), before + (c.fires ? 1u : 0u)) << "no rocket without a fire";
        EXPECT_EQ(audio->plays.size(), c.fires ? 1u : 0u) << "no sound without a fire";
        RocketLauncher& used = c.sam ? static_cast<RocketLauncher&>(missiles) : rockets;
        EXPECT_EQ(used.nextMount, c.fires ? 1 : 0);
        if (c.fires) {
            EXPECT_EQ(used.reloadTimer, 0.0f);
            // A second fire at once is refused.
            const bool again = c.sam ? missiles.Fire(victim->GetTarget(), Vector3(0, 0, 0), Vector3(0, 0, 0), Ahead,
                                                     5.0f, 2)
                                     : rockets.Fire(nullptr, Vector3(0, 0, 0), Vector3(0, 0, 0), Ahead, 8.0f, 0);
            EXPECT_FALSE(again);
            EXPECT_EQ(audio->plays.size(), 1u);
        }
        manager.ClearFlights();
    }
}

TEST_F(RocketTest, EachKindHasItsLaunchSoundAndWeaponCode)
{
    const char* sounds[] = {"fire_rocket2.wav", "fire_rocket3.wav", "fire_rocket4.wav"};  // lower case
    const Vector3 from(100, 200, 300);
    for (int32_t kind = 0; kind < 3; ++kind) {
        audio->plays.clear();
        Rocket& r = FireNow(nullptr, kind, from);
        ASSERT_EQ(audio->plays.size(), 1u);
        const testing::PlayLog::Play& play = audio->plays[0];
        EXPECT_EQ(play.name, sounds[kind]);
        EXPECT_EQ(Distance(play.position, from), 0.0f);
        EXPECT_EQ(play.minDistance, 10000.0f);
        EXPECT_EQ(play.maxDistance, 50000.0f);
        EXPECT_EQ(r.body->weaponCode, 2 + kind);
        EXPECT_EQ(r.body->side, 0);
        EXPECT_EQ(r.body->marker, 1);
    }
    // The mounts take turns; the rockets start at the owner's point whatever the mount.
    EXPECT_EQ(launcher.nextMount, 1);
    EXPECT_EQ(Distance(Where(*flights.active[0]), from), 0.0f);
}

TEST_F(RocketTest, KindZeroFliesStraightAndVanishesWhileGuidedOnesBurstInTheAir)
{
    // The target lies off to the side and outside the physics world: a guided rocket is pulled
    // toward it and never touches it.
    Unit* aside = MakeUnit("Static", Vector3(3000, 0, -6000), 5.0f);
    aside->target->body.RemoveFromWorld();
    for (int32_t kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        audio->plays.clear();
        const size_t sprites = Globals().spriteExplosionEmitter->GetActive().size();
        Rocket& r = FireNow(aside->box, kind);
        const float dt = 0.02f;
        int frames = 0;
        while (!flights.active.empty() && frames < 1000) {
            Frame(flights, dt);
            ++frames;
            if (kind == 0 && !flights.active.empty()) {
                // 3500 a second along the nose, not a unit aside.
                const Vector3 p = Where(r);
                EXPECT_NEAR(p.x, 0.0f, 0.01f);
                EXPECT_NEAR(p.y, 0.0f, 0.01f);
                EXPECT_NEAR(p.z, -3500.0f * dt * float(frames), 1.0f);
            }
        }
        // Gone in the frame that takes its life below 0: 8 s at 0.02 s a frame.
        EXPECT_EQ(frames, 401);
        if (kind == 0) {
            EXPECT_EQ(audio->Count("explosion.wav"), 0);
            EXPECT_TRUE(flights.activeBlasts.empty());
            EXPECT_EQ(Globals().spriteExplosionEmitter->GetActive().size(), sprites);
        } else {
            // Pulled toward the target while its speed carries it on along the nose: it ends
            // near it, far from the straight line.
            const Vector3 last = r.position;
            EXPECT_LT(Distance(last, aside->Position()), 1500.0f);
            EXPECT_GT(last.x, 2000.0f);
            ASSERT_EQ(audio->Count("explosion.wav"), 1);
            EXPECT_EQ(Distance(audio->plays.back().position, last), 0.0f);
            ASSERT_EQ(flights.activeBlasts.size(), 1u);
            EXPECT_EQ(Distance(flights.activeBlasts[0]->position, last), 0.0f);
            EXPECT_EQ(flights.activeBlasts[0]->timeLeft, 1.0f);
            ASSERT_EQ(Globals().spriteExplosionEmitter->GetActive().size(), sprites + 1);
            EXPECT_EQ(Distance(Globals().spriteExplosionEmitter->GetActive().back()->position, last), 0.0f);
        }
        flights.ClearFlights();
    }
}

TEST_F(RocketTest, HomingPullsAShareOfTheDistanceThatNeverPassesTheTarget)
{
    // The pull goes by game time: over the same 0.4 s (the last frame takes what is left) it has
    // taken the rocket as far toward the target in frames of 1/25 as of 1/144 s of the player's
    // time at the flight's 1.45. A share of 3 x dt a frame pulled it some 8% further in the long
    // frames. A frame of any length never pulls it past the target.
    Unit* target = MakeUnit("Static", Vector3(1000, 0, 0), 5.0f);
    target->target->body.RemoveFromWorld();
    constexpr float Seconds = 0.4f;
    std::vector<float> pulled;
    for (int fps : {25, 45, 60, 100, 144}) {
        SCOPED_TRACE(fps);
        Rocket& r = FireNow(target->box, 1);
        for (float t = 0.0f; t < Seconds - 1e-6f;) {
            const float dt = std::min(1.45f / float(fps), Seconds - t);
            flights.UpdateFlights(dt);
            t += dt;
        }
        pulled.push_back(Where(r).x);
        std::printf("frames of 1/%d s: pulled %.1f of 1000\n", fps, double(pulled.back()));
        EXPECT_NEAR(pulled.back(), pulled.front(), 5.0f);
        flights.ClearFlights();
    }
    for (float dt : {0.02f, 0.2f, 0.5f, 5.0f}) {
        SCOPED_TRACE(dt);
        Rocket& r = FireNow(target->box, 1);
        flights.UpdateFlights(dt);
        EXPECT_GT(Where(r).x, 0.0f);
        EXPECT_LE(Where(r).x, 1000.0f);
        flights.ClearFlights();
    }
}

TEST_F(RocketTest, AGuidedRocketLocksAFighterUnlessItFlares)
{
    FakeFighter* victim = MakeFighter(Vector3(500, 0, -3000));
    victim->unit.target->body.RemoveFromWorld();
    Rocket& r = FireNow(victim->Object(), 2);
    flights.UpdateFlights(0.02f);
    EXPECT_EQ(victim->missileLocks, 1);
    const Vector3 pulled = Where(r);
    EXPECT_GT(pulled.x, 0.0f);

    // It flies at the fighter at launch speed.
    const Vector3 v = r.body->GetLinearVelocity();
    EXPECT_NEAR(std::sqrt(v.Dot(v)), 3500.0f, 0.5f);
    EXPECT_GT(v.x, 0.0f);

    // The flare bit: no lock, no pull; it flies on with its velocity, and once drawn off it
    // never takes the fighter up again after the flare has burnt out.
    victim->Object()->userValue |= 0x04;
    flights.UpdateFlights(0.02f);
    EXPECT_EQ(victim->missileLocks, 1);
    EXPECT_EQ(Where(r).x, pulled.x);
    victim->Object()->userValue &= ~0x04;
    flights.UpdateFlights(0.02f);
    flights.RenderFlights();
    EXPECT_EQ(victim->missileLocks, 1);
    EXPECT_EQ(Where(r).x, pulled.x);
    EXPECT_LT(Distance(r.body->GetLinearVelocity(), v), 0.01f) << "it turned back after the flare";
}

TEST_F(RocketTest, AGuidedRocketStrikesAFighterItWasNotLaunchedStraightAt)
{
    // Launched along the nose (-z) at fighters off to the side, held still or crossing: each is
    // struck within the rocket's life. The fighter is outside the physics world's motion and
    // moved by hand, so only the homing can bring the rocket to it.
    struct Case {
        const char* what;
        Vector3 at, velocity;
    };
    const Case cases[] = {
        {"to the side", Vector3(1500, 0, -1500), Vector3(0, 0, 0)},
        {"crossing", Vector3(-500, 200, -3000), Vector3(700, 0, 0)},
        {"behind", Vector3(0, 300, 2000), Vector3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFighter* victim = MakeFighter(c.at);
        RigidBody& body = *victim->GetTargetBody();
        body.SetKinematic();
        FireNow(victim->Object(), 2);
        const float flown = FlyAtMovingTarget(flights, body, c.at, c.velocity, 8.0f);
        EXPECT_EQ(victim->unit.Health(), 1000.0f - 1100.0f) << "not struck in " << flown << " s";
        EXPECT_LT(flown, 3.0f);
        flights.ClearFlights();
    }
}

TEST_F(RocketTest, AHitCostsTheUnit1100AndBurstsWhereItHits)
{
    // Far from the origin, so that a blast left near the origin would show.
    const Vector3 from(40000, 500, 20000);
    Unit* building = MakeUnit("Village", from + Vector3(0, 0, -2000), 50.0f, 2000.0f);
    FireNow(nullptr, 0, from);
    Fly(flights, 2.0f);
    ASSERT_TRUE(flights.active.empty());
    EXPECT_EQ(building->Health(), 900.0f);
    ASSERT_EQ(flights.activeBlasts.size(), 1u);
    const Blast& blast = *flights.activeBlasts[0];
    EXPECT_LT(Distance(blast.position, building->Position()), 150.0f);
    Vector3 body;
    blast.body->GetPosition(body);
    EXPECT_LT(Distance(body, building->Position()), 150.0f) << "the blast's body is at the hit too";
    ASSERT_EQ(audio->Count("explosion.wav"), 1);
    EXPECT_LT(Distance(audio->plays.back().position, building->Position()), 150.0f);
    EXPECT_EQ(Globals().spriteExplosionEmitter->GetActive().size(), 1u);
    EXPECT_EQ(Globals().groundExplosion->explosions.size(), 0u) << "a unit hit throws no ground blast";

    // The blast grows from 1 to 21 times the mesh radius over its time, then ends.
    EXPECT_GT(blast.radius, FixtureMeshRadius);
    for (int i = 0; i < 10 && !flights.activeBlasts.empty(); ++i)
        Frame(flights, 0.02f);
    EXPECT_TRUE(flights.activeBlasts.empty());
    EXPECT_EQ(flights.freeBlasts.size(), size_t(RocketFlights::PooledBlasts));
}

TEST_F(RocketTest, TheGroundStopsARocketWithAGroundBlast)
{
    // A geom without a body stands for terrain.
    CollisionBox ground(Vector3(20000, 100, 20000));
    ground.SetPosition(Vector3(0, -1050, 0));
    ground.AddToWorld();
    FireNow(nullptr, 0, Vector3(0, 0, 0));
    Rocket& r = *flights.active.back();
    r.launchVelocity = Vector3(0, -3500, 0);
    r.body->SetLinearVelocity(r.launchVelocity);
    Fly(flights, 1.0f);
    ground.RemoveFromWorld();
    ASSERT_TRUE(flights.active.empty());
    ASSERT_EQ(Globals().groundExplosion->explosions.size(), 1u);
    EXPECT_EQ(Globals().groundExplosion->explosions[0].fragments.size(), 20u);
    EXPECT_EQ(Globals().groundExplosion->explosions[0].life, 10.0f);
    ASSERT_EQ(flights.activeBlasts.size(), 1u);
    EXPECT_NEAR(flights.activeBlasts[0]->position.y, -1000.0f, 80.0f);
}

TEST_F(RocketTest, AGuidedRocketStrikesALowUnitOnTheGroundFromAShallowLine)
{
    // A bunker 22 high on flat ground, homed on from 1500 out along lines of 10 to 30 degrees:
    // the rocket's sphere (radius 60) meets the ground before it meets so low a unit on any of
    // them, and the ground there must not stop it. A ridge on the way, far from the bunker, still
    // does.
    struct Case {
        const char* what;
        float degrees;
        bool ridge;
    };
    const Case cases[] = {
        {"ten degrees", 10.0f, false},
        {"twenty degrees", 20.0f, false},
        {"thirty degrees", 30.0f, false},
        {"a ridge on the way", 10.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Globals().groundExplosion = std::make_unique<GroundExplosion>(10);
        // Geoms without a body stand for terrain: the ground's top at 0, the ridge's at 300.
        CollisionBox ground(Vector3(20000, 100, 20000));
        ground.SetPosition(Vector3(0, -50, 0));
        ground.AddToWorld();
        CollisionBox ridge(Vector3(2000, 600, 100));
        ridge.SetPosition(Vector3(0, 0, -1200));
        if (c.ridge)
            ridge.AddToWorld();
        Unit* bunker = MakeUnit("Bunker", Vector3(0, 11, -2000), 11.0f, 2000.0f);
        const float height = 11.0f + 1500.0f * std::tan(c.degrees * 3.14159265f / 180.0f);
        FireNow(bunker->box, 1, Vector3(0, height, -500));
        Fly(flights, 2.0f, 1.0f / 60.0f);
        if (c.ridge) {
            EXPECT_EQ(bunker->Health(), 2000.0f) << "struck through the ridge";
            EXPECT_EQ(Globals().groundExplosion->explosions.size(), 1u);
            ridge.RemoveFromWorld();
        } else {
            EXPECT_EQ(bunker->Health(), 900.0f) << "not struck";
            EXPECT_EQ(Globals().groundExplosion->explosions.size(), 0u) << "it struck the ground instead";
        }
        ground.RemoveFromWorld();
        bunker->target->body.RemoveFromWorld();
        flights.ClearFlights();
    }
}

TEST_F(RocketTest, ProjectilesBlastsAndTheShooterAreFlownThrough)
{
    // On the way to a building: a bomb's body, a blast sphere (a body of no unit); the shooter
    // itself lies around the launch point.
    ProjectileBody bomb(new CollisionSphere(40.0f));
    bomb.weaponCode = 5;
    bomb.SetPosition(Vector3(0, 0, -800));
    bomb.AddToWorld();
    RigidBody blast(new CollisionSphere(40.0f));
    blast.SetPosition(Vector3(0, 0, -1600));
    blast.AddToWorld();
    Unit* building = MakeUnit("Village", Vector3(0, 0, -2500), 50.0f, 2000.0f);
    FireNow(nullptr, 0);
    Fly(flights, 2.0f);
    EXPECT_EQ(shooter->unit.Health(), 1000.0f);
    EXPECT_EQ(building->Health(), 900.0f) << "it flew on to the building";
    bomb.RemoveFromWorld();
    blast.RemoveFromWorld();
}

TEST_F(RocketTest, ContactsOfARocketAlreadyTakenOutDoNothing)
{
    Unit* building = MakeUnit("Village", Vector3(0, 0, -5000), 50.0f, 2000.0f);
    Rocket& r = FireNow(nullptr, 0);
    CollisionObject* sphere = r.sphere;
    Vector3 at(0, 0, -4950), normal(0, 0, 1);
    float depth = 1.0f;
    EXPECT_TRUE(flights.OnContact(sphere, building->box, &at, &normal, &depth));
    EXPECT_EQ(building->Health(), 900.0f);
    // Further contacts of the same step: the rocket is no longer active.
    EXPECT_FALSE(flights.OnContact(sphere, building->box, &at, &normal, &depth));
    CollisionBox ground(Vector3(10, 10, 10));
    EXPECT_FALSE(flights.OnContact(sphere, &ground, &at, &normal, &depth));
    EXPECT_EQ(building->Health(), 900.0f);
    EXPECT_EQ(flights.activeBlasts.size(), 1u);
    EXPECT_EQ(audio->Count("explosion.wav"), 1);
    EXPECT_EQ(Globals().groundExplosion->explosions.size(), 0u);
}

TEST_F(RocketTest, PoolsGrowWithRocketsLikeThePooledOnes)
{
    Unit* target = MakeUnit("Static", Vector3(0, 5000, 0), 5.0f);
    target->target->body.RemoveFromWorld();
    for (int i = 0; i < RocketFlights::PooledRockets + 1; ++i)
        FireNow(target->box, 0, Vector3(float(i) * 500.0f, 0, 0));
    ASSERT_EQ(flights.active.size(), size_t(RocketFlights::PooledRockets + 1));
    EXPECT_TRUE(flights.freeRockets.empty());
    const Rocket& first = *flights.active.front();
    const Rocket& late = *flights.active.back();
    EXPECT_EQ(late.target, nullptr) << "kind 0 never homes";
    EXPECT_EQ(dGeomSphereGetRadius(late.sphere->geom), dGeomSphereGetRadius(first.sphere->geom));
    EXPECT_EQ(dGeomSphereGetRadius(late.sphere->geom), 60.0);
    dMass a, b;
    dBodyGetMass(first.body->body, &a);
    dBodyGetMass(late.body->body, &b);
    EXPECT_EQ(b.mass, a.mass);
    EXPECT_NEAR(b.mass, 20.0, 1e-9);
    EXPECT_EQ(late.sphere->userValue, first.sphere->userValue);
    EXPECT_EQ(late.sphere->flags, first.sphere->flags);

    // It flies as the others do and comes back into the pool.
    Frame(flights, 0.02f);
    EXPECT_NEAR(Where(late).z, -70.0f, 1.0f);
    flights.ClearFlights();
    EXPECT_EQ(flights.freeRockets.size(), size_t(RocketFlights::PooledRockets + 1));
    EXPECT_EQ(MeshBatch::FocusPoints().size(), 1u) << "no focus point left behind";
}

TEST_F(RocketTest, TheLocalPlayersRocketsCountItsKillsOnce)
{
    // Single player: the player's fighter kills an enemy fighter of 1000, then hits the wreck.
    shooter->playersOwn = true;
    FakeFighter* victim = MakeFighter(Vector3(0, 0, -2000));
    for (int shot = 0; shot < 2; ++shot) {
        FireNow(nullptr, 0);
        Fly(flights, 1.0f);
    }
    EXPECT_EQ(victim->unit.Health(), 1000.0f - 2 * 1100.0f) << "the wreck loses another 1100";
    EXPECT_EQ(PlayerKills(), 1);
    EXPECT_TRUE(victim->kills.empty());

    // Another unit's rockets, or a kill of no fighter, count nothing.
    shooter->playersOwn = false;
    FakeFighter* other = MakeFighter(Vector3(0, 0, -4000));
    other->unit.target->health = 500.0f;
    victim->unit.target->body.RemoveFromWorld();
    FireNow(nullptr, 0);
    Fly(flights, 2.0f);
    EXPECT_LE(other->unit.Health(), 0.0f);
    EXPECT_EQ(PlayerKills(), 1);
}

TEST_F(RocketTest, ANetworkGameReportsTheKillThroughTheVictimAndNeedsAShooter)
{
    NetClient client;
    app.gameScreen.netClient = &client;
    shooter->netId = 3;
    FakeFighter* victim = MakeFighter(Vector3(0, 0, -2000), 1000.0f);
    victim->netId = 7;
    FireNow(nullptr, 0);
    Fly(flights, 1.0f);
    EXPECT_EQ(victim->unit.Health(), -100.0f);
    ASSERT_EQ(victim->kills.size(), 1u);
    EXPECT_EQ(victim->kills[0], std::make_pair(3, 7));
    EXPECT_EQ(PlayerKills(), 0);

    // A rocket whose launcher is gone bursts but does no damage.
    victim->unit.target->health = 1000.0f;
    {
        RocketLauncher gone(shooter->Object(), 0, Mounts(), &flights);
        gone.AdvanceReload(3.0f);
        ASSERT_TRUE(gone.Fire(nullptr, Vector3(0, 0, 0), Vector3(0, 0, 0), Ahead, 8.0f, 0));
    }
    ASSERT_EQ(flights.active.size(), 1u);
    EXPECT_EQ(flights.active[0]->launcher, nullptr);
    Fly(flights, 1.0f);
    EXPECT_EQ(victim->unit.Health(), 1000.0f);
    EXPECT_EQ(victim->kills.size(), 1u);
    EXPECT_EQ(audio->Count("explosion.wav"), 2);
    app.gameScreen.netClient = nullptr;
}

TEST_F(RocketTest, ClearAllEndsRocketsAndBlasts)
{
    RocketManager manager;
    RocketLauncher own(shooter->Object(), 0, Mounts(), &manager);
    own.AdvanceReload(3.0f);
    ASSERT_TRUE(own.Fire(nullptr, Vector3(0, 0, 0), Vector3(0, 0, 0), Ahead, 8.0f, 1));
    MakeUnit("Village", Vector3(0, 0, -1500), 50.0f);
    own.AdvanceReload(3.0f);
    ASSERT_TRUE(own.Fire(nullptr, Vector3(0, 0, 0), Vector3(0, 0, 0), Ahead, 8.0f, 0));
    for (int i = 0; i < 30 && manager.activeBlasts.empty(); ++i) {
        physics.Step(0.02f);
        manager.Update(nullptr, 0.02f);
        manager.Render();
    }
    ASSERT_FALSE(manager.activeBlasts.empty());
    manager.ClearAll();
    EXPECT_TRUE(manager.active.empty());
    EXPECT_TRUE(manager.activeBlasts.empty());
    EXPECT_EQ(manager.freeRockets.size(), size_t(RocketFlights::PooledRockets));
    EXPECT_EQ(MeshBatch::FocusPoints().size(), 1u);
    EXPECT_FALSE(manager.freeRockets.front()->body->IsEnabled());
    EXPECT_FALSE(physics.IsListed(manager.freeRockets.front()->sphere));
}

} // namespace
} // namespace zk::weapons
