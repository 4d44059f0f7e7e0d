/*
 * Checks how a loading screen paces its target's start-up against a progress bar and then hands
 * control to that target. The engine runs frames on the screen, the screen calls the target's
 * Init, and the target reports its share back through the loader pointer, which raises the
 * progress that the shown bar chases. Tests that need this feedback must set the pointer before
 * the first frame.
 */
#include "engine/ui/LoadingScreen.h"
#include "engine/ui/tests/UiTestSupport.h"

namespace zk {
namespace {

using uitest::UiRig;

// Needs `steps` calls of Init; each adds its share to the loader's progress.
class SteppedTarget : public MLP {
public:
    explicit SteppedTarget(int stepsNeeded) : needed(stepsNeeded) { name = "Game"; }
    void Init() override {
        ++steps;
        // The shares of all needed calls add up to 1. With a null loader the call only counts the
        // step.
        if (loader) loader->AddProgress(1.0f / static_cast<float>(needed));
    }
    bool IsInitialised() override { return steps >= needed; }
    void OnEnter() override { ++enters; }

    int needed;
    int steps = 0;
    int enters = 0;
    LoadingScreen* loader = nullptr;
};

// The progress starts at 0.05 and is held to at most 1: setting 2.0 gives 1, and adding 0.3 after
// setting 0.9 gives 1 rather than 1.2.
TEST(LoadingScreen, NamesItselfAfterItsTargetAndCapsTheProgress) {
    UiRig rig;
    SteppedTarget target(3);
    LoadingScreen screen(&target, "");
    EXPECT_EQ(screen.name, "Loader for Game");
    EXPECT_EQ(screen.overlay, nullptr);
    EXPECT_FLOAT_EQ(screen.progress, 0.05f);
    screen.SetProgress(2.0f);
    EXPECT_EQ(screen.progress, 1.0f);
    screen.SetProgress(0.9f);
    screen.AddProgress(0.3f);
    EXPECT_EQ(screen.progress, 1.0f);
    EXPECT_TRUE(screen.IsInitialised());
}

TEST(LoadingScreen, RunsOneStepPerFrameOnlyWhenTheBarIsWithinFiveHundredthsOfTheProgress) {
    UiRig rig;
    SteppedTarget target(4);
    LoadingScreen screen(&target, "");
    target.loader = &screen;
    rig.engine->Push(&screen);

    int firstStepFrame = -1;
    // The frame limit ends the loop if loading stalls, and the check after it then fails.
    for (int frame = 0; frame < 400 && !target.IsInitialised(); ++frame) {
        // Measured before the frame, because the gap at its start decides whether a step runs. It
        // is exactly 0.05 at first, which is not below the limit; each step then adds 0.25, and
        // the bar must catch up again.
        const float d = screen.progress - screen.shown;
        const int before = target.steps;
        rig.Frame(0.05f);
        const int ran = target.steps - before;
        ASSERT_EQ(ran, d < 0.05f ? 1 : 0) << "frame " << frame << " d " << d;
        if (ran && firstStepFrame < 0) firstStepFrame = frame;
    }
    EXPECT_TRUE(target.IsInitialised());
    EXPECT_GT(firstStepFrame, 0);  // not in the first frame: progress 0.05, shown 0
}

TEST(LoadingScreen, TheBarNeverPassesAStuckProgress) {
    UiRig rig;
    SteppedTarget target(1000000);  // never ready: each step adds almost nothing
    // The target's loader stays null here, so its steps add nothing to the 0.5 set below.
    LoadingScreen screen(&target, "");
    screen.SetProgress(0.5f);
    rig.engine->Push(&screen);
    float last = 0.0f;
    for (int frame = 0; frame < 300; ++frame) {
        rig.Frame(0.05f);
        ASSERT_GE(screen.shown, last);
        ASSERT_LE(screen.shown, screen.progress);
        last = screen.shown;
    }
    // The bar must also come within 0.05 of the progress, so one that simply stood still would
    // fail.
    EXPECT_GT(screen.shown, 0.45f);
    EXPECT_EQ(rig.engine->current, &screen);
}

TEST(LoadingScreen, HoldingReturnHandsOverOnceTheTargetIsReadyAndTheBarFull) {
    UiRig rig;
    MLP below;
    rig.engine->SetCurrent(&below);
    SteppedTarget target(2);
    LoadingScreen screen(&target, "");
    target.loader = &screen;
    rig.engine->Push(&screen);
    // Taken with the loader already pushed. An equal depth at the end means the target took the
    // loader's place instead of being stacked on it.
    const size_t stackDepth = rig.engine->stack.size();

    rig.Key(Key::Return, true);
    bool fullAfterPreviousFrame = false;
    int frame = 0;
    for (; frame < 400 && rig.engine->current == &screen; ++frame) {
        rig.Frame(0.05f);
        if (rig.engine->current == &target) break;
        // The flag still describes the previous frame here. If that frame ended with the target
        // ready and the bar full, this one should have handed over and left the loop.
        EXPECT_FALSE(fullAfterPreviousFrame) << "no hand-over in the frame after the bar filled";
        fullAfterPreviousFrame = target.IsInitialised() && screen.shown >= 1.0f;
    }
    rig.Key(Key::Return, false);
    EXPECT_EQ(rig.engine->current, &target);
    // Guards the other side: the hand-over must not come before the bar is full.
    EXPECT_TRUE(fullAfterPreviousFrame);
    EXPECT_EQ(target.enters, 1);
    EXPECT_EQ(rig.engine->stack.size(), stackDepth);
    rig.engine->SetCurrent(nullptr);
}

TEST(LoadingScreen, DrawsTheBarWhileLoadingAndThePromptWhenDone) {
    UiRig rig;
    rig.sprites.sizes["LoadingBar.ZKT"] = {400, 20};
    // The prompt text is looked up under this key.
    rig.engine->textTable[65535] = "Press";
    SteppedTarget target(1);
    LoadingScreen screen(&target, "Briefing.ZKT");
    EXPECT_NE(screen.overlay, nullptr);
    screen.SetFileList({"Alpha", "Beta"});
    screen.SetCaption("Mission");

    rig.calls.clear();
    screen.Render();
    // Frame, bar and dot twice over, then the overlay.
    EXPECT_EQ(rig.CountCalls("DrawSpriteAligned"), 7);
    EXPECT_EQ(rig.CountCalls("DrawText Alpha -25 25 17"), 2);
    // Each further file name is drawn 5 to the right of and 20 below the one before it.
    EXPECT_EQ(rig.CountCalls("DrawText Beta -20 45 17"), 2);
    EXPECT_EQ(rig.CountCalls("DrawText Mission 10 10 9"), 1);
    EXPECT_EQ(rig.CountCalls("DrawText Press"), 0);
    EXPECT_EQ(rig.CountCalls("SetViewport"), 2);
    EXPECT_EQ(rig.calls.front(), "Clear 3");

    // Sets the finished state by hand, ready target and full bar, so no frames are needed to reach
    // it.
    target.steps = 1;
    screen.shown = 1.0f;
    rig.calls.clear();
    screen.Render();
    EXPECT_EQ(rig.CountCalls("DrawSpriteAligned"), 3);
    EXPECT_EQ(rig.CountCalls("DrawText Press -25 -25 20"), 2);

    screen.SetBackground("");
    EXPECT_EQ(screen.overlay, nullptr);
}

}  // namespace
}  // namespace zk
