// Ships under way: the course, the swell, the guns, ramming, the sinking and the pool.
#include "game/defences/tests/DefenceTestSupport.h"

#include "game/defences/DefenceCreators.h"
#include "game/defences/DefenceSupport.h"
#include "game/weapons/MachineGun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zk::defences {
namespace {

using testing::DefenceWorld;
using testing::Forward;
using testing::Length;
using testing::Unit;

constexpr float Dt = 1.0f / 30.0f;

class ShipTest : public DefenceWorld {
protected:
    // A cutter of the given name on side 1, on the water at y = 0, sailing along +z.
    Ship* Launch(const char* name, const Vector3& from, const Vector3& to, float speed = 300.0f)
    {
        Ship* ship = Ship::Create(SharedString("Cutter"), SharedString(name), 1);
        EXPECT_NE(ship, nullptr);
        ship->PlaceOnCourse(from, to);
        ship->SetSpeed(speed);
        return ship;
    }
    static Vector3 Pos(Ship* ship)
    {
        Vector3 p;
        return ship->GetPosition(p);
    }
    static Quaternion Turn(Ship* ship)
    {
        Quaternion q;
        return ship->GetTargetBody()->GetOrientation(q);
    }
};

TEST_F(ShipTest, SailsAlongItsCourseUntilWithinFiftyOfTheDestination)
{
    struct Case {
        float distance;
        float speedAfter;
    };
    for (const Case& c : {Case{49.0f, 0.0f}, Case{51.0f, 300.0f}, Case{9000.0f, 300.0f}}) {
        SCOPED_TRACE(c.distance);
        // Along +x: the heading turns local +z onto the course.
        Ship* ship = Launch("Runner", Vector3(1000, 0, 0), Vector3(1000 + c.distance, 0, 0));
        EXPECT_GT(Forward(Turn(ship)).x, -1.0001f);
        EXPECT_NEAR(Forward(Turn(ship)).x, -1.0f, 1e-5f);
        Tick(*ship, Dt);
        EXPECT_EQ(ship->speed, c.speedAfter);
        const Vector3 v = ship->GetTargetBody()->GetLinearVelocity();
        EXPECT_NEAR(v.x, c.speedAfter, 1e-2f);
        EXPECT_NEAR(v.z, 0.0f, 1e-2f);
        ship->ReturnToPool();
    }
}

TEST_F(ShipTest, ACourseWithoutDirectionKeepsTheIdentityHeading)
{
    for (const Vector3& to : {Vector3(0, 0, 0), Vector3(0, 500, 0)}) {
        Ship* ship = Launch("Still", Vector3(0, 0, 0), to);
        const Quaternion q = Turn(ship);
        EXPECT_NEAR(q.w, 1.0f, 1e-6f);
        ship->ReturnToPool();
    }
}

TEST_F(ShipTest, BobsOnTheSwellWithATenSecondPeriod)
{
    Ship* ship = Launch("Bobber", Vector3(0, 0, 0), Vector3(0, 0, 100000));
    const struct {
        float at, height;
    } swell[] = {{2.5f, 20.0f}, {5.0f, 0.0f}, {7.5f, -20.0f}, {10.0f, 0.0f}};
    float t = 0.0f;
    for (const auto& s : swell) {
        while (t + 1e-4f < s.at) {
            const float step = std::min(0.1f, s.at - t);
            Tick(*ship, step);
            t += step;
        }
        EXPECT_NEAR(Pos(ship).y, s.height, 0.05f) << "at " << s.at;
    }
}

TEST_F(ShipTest, FiresOnlyItsFirstGunAtTheFirstLivingSideZeroFighterInRange)
{
    Ship* ship = Launch("Gunner", Vector3(0, 0, 0), Vector3(0, 0, 100000), 0.0f);
    units::Fighter* far = Friend(Vector3(0, 500, 8100));
    units::Fighter* dead = Friend(Vector3(0, 500, 1000), 0.0f);
    units::Fighter* first = Friend(Vector3(4000, 900, 0));
    units::Fighter* nearer = Friend(Vector3(0, 800, 2000));
    std::vector<float> times;
    float t = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
        const size_t before = shots->shots.size();
        Tick(*ship, Dt);
        t += Dt;
        if (shots->shots.size() > before)
            times.push_back(t);
    }
    EXPECT_TRUE(first->IsRadarLocked());
    EXPECT_TRUE(nearer->IsRadarLocked());
    EXPECT_FALSE(far->IsRadarLocked());
    EXPECT_FALSE(dead->IsRadarLocked());
    ASSERT_FALSE(shots->shots.empty());
    for (const auto& shot : shots->shots)
        EXPECT_GT(shot.direction.Dot(Unit(Vector3(4000, 900, 0) - shot.position)), 0.99f);
    // A shot every quarter second: each in the first frame past its time, what that frame ran
    // over coming off the next wait.
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 0.25f, Dt + 1e-3f);
    EXPECT_EQ(times.size(), 8u);
    // The second mount's gun never fired.
    auto* second = static_cast<weapons::MachineGun*>(ship->GetGunMountGun(1));
    EXPECT_FALSE(second->firing);
    // Each frame the gun turns from the ship's own orientation (whose -z, where a gun points, is
    // astern) the share 10 x dt had in the frames it was tuned in (1.45 / 30 s), about half, of
    // the way toward its target (+x).
    const Vector3 gun = Forward(ship->mounts[0].aim);
    EXPECT_NEAR(std::atan2(gun.x, gun.z), 3.14159265f * (1.0f - 0.5f * 10.0f * 1.45f / 30.0f), 0.05f);
}

