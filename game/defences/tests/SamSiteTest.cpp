// SAM sites: what they track, when they launch and along what, and their health over a mission.
#include "game/defences/SamSite.h"
#include "game/defences/tests/DefenceTestSupport.h"
#include "game/defences/DefenceSupport.h"
#include "game/weapons/SamRocketManager.h"
#include "game/world/GroundExplosion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zk::defences {
namespace {

using testing::DefenceWorld;
using testing::Forward;
using testing::Unit;

constexpr float Dt = 1.0f / 30.0f;

class SamSiteTest : public DefenceWorld {
protected:
    SamSiteTest()
    {
        auto made = std::make_unique<weapons::SamRocketManager>();
        rockets = made.get();
        Globals().samRocketManager = std::move(made);
        site = std::make_unique<SamSite>(SharedString("Sam"), 0.0f, 0.0f, 0.0f);
        site->Place();
    }
    ~SamSiteTest() override
    {
        rockets->ClearAll();
        site.reset();
        Globals().samRocketManager.reset();
    }
    Quaternion Turn()
    {
        Quaternion q;
        return site->target->body.GetOrientation(q);
    }
    // Frames over the given time, counting the launches and keeping the site's orientation at each.
    std::vector<Quaternion> Run(float seconds, std::vector<float>* launchTimes = nullptr)
    {
        std::vector<Quaternion> atLaunch;
        for (float t = 0.0f; t < seconds; t += Dt) {
            const size_t before = rockets->active.size();
            Tick(*site, Dt);
            if (rockets->active.size() > before) {
                atLaunch.push_back(Turn());
                if (launchTimes != nullptr)
                    launchTimes->push_back(clock);
            }
        }
        return atLaunch;
    }

    weapons::SamRocketManager* rockets = nullptr;
    std::unique_ptr<SamSite> site;
};

TEST_F(SamSiteTest, LaunchesOnlyAtFightersMoreThanThirtyDegreesUp)
{
    struct Case {
        Vector3 at;
        size_t launches;
    };
    // Over 9 s the reload of 4 s allows two launches.
    const Case cases[] = {{Vector3(0, 2000, 4000), 0u},   // 26.6 degrees up
                          {Vector3(0, 4000, 4000), 2u},   // 45 degrees
                          {Vector3(0, 7000, 1000), 2u}};  // 82 degrees
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.y);
        manager->ReleaseAllFighters();
        units::Fighter* f = Friend(c.at);
        rockets->ClearAll();
        site->launcher->reloadTimer = 0.0f;
        std::vector<float> times;
        Run(9.0f, &times);
        EXPECT_TRUE(f->IsRadarLocked());
        EXPECT_EQ(times.size(), c.launches);
        if (times.size() == 2)
            EXPECT_GT(times[1] - times[0], 4.0f);
    }
}

TEST_F(SamSiteTest, WarnsOfItsMissileLockForASecondBeforeEachLaunch)
{
    units::Fighter* f = Friend(Vector3(0, 4000, 1000));
    site->launcher->reloadTimer = 10.0f;  // long since reloaded: the lock alone holds the launch back
    std::vector<float> lockStarts, launches;
    bool was = false;
    for (float t = 0.0f; t < 9.5f; t += Dt) {
        f->missileLocked = 0;  // nothing here lets the mark run out: each frame's own
        const size_t before = rockets->active.size();
        Tick(*site, Dt);
        const bool locked = f->IsMissileLocked();
        if (locked && !was)
            lockStarts.push_back(clock);
        if (rockets->active.size() > before) {
            launches.push_back(clock);
            EXPECT_TRUE(locked) << "launched with no lock shown";
        }
        was = locked;
    }
    // At once, then 4 s apart as the reload allows, each a second after its lock began.
    ASSERT_EQ(launches.size(), 3u);
    ASSERT_EQ(lockStarts.size(), 3u);
    for (size_t i = 0; i < launches.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(launches[i] - lockStarts[i], SamSite::LockSeconds - 0.001f);
        EXPECT_LE(launches[i] - lockStarts[i], SamSite::LockSeconds + 2.0f * Dt);
    }
    EXPECT_NEAR(launches[2] - launches[1], 4.0f, 2.0f * Dt);

    // A fighter that drops out of reach before the lock has held is not launched at; back in
    // reach, its lock starts again from the beginning.
    rockets->ClearAll();
    site->launcher->reloadTimer = 10.0f;
    manager->ReleaseAllFighters();
    f = Friend(Vector3(0, 4000, 1000));
    Run(0.5f);
    manager->ReleaseAllFighters();
    f = Friend(Vector3(0, 1000, 4000));  // 14 degrees up
    EXPECT_TRUE(Run(0.1f).empty());
    manager->ReleaseAllFighters();
    f = Friend(Vector3(0, 4000, 1000));
    EXPECT_TRUE(Run(SamSite::LockSeconds - 2.0f * Dt).empty()) << "the lock held on from before";
    EXPECT_EQ(Run(3.0f * Dt).size(), 1u);
}

