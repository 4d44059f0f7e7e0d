// The shipped campaign played as a player plays it: each mission started from the main menu of
// the program's own code over the generated data tree, then won by reaching its goal or lost by
// its lose path, with SDL input alone. The test pilot reads where its aircraft and its quarry are,
// as a player reads the screen, and moves the mouse, presses keys and buttons; no console command
// ends a mission and no trigger is called.
//
// Set-up a player would not do: the program starts on a settings file that opens the missions up
// to the one played (a returning player's), and long waits are flown with a coarser frame step
// (0.1 s, a slow machine's).
//
// Pictures under $ZK_TEST_BINARY_DIR/pictures:
// "campaign_02_out_of_time": the "Out of time!" message; "campaign_02_timed_out": the failed end
//     screen after it.
// "campaign_05_goal": the photograph taken, the church under the nose;
// "campaign_05_passed": the passed end screen.
#include "game/e2e/PilotRig.h"

#include "game/mission/MissionObjects.h"
#include "game/world/interfaces/MissionRunnerInterface.h"
#include "game/world/WorldObject.h"

#include <cmath>
#include <string>

namespace zk {
namespace {

using frontendtest::Dt;

class Campaign : public frontendtest::PilotRig {
protected:
    void SetUp() override {
        ReturningPlayer(6);
        frontendtest::FrontEndRig::SetUp();
    }
    static float Clock() { return Globals().missionRunner->GetTime(); }
    bool InPlay() const { return engine_->current == menus_->gameScreen.get(); }
    // The aircraft's position.
    Vector3 At() { return BodyPosition(*Own()->target); }

    // After the mission ended: its end screen, passed or not, kept as a picture.
    void EndScreen(bool passed, const std::string& picture) {
        ASSERT_TRUE(FadeIn(menus_->endOfLevel, 400)) << "no end-of-level screen";
        EXPECT_EQ(menus_->endOfLevel.passed, passed);
        MoveTo(frontendtest::Width - 5, 5);
        Frame();
        Picture(picture);
    }

    // Stays at height over a point, away from everything, until the mission ends or the mission
    // clock reaches `until`: flown at the point, past it and round again.
    void Loiter(const Vector3& centre, float until) {
        step_ = 0.1f;
        for (int i = 0; i < 4000 && InPlay() && Clock() < until; ++i) {
            Steer(centre);
            ASSERT_GT(Own()->target->GetHealth(nullptr), 0.0f) << "the aircraft went down while waiting";
            const Vector3 off = At() - centre;
            ASSERT_LT(std::sqrt(off.x * off.x + off.z * off.z), 15000.0f) << "the pilot wandered off";
        }
    }
};

// Village strike, lost by time: the pilot circles north of the village, out of the defences'
// reach, until the limit the briefing names runs out.
TEST_F(Campaign, VillageStrikeLostWhenTheTimeRunsOut) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(1, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    Tap(Key::Digit6);
    const Vector3 start = At();
    const Vector3 north(start.x, start.y + 500.0f, start.z + 2500.0f);
    ASSERT_NO_FATAL_FAILURE(Loiter(north, 399.5f));
    ASSERT_TRUE(InPlay()) << "the mission ended before its time limit";
    step_ = Dt;
    for (int i = 0; i < 120 && Clock() < 401.0f; ++i) Steer(north);
    ASSERT_TRUE(InPlay()) << "the end came at once, without a word";
    Picture("campaign_02_out_of_time");
    ASSERT_NO_FATAL_FAILURE(Loiter(north, 1e9f));
    EXPECT_GE(Clock(), 403.5f) << "the end came before the message was read";
    ASSERT_NO_FATAL_FAILURE(EndScreen(false, "campaign_02_timed_out"));
}

// Reconnaissance: T with the nose on the church takes the photograph the mission wants; flying
// back into the start area, which listens only once the photograph is taken, ends it as passed.
TEST_F(Campaign, ReconnaissanceWonByThePhotographAndTheWayHome) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(4, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    const Vector3 home = At();
    // The church the photograph must show, as the running mission holds it.
    Vector3 church;
    int photoTriggers = 0;
    mission::PhotoTrigger::Listeners().Walk([&](mission::MissionObject* entry) {
        church = static_cast<mission::PhotoTrigger*>(entry)->centre;
        ++photoTriggers;
    });
    ASSERT_EQ(photoTriggers, 1) << "the mission waits for one photograph";
    Tap(Key::Digit6);

    bool taken = false;
    int presses = 0;
    for (int i = 0; i < 1500 && !taken; ++i) {
        const Bearing b = BearingOf(*own, church);
        step_ = std::fabs(b.right) < 0.2f && std::fabs(b.up) < 0.2f ? Dt : 0.1f;
        if (b.distance < 7000.0f && std::fabs(b.right) < 0.015f && std::fabs(b.up) < 0.015f) {
            Tap(Key::T);
            ++presses;
        } else {
            Steer(church);
        }
        int listening = 0;
        mission::PhotoTrigger::Listeners().Walk([&](mission::MissionObject*) { ++listening; });
        taken = listening == 0;
        ASSERT_GT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft went down on the way";
    }
    ASSERT_TRUE(taken) << "no photograph of the church after " << presses << " presses of T";
    Picture("campaign_05_goal");

    step_ = 0.1f;
    for (int i = 0; i < 2500 && InPlay(); ++i) {
        const Vector3 at = At();
        // Up and away from the hills first, then into the area.
        Steer(at.y < home.y - 300.0f ? AheadAt(*own, 3000.0f, home.y + 200.0f) : home);
    }
    ASSERT_NO_FATAL_FAILURE(EndScreen(true, "campaign_05_passed"));
}

}  // namespace
}  // namespace zk