// A fighter held in reach for 30 s of play in frames of 1/25 to 1/144 s of the player's time (at
// the flight's 1.45 game seconds a second): a shot every quarter second at every frame rate.
TEST_F(ShipTest, ItsGunFiresAsOftenAtEveryFrameRate)
{
    Ship* ship = Launch("Gunner", Vector3(0, 0, 0), Vector3(0, 0, 100000), 0.0f);
    Friend(Vector3(0, 800, 2000));
    for (int fps : {25, 45, 60, 100, 144}) {
        SCOPED_TRACE(fps);
        const float dt = 1.45f / float(fps);
        std::vector<float> times;
        for (float t = 0.0f; t < 30.0f; t += dt) {
            const size_t before = shots->shots.size();
            Tick(*ship, dt);
            if (shots->shots.size() > before)
                times.push_back(t);
        }
        ASSERT_GE(times.size(), 2u);
        const float rate = float(times.size() - 1) / (times.back() - times.front());
        std::printf("frames of 1/%d s: %.3f shots a second\n", fps, double(rate));
        EXPECT_NEAR(rate, 1.0f / Ship::ShotInterval, 0.01f / Ship::ShotInterval);
    }
}

// The gun turns toward a fighter by game time: after the same 0.15 s it has as much of the turn
// left in frames of 1/25 as of 1/144 s of the player's time (the last frame takes what is left).
TEST_F(ShipTest, ItsGunTurnsAsFarInTheSameTimeAtEveryFrameRate)
{
    Ship* ship = Launch("Gunner", Vector3(0, 0, 0), Vector3(0, 0, 100000), 0.0f);
    const Vector3 at(4000, 900, 0);
    Friend(at);
    const auto apart = [](const Quaternion& a, const Quaternion& b) {
        const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return 2.0f * std::acos(std::min(1.0f, dot));
    };
    // Where the gun turns to: the ship lies still, and its swell is too small to move the aim.
    Quaternion full;
    ASSERT_TRUE(AimRotation(Turn(ship), at - Pos(ship), full));
    const float whole = apart(Quaternion(), full);
    constexpr float Seconds = 0.15f;
    std::vector<float> left;
    for (int fps : {25, 45, 60, 100, 144}) {
        SCOPED_TRACE(fps);
        ship->mounts[0].aim = Quaternion();
        for (float t = 0.0f; t < Seconds - 1e-6f;) {
            const float dt = std::min(1.45f / float(fps), Seconds - t);
            Tick(*ship, dt);
            t += dt;
        }
        left.push_back(apart(ship->mounts[0].aim, full) / whole);
        std::printf("frames of 1/%d s: %.3f of the turn left\n", fps, double(left.back()));
        EXPECT_NEAR(left.back(), left.front(), 0.01f);
    }
}

TEST_F(ShipTest, ARammerLosesAHundredPerContact)
{
    Ship* ship = Launch("Ram", Vector3(0, 0, 0), Vector3(0, 0, 100000));
    units::Fighter* rammer = Friend(Vector3(0, 100, 0), 1000.0f);
    // The shipped aircraft's targets carry flag 0, others 1: both pay alike.
    for (int32_t flag : {0, 1}) {
        rammer->target->ownerFlag = flag;
        for (int contacts : {1, 3}) {
            rammer->target->health = 1000.0f;
            for (int i = 0; i < contacts; ++i)
                EXPECT_TRUE(ship->OnContact(rammer->collisionBox));
            EXPECT_EQ(rammer->target->health, 1000.0f - 100.0f * float(contacts)) << "flag " << flag;
        }
    }
    // A contact when its own health is gone sinks the ship, once.
    ship->target->health = 0.0f;
    ship->OnContact(rammer->collisionBox);
    ship->OnContact(rammer->collisionBox);
    EXPECT_TRUE(ship->sinking);
    EXPECT_EQ(Reports(), 1);
}

