// A player's walk through the program's front end over the generated data tree on the OpenGL
// device, headless, in one run driven by SDL events through the engine's frame as the game loop
// runs it, with the program's services, sound device, console and pilot roster:
// the main menu, Return to the mission selection, Return to the first mission's briefing, Return
// to the single-player screen, Return to the loading screen, Space into play; the console's
// "WINGAME" ends the level passed, Space there leads to the mission selection with the next
// mission open. A second game is lost with "LOSEGAME": Space on the end-of-level screen shows the
// highscores over the main menu, Escape returns to the main menu with nothing to resume. Then the
// program starts again (a new game application and menu system reading the saved settings) and
// the next mission is still open.
#include "game/e2e/FrontEndRig.h"

#include "game/app/MissionLoadingScreen.h"

#include "engine/ui/LinkItem.h"

#include <string>

namespace zk {
namespace {

class FrontEndWalk : public frontendtest::FrontEndRig {
protected:
    void SetUp() override {
        frontendtest::FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        UseConsole();
        // Frames of a slow machine: the fades and the loading bar take fewer of them.
        step_ = 0.1f;
    }

    // From the main menu (faded in, its first item focused) into play with the focused mission
    // (moved up `up` items on the selection) and the first profile.
    void IntoPlay(int up) {
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "Return on the main menu: no mission selection";
        for (int i = 0; i < up; ++i) Tap(Key::Up);
        const int32_t chosen = menus_->missionSelection.focus;
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "Return on a mission: no briefing";
        EXPECT_EQ(app_->selectedMission, chosen);
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->singlePlayer)) << "Return on the briefing: no single-player screen";
        ASSERT_NO_FATAL_FAILURE(LoadAndTakeOff());
        EXPECT_EQ(app_->runningMission, chosen);
        EXPECT_EQ(app_->profile, player::Player::Profile(0));
        app::GameScreen& screen = *menus_->gameScreen;
        Frames(10);
        ASSERT_EQ(engine_->current, &screen);
    }
};

TEST_F(FrontEndWalk, PassUnlocksTheNextMissionForGoodAndAFailureEndsOnTheHighscores) {
    ASSERT_GE(menus_->missionSelection.MissionCount(), 2) << "the data tree has at least two missions";
    engine_->Switch(&menus_->mainMenu);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
    EXPECT_FALSE(menus_->resumeItem->IsEnabled()) << "nothing to resume yet";
    EXPECT_EQ(app_->highestUnlockedMission, 0);

    // The first game, passed.
    ASSERT_NO_FATAL_FAILURE(IntoPlay(0));
    EXPECT_EQ(app_->runningMission, 0);
    ASSERT_NO_FATAL_FAILURE(Console("WINGAME"));
    ASSERT_TRUE(FadeIn(menus_->endOfLevel)) << "WINGAME: no end-of-level screen";
    EXPECT_TRUE(menus_->endOfLevel.passed);
    Tap(Key::Space);
    ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "Space after a pass: no mission selection";
    ASSERT_EQ(engine_->stack.size(), size_t(1));
    EXPECT_EQ(engine_->stack[0], &menus_->mainMenu) << "the selection over the main menu";
    EXPECT_EQ(app_->highestUnlockedMission, 1);
    EXPECT_TRUE(MissionOpen(0));
    EXPECT_TRUE(MissionOpen(1)) << "the next mission is open";
    EXPECT_FALSE(MissionOpen(2));
    EXPECT_EQ(menus_->missionSelection.focus, 1) << "the newest open mission is focused";
    EXPECT_FALSE(menus_->resumeItem->IsEnabled()) << "the finished mission cannot be resumed";

    // Back on the main menu, the second game (the first mission again), lost.
    Tap(Key::Escape);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Escape on the selection: no main menu";
    ASSERT_NO_FATAL_FAILURE(IntoPlay(1));
    EXPECT_EQ(app_->runningMission, 0);
    ASSERT_NO_FATAL_FAILURE(Console("LOSEGAME"));
    ASSERT_TRUE(FadeIn(menus_->endOfLevel)) << "LOSEGAME: no end-of-level screen";
    EXPECT_FALSE(menus_->endOfLevel.passed);
    Tap(Key::Space);
    ASSERT_TRUE(FadeIn(menus_->highscores)) << "Space after a failure: no highscores";
    ASSERT_EQ(engine_->stack.size(), size_t(1));
    EXPECT_EQ(engine_->stack[0], &menus_->mainMenu) << "the highscores over the main menu";
    EXPECT_EQ(app_->highestUnlockedMission, 1) << "a failure unlocks nothing";
    Tap(Key::Escape);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Escape on the highscores: no main menu";
    EXPECT_FALSE(menus_->resumeItem->IsEnabled()) << "nothing to resume after the end of a level";

    // The program again: the unlock was saved.
    Restart();
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the new main menu never faded in";
    EXPECT_EQ(app_->highestUnlockedMission, 1) << "read back from the settings file";
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionSelection));
    EXPECT_TRUE(MissionOpen(1)) << "the next mission is still open after a restart";
    EXPECT_FALSE(MissionOpen(2));
    EXPECT_EQ(menus_->missionSelection.focus, 1);
}

}  // namespace
}  // namespace zk
