// Gun turrets: which fighter they aim at, how often and where they shoot, and how they fall and
// stand again.
#include "game/defences/GunTurret.h"
#include "game/defences/tests/DefenceTestSupport.h"
#include "game/world/GroundExplosion.h"

#include "engine/net/NetClient.h"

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

class GunTurretTest : public DefenceWorld {
protected:
    GunTurretTest() : turret(SharedString("Flak"), 0.0f, 0.0f, 0.0f) { turret.Place(); }
    ~GunTurretTest() override { app.gameScreen.netClient = nullptr; }

    Quaternion Turn()
    {
        Quaternion q;
        return turret.target->body.GetOrientation(q);
    }
    size_t Blasts() const { return Globals().groundExplosion->explosions.size(); }
    bool Drawn()
    {
        const size_t before = Draws();
        turret.Render(world.get(), &rig.camera);
        return Draws() > before;
    }

    GunTurret turret;
};

TEST_F(GunTurretTest, AimsAtTheFirstLivingFighterInListOrderAndMarksEveryCandidate)
{
    units::Fighter* dead = Friend(Vector3(0, 300, 500), -5.0f);
    units::Fighter* first = Friend(Vector3(5000, 300, 0));
    units::Fighter* nearer = Friend(Vector3(-1000, 300, 0));
    units::Fighter* far = Friend(Vector3(0, 300, -8001));
    Tick(turret, Dt);
    EXPECT_EQ(turret.targetPosition.x, 5000.0f);
    EXPECT_TRUE(first->IsRadarLocked());
    EXPECT_TRUE(nearer->IsRadarLocked());
    EXPECT_FALSE(dead->IsRadarLocked());
    EXPECT_FALSE(far->IsRadarLocked());
    // Turned at once: the gun's ray points along the ground toward it.
    const Vector3 f = Forward(Turn());
    EXPECT_GT(Unit(Vector3(f.x, 0, f.z)).x, 0.999f);
}

TEST_F(GunTurretTest, ShootsEveryHalfSecondWithALeadOfHalfToOneAndAHalfTimesTheFlightTime)
{
    units::Fighter* target = Friend(Vector3(0, 3000, 3000));
    const Vector3 v(0, 0, 600);
    std::vector<float> times, leads;
    for (int frame = 0; frame < 600; ++frame) {
        target->SetPose(Vector3(0, 3000, 3000), Quaternion());
        target->target->body.SetLinearVelocity(v);
        const size_t before = shots->shots.size();
        Tick(turret, Dt);
        if (shots->shots.size() == before)
            continue;
        times.push_back(clock);
        const auto& shot = shots->shots.back();
        // From 100 above the body; the lead point lies on the line from the body.
        EXPECT_EQ(shot.position.y, 100.0f);
        const float flight = Length(Vector3(0, 3000, 3000)) / 7500.0f * v.z;
        leads.push_back((3000.0f * shot.direction.z / shot.direction.y - 3000.0f) / flight);
    }
    ASSERT_GE(times.size(), 35u);
    EXPECT_LE(times.size(), 40u);
    // Each shot in the first frame past its time, what that frame ran over coming off the next
    // wait.
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 0.5f, Dt + 1e-3f);
    // The spread of 0.005 per component moves the measured factor by up to about 0.1.
    const auto [lo, hi] = std::minmax_element(leads.begin(), leads.end());
    EXPECT_GT(*lo, 0.5f - 0.12f);
    EXPECT_LT(*hi, 1.5f + 0.12f);
    EXPECT_GT(*hi - *lo, 0.6f);
}