TEST_F(SamSiteTest, TurnsByAFractionOfFiveTimesTheFrameTimeAndLaunchesAlongItsOwnOrientation)
{
    Friend(Vector3(3000, 5000, 0));
    const std::vector<Quaternion> atLaunch = Run(4.5f);
    ASSERT_EQ(atLaunch.size(), 1u);
    const auto& rocket = rockets->active.front();
    Quaternion flying;
    rocket->body->GetOrientation(flying);
    // Along the site's smoothed orientation at the launch, not straight at the fighter.
    EXPECT_GT(Forward(flying).Dot(Forward(atLaunch.front())), 0.999f);

    // One frame closes 5 x dt of the remaining turn.
    manager->ReleaseAllFighters();
    site->target->body.SetOrientation(Quaternion());
    Friend(Vector3(-4000, 4000, 0));
    Tick(*site, Dt);
    const Quaternion q = Turn();
    const float turned = 2.0f * std::acos(std::min(1.0f, std::fabs(q.w)));
    Quaternion full;
    ASSERT_TRUE(AimRotation(Quaternion(), Vector3(-4000, 4000, 0), full));
    const float whole = 2.0f * std::acos(std::min(1.0f, std::fabs(full.w)));
    EXPECT_NEAR(turned / whole, 5.0f * Dt, 0.01f);
}

// The site turns toward a fighter by game time: after the same 0.3 s it has as much of the turn
// left in frames of 1/25 as of 1/144 s of the player's time (the last frame takes what is left).
// A share of 5 x dt a frame turned it some 9% further in the long frames than in the short.
TEST_F(SamSiteTest, TurnsAsFarInTheSameTimeAtEveryFrameRate)
{
    const Vector3 at(-4000, 4000, 0);
    Friend(at);
    Quaternion full;
    ASSERT_TRUE(AimRotation(Quaternion(), at, full));
    const auto apart = [](const Quaternion& a, const Quaternion& b) {
        const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return 2.0f * std::acos(std::min(1.0f, dot));
    };
    const float whole = apart(Quaternion(), full);
    constexpr float Seconds = 0.3f;
    std::vector<float> left;
    for (int fps : {25, 45, 60, 100, 144}) {
        SCOPED_TRACE(fps);
        site->target->body.SetOrientation(Quaternion());
        for (float t = 0.0f; t < Seconds - 1e-6f;) {
            const float dt = std::min(1.45f / float(fps), Seconds - t);
            Tick(*site, dt);
            t += dt;
        }
        left.push_back(apart(Turn(), full) / whole);
        std::printf("frames of 1/%d s: %.3f of the turn left\n", fps, double(left.back()));
        EXPECT_NEAR(left.back(), left.front(), 0.005f);
    }
}

TEST_F(SamSiteTest, HasSixHundredWhenBuiltFourHundredAfterEachResetAndFallsOnceBelowZero)
{
    EXPECT_EQ(site->target->health, 600.0f);
    site->target->health = 0.0f;
    Tick(*site, Dt);
    EXPECT_FALSE(site->destroyed);
    site->target->health = -1.0f;
    const size_t blasts = Globals().groundExplosion->explosions.size();
    units::Fighter* f = Friend(Vector3(0, 4000, 1000));
    Run(5.0f);
    EXPECT_TRUE(site->destroyed);
    EXPECT_EQ(Globals().groundExplosion->explosions.size(), blasts + 1u);
    // Still tracking and marking, never launching, not drawn.
    EXPECT_TRUE(f->IsRadarLocked());
    EXPECT_TRUE(rockets->active.empty());
    const size_t draws = Draws();
    site->Render(world.get(), &rig.camera);
    EXPECT_EQ(Draws(), draws);
    site->Reset();
    EXPECT_FALSE(site->destroyed);
    EXPECT_EQ(site->target->health, 400.0f);
    site->Render(world.get(), &rig.camera);
    EXPECT_GT(Draws(), draws);
}

} // namespace
} // namespace zk::defences