TEST_F(ShipTest, ExplodesTipsOverAndSinksReportingTheKillOnce)
{
    Ship* ship = Launch("Victim", Vector3(0, 0, 0), Vector3(0, 0, 100000));
    units::Fighter* locked = Friend(Vector3(0, 500, 3000));
    Tick(*ship, Dt);
    ASSERT_TRUE(locked->IsRadarLocked());
    ship->target->health = 0.0f;
    const float start = clock;
    std::vector<float> blasts;
    bool drawnAfterThirty = false;
    while (clock - start < 52.0f) {
        const float before = ship->explosionTimer;
        Tick(*ship, 0.1f);
        if (ship->explosionTimer < before)
            blasts.push_back(clock - start);
        if (std::fabs(clock - start - 20.0f) < 0.05f) {
            // Fully tipped: the deck stands on its side.
            EXPECT_LT(std::fabs(testing::Up(Turn(ship)).y), 0.02f);
        }
        if (ship->sinkCountdown < -30.0f) {
            const size_t draws = Draws();
            ship->Render(world.get(), &rig.camera);
            drawnAfterThirty = drawnAfterThirty || Draws() > draws;
            EXPECT_NEAR(Pos(ship).y, -750.0f, 1e-3f);
        }
    }
    EXPECT_FALSE(locked->IsRadarLocked());
    EXPECT_EQ(Reports(), 1);
    ASSERT_GE(blasts.size(), 2u);
    for (size_t i = 0; i < blasts.size(); ++i) {
        EXPECT_LT(blasts[i], 12.0f + 1e-3f);
        if (i > 0)
            EXPECT_GT(blasts[i] - blasts[i - 1], 3.0f);
    }
    EXPECT_FALSE(drawnAfterThirty);
    // Still drawn a moment before.
    ship->sinkCountdown = -29.0f;
    const size_t draws = Draws();
    ship->Render(world.get(), &rig.camera);
    EXPECT_GT(Draws(), draws);
}

TEST_F(ShipTest, ASecondShipOfTheTypeReusesThePooledOneWithFullHealth)
{
    Ship* first = Launch("Alpha", Vector3(0, 0, 0), Vector3(0, 0, 5000));
    first->target->health = -50.0f;
    Tick(*first, Dt);
    ASSERT_TRUE(first->sinking);
    first->GetTargetBody()->RemoveFromWorld();
    first->ReturnToPool();
    Ship* again = Ship::Create(SharedString("Cutter"), SharedString("Bravo"), 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->name.View(), "Bravo");
    EXPECT_EQ(again->GetSide(), 0);
    EXPECT_EQ(again->target->health, 900.0f);
    EXPECT_FALSE(again->sinking);
    EXPECT_EQ(again->sinkCountdown, Ship::SinkCountdown);
    Ship* other = Ship::Create(SharedString("Cutter"), SharedString("Charlie"), 1);
    EXPECT_NE(other, first);
}

TEST_F(ShipTest, TheWorldSpawnsThroughTheCreatorAndAFrameMovesAShipOnce)
{
    GameServices s = InstalledGameServices();
    InstallDefenceCreators(s);
    InstallGameServices(s);
    const Vector3 from(0, 0, 0), to(0, 0, 50000);
    RecordLog();
    world->SpawnShip("Nothing", "Ghost", 1, &from, &to, 300.0f);
    EXPECT_TRUE(world->ships.empty());
    world->SpawnShip("Cutter", "Hunted", 1, &from, &to, 300.0f);
    ASSERT_EQ(world->ships.size(), 1u);
    auto* ship = static_cast<Ship*>(world->ships.front());
    ship->target->health = 0.0f;
    for (int frame = 0; frame < 30; ++frame) {
        ++rig.engine->frameNumber;
        Frame(Dt);
    }
    // Exploded in the first frame, then 29 frames of sinking.
    EXPECT_NEAR(ship->sinkCountdown, Ship::SinkCountdown - 29.0f * Dt, 1e-3f);
    EXPECT_EQ(Reports(), 1);
    world->ReleaseShips();
    EXPECT_EQ(ship->type->pool.size(), 1u);
}

} // namespace
} // namespace zk::defences