// A fighter held above the turret for 30 s of play in frames of 1/25 to 1/144 s of the player's
// time (at the flight's 1.45 game seconds a second): a shot every half second at every frame
// rate. Restarted from nothing at each shot, the timer made a shot wait for the first frame past
// the half second, and the rate went with the frame length.
TEST_F(GunTurretTest, FiresAsOftenAtEveryFrameRate)
{
    Friend(Vector3(0, 3000, 3000));
    for (int fps : {25, 45, 60, 100, 144}) {
        SCOPED_TRACE(fps);
        const float dt = 1.45f / float(fps);
        std::vector<float> times;
        for (float t = 0.0f; t < 30.0f; t += dt) {
            const size_t before = shots->shots.size();
            Tick(turret, dt);
            if (shots->shots.size() > before)
                times.push_back(t);
        }
        ASSERT_GE(times.size(), 2u);
        const float rate = float(times.size() - 1) / (times.back() - times.front());
        std::printf("frames of 1/%d s: %.3f shots a second\n", fps, double(rate));
        EXPECT_NEAR(rate, 1.0f / GunTurret::ShotInterval, 0.01f / GunTurret::ShotInterval);
    }
}

TEST_F(GunTurretTest, ATargetLevelOrBelowIsNotShotButTheTimerRestarts)
{
    Friend(Vector3(0, -200, 3000));
    bool restarted = false;
    for (int frame = 0; frame < 40; ++frame) {
        const float before = turret.fireTimer;
        Tick(turret, Dt);
        if (turret.fireTimer < before) {
            restarted = true;
            // The firing pose shows for a tenth of a second.
            EXPECT_LT(turret.fireTimer, GunTurret::FiringPose);
        }
    }
    EXPECT_TRUE(restarted);
    EXPECT_TRUE(shots->shots.empty());
}

TEST_F(GunTurretTest, StandsAtZeroExplodesOnceBelowAndStandsAgainAfterTheReset)
{
    struct Case {
        float health;
        bool destroyed;
    };
    for (const Case& c : {Case{0.0f, false}, Case{-1.0f, true}}) {
        SCOPED_TRACE(c.health);
        turret.Reset();
        turret.target->health = c.health;
        const size_t blasts = Blasts();
        for (int frame = 0; frame < 5; ++frame)
            Tick(turret, Dt);
        EXPECT_EQ(turret.destroyed, c.destroyed);
        EXPECT_EQ(Blasts(), blasts + (c.destroyed ? 1u : 0u));
        EXPECT_EQ(Drawn(), !c.destroyed);
    }
    turret.Reset();
    EXPECT_FALSE(turret.destroyed);
    EXPECT_EQ(turret.target->health, 400.0f);
    EXPECT_TRUE(Drawn());
}

TEST_F(GunTurretTest, ADestroyedTurretStillTurnsAndMarksButNeverFires)
{
    turret.target->health = -1.0f;
    Tick(turret, Dt);
    ASSERT_TRUE(turret.destroyed);
    units::Fighter* f = Friend(Vector3(-3000, 2000, 0));
    for (int frame = 0; frame < 60; ++frame)
        Tick(turret, Dt);
    EXPECT_TRUE(f->IsRadarLocked());
    const Vector3 forward = Forward(Turn());
    EXPECT_LT(forward.x, -0.5f);
    EXPECT_TRUE(shots->shots.empty());
}

TEST_F(GunTurretTest, WithoutCandidatesTheOrientationStays)
{
    Friend(Vector3(2000, 500, 0));
    Tick(turret, Dt);
    const Quaternion aimed = Turn();
    manager->ReleaseAllFighters();
    Friend(Vector3(9000, 500, 0));
    Tick(turret, Dt);
    const Quaternion kept = Turn();
    EXPECT_FLOAT_EQ(kept.x, aimed.x);
    EXPECT_FLOAT_EQ(kept.y, aimed.y);
    EXPECT_FLOAT_EQ(kept.z, aimed.z);
    EXPECT_FLOAT_EQ(kept.w, aimed.w);
}

TEST_F(GunTurretTest, DoesNothingInANetworkGameButIsStillDrawn)
{
    NetClient client;
    app.gameScreen.netClient = &client;
    units::Fighter* f = Friend(Vector3(0, 3000, 3000));
    turret.target->health = -1.0f;
    for (int frame = 0; frame < 40; ++frame)
        Tick(turret, Dt);
    EXPECT_FALSE(f->IsRadarLocked());
    EXPECT_FALSE(turret.destroyed);
    EXPECT_TRUE(shots->shots.empty());
    EXPECT_TRUE(Drawn());
}

} // namespace
} // namespace zk::defences
