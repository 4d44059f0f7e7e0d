#include "engine/ui/ButtonItem.h"
#include "engine/ui/MenuScreen.h"
#include "engine/ui/tests/UiTestSupport.h"

#include <cmath>
#include <thread>

namespace zk {
namespace {

using uitest::Plays;
using uitest::UiRig;

// An item that records how it was activated.
class ProbeItem : public MenuItem {
public:
    explicit ProbeItem(const char* text, bool enabled = true) : MenuItem(text, nullptr) {
        if (!enabled) SetEnabled(false);
    }
    void Activate(int source) override { sources.push_back(source); }
    std::vector<int> sources;
};

// Items of 10-pixel glyphs, one every 30 pixels down from (100, 100).
ProbeItem* AddProbe(MenuScreen& screen, const char* text, bool enabled = true) {
    auto* item = new ProbeItem(text, enabled);
    item->SetPosition(Point{100, 100 + 30 * screen.ItemCount()}, false);
    screen.AddItem(item);
    return item;
}

// Makes the screen current and lets it fade in completely.
void Enter(UiRig& rig, MenuScreen& screen) {
    screen.Init();
    rig.engine->Switch(&screen);
    rig.Frame(0.25f);
    ASSERT_EQ(screen.fade, 0.0f);
}

TEST(MenuScreen, HoldingDownMovesAtOnceThenAfterAQuarterSecondEveryFiftiethAndWraps) {
    UiRig rig;
    MenuScreen screen("Main", "");
    for (const char* text : {"One", "Two", "Three"}) AddProbe(screen, text);
    Enter(rig, screen);
    ASSERT_EQ(screen.focus, 0);
    const int movesBefore = Plays(Menus().moveSound);

    // 1/128 s frames add up exactly, so the held time meets the 0.25 s delay on a frame.
    const float dt = 1.0f / 128.0f;
    rig.Key(Key::Down, true);
    std::vector<float> moveTimes;
    std::vector<int> foci;
    int last = screen.focus;
    for (int frame = 0; frame < 64; ++frame) {
        rig.Frame(dt);
        if (screen.focus != last) {
            moveTimes.push_back(dt * static_cast<float>(frame));
            foci.push_back(screen.focus);
            last = screen.focus;
        }
    }
    rig.Key(Key::Down, false);
    rig.Frame(dt);

    const std::vector<float> expected = {0.0f, 0.25f, 0.30f, 0.35f, 0.40f, 0.45f};
    ASSERT_EQ(moveTimes.size(), expected.size());
    EXPECT_EQ(moveTimes[1], 0.25f);
    for (size_t i = 2; i < expected.size(); ++i) EXPECT_NEAR(moveTimes[i], expected[i], dt) << i;
    EXPECT_EQ(foci, (std::vector<int>{1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(Plays(Menus().moveSound) - movesBefore, 6);
}

TEST(MenuScreen, TheLeftScreenFadesOutInAQuarterSecondThenTheNewOneFadesIn) {
    UiRig rig;
    MenuScreen first("First", "");
    MenuScreen second("Second", "");
    AddProbe(first, "A");
    AddProbe(second, "B");
    AddProbe(second, "C");
    Enter(rig, first);

    rig.engine->Push(&second);
    ASSERT_EQ(second.focus, 0);
    // 1/16 s frames: every step of the fade is exact.
    const float dt = 0.0625f;
    std::vector<std::pair<float, float>> fades;
    for (int frame = 0; frame < 9; ++frame) {
        if (frame == 1) rig.Tap(Key::Down);  // ignored: the screen is still fading in
        rig.Frame(dt);
        fades.emplace_back(first.fade, second.fade);
    }
    const std::vector<std::pair<float, float>> expected = {
        {0.25f, 1.0f}, {0.5f, 1.0f},  {0.75f, 1.0f},  {1.0f, 1.0f}, {1.0f, 0.75f},
        {1.0f, 0.5f},  {1.0f, 0.25f}, {1.0f, 0.0f},   {1.0f, 0.0f},
    };
    EXPECT_EQ(fades, expected);
    EXPECT_EQ(second.focus, 0);

    rig.Tap(Key::Down);
    rig.Frame(dt);
    EXPECT_EQ(second.focus, 1);
}

TEST(MenuScreen, WhileTheLeftScreenFadesOutItIsDrawnOverTheNewOne) {
    UiRig rig;
    MenuScreen first("First", "");
    MenuScreen second("Second", "");
    AddProbe(first, "A");
    AddProbe(second, "B");
    Enter(rig, first);
    rig.engine->Push(&second);

    rig.calls.clear();
    rig.Frame(0.0625f);
    // Each screen clears depth and draws its background, its item label and the cursor.
    EXPECT_EQ(rig.CountCalls("Clear 2"), 2);
    EXPECT_EQ(rig.CountCalls("DrawSprite"), 2);
    EXPECT_EQ(rig.CountCalls("DrawText A"), 1);
    EXPECT_EQ(rig.CountCalls("DrawText B"), 1);

    for (int i = 0; i < 3; ++i) rig.Frame(0.0625f);
    rig.calls.clear();
    rig.Frame(0.0625f);
    EXPECT_EQ(rig.CountCalls("DrawText A"), 0);
    EXPECT_EQ(rig.CountCalls("Clear 2"), 1);
}

TEST(MenuScreen, EntryFocusesTheFirstEnabledItemWithTheMoveSound) {
    UiRig rig;
    MenuScreen screen("Main", "");
    ProbeItem* disabled = AddProbe(screen, "Off", false);
    ProbeItem* enabled = AddProbe(screen, "On");
    screen.Init();
    rig.engine->Switch(&screen);
    EXPECT_EQ(screen.focus, 1);
    EXPECT_FALSE(disabled->IsFocused());
    EXPECT_TRUE(enabled->IsFocused());
    EXPECT_EQ(Plays(Menus().moveSound), 1);

    // Leaving keeps the index but unfocuses the item and plays the leave sound.
    rig.engine->Switch(nullptr);
    EXPECT_EQ(screen.focus, 1);
    EXPECT_FALSE(enabled->IsFocused());
    EXPECT_EQ(Plays(Menus().leaveSound), 1);
}

TEST(MenuScreen, AShortcutActivatesItsItemUnlessItIsDisabled) {
    UiRig rig;
    MenuScreen screen("Main", "");
    ProbeItem* first = AddProbe(screen, "First");
    ProbeItem* off = AddProbe(screen, "Off", false);
    ProbeItem* third = AddProbe(screen, "Third");
    screen.AddShortcut(Key::Q, 1);
    screen.AddShortcut(Key::W, 2);
    screen.AddShortcut(Key::E, 7);  // names no item: ignored
    EXPECT_EQ(screen.shortcuts.size(), 2u);
    Enter(rig, screen);

    // The disabled item's shortcut does nothing; the frame goes on with Down.
    rig.Tap(Key::Q);
    rig.Tap(Key::Down);
    rig.Frame();
    EXPECT_TRUE(off->sources.empty());
    EXPECT_EQ(screen.focus, 2);  // Down skipped the disabled item

    rig.Tap(Key::W);
    rig.Frame();
    EXPECT_EQ(third->sources, (std::vector<int>{ActivateKeyboard}));

    // A shortcut moves the focus to its item first.
    screen.AddShortcut(Key::R, 0);
    rig.Tap(Key::R);
    rig.Frame();
    EXPECT_EQ(screen.focus, 0);
    EXPECT_EQ(first->sources, (std::vector<int>{ActivateKeyboard}));
}

TEST(MenuScreen, TheMousePointsAtItemsAndTheWheelStepsThroughThem) {
    UiRig rig;
    MenuScreen screen("Main", "");
    for (const char* text : {"One", "Two", "Three"}) AddProbe(screen, text);
    Enter(rig, screen);

    rig.Motion(105, 165);  // over "Three" (y 160..175)
    rig.Frame();
    EXPECT_EQ(screen.focus, 2);

    rig.Motion(600, 500);  // over nothing: the focus stays
    rig.Frame();
    EXPECT_EQ(screen.focus, 2);

    rig.Frame();  // no wheel movement: nothing moves
    EXPECT_EQ(screen.focus, 2);

    rig.Wheel(1);  // one notch up reads as a negative wheel value: the previous item
    rig.Frame();
    EXPECT_EQ(screen.focus, 1);
    rig.Wheel(-1);
    rig.Frame();
    EXPECT_EQ(screen.focus, 2);

    // With the mouse switched off neither pointing nor the wheel moves the focus.
    screen.EnableMouse(false);
    rig.Motion(105, 105);
    rig.Wheel(1);
    rig.Frame();
    EXPECT_EQ(screen.focus, 2);
}

TEST(MenuScreen, MotionEnergyDrivesTheMotionSoundAndDecaysWithTheFrameTime) {
    struct Case {
        float dt;
        float volume;
    };
    // 10 pixels of movement: energy 100 / (dt * 1000), then decayed by clamp(dt * 25, 0, 1).
    const Case cases[] = {{0.05f, 0.0f}, {0.01f, 0.0075f}, {0.02f, 0.0025f}};
    for (const Case& c : cases) {
        UiRig rig;
        MenuScreen screen("Main", "");
        AddProbe(screen, "One");
        Enter(rig, screen);
        rig.Motion(600, 500, 10, 0);
        rig.Frame(c.dt);
        auto* motion = uitest::Fake(Menus().motionSound.load());
        EXPECT_NEAR(motion->volume, c.volume, 1e-6f) << c.dt;
        EXPECT_NEAR(motion->pitch, 1.0f + c.volume, 1e-6f) << c.dt;
        EXPECT_TRUE(motion->looping);
    }
}

TEST(MenuScreen, TheFocusedItemGetsTheClicksAndEnter) {
    UiRig rig;
    MenuScreen screen("Main", "");
    ProbeItem* one = AddProbe(screen, "One");
    AddProbe(screen, "Two");
    Enter(rig, screen);

    rig.Motion(105, 105);
    rig.Click(SDL_BUTTON_LEFT);
    rig.Frame();
    rig.Click(SDL_BUTTON_RIGHT);
    rig.Frame();
    rig.Tap(Key::Return);
    rig.Frame();
    rig.Tap(Key::NumpadEnter);
    rig.Frame();
    // Button 2 activates wherever the cursor is.
    rig.Motion(700, 10);
    rig.Frame();
    rig.Click(SDL_BUTTON_MIDDLE);
    rig.Frame();
    EXPECT_EQ(one->sources, (std::vector<int>{ActivateMouseLeft, ActivateMouseRight, ActivateKeyboard, ActivateKeyboard,
                                              ActivateMouseOther}));
    EXPECT_EQ(screen.focus, 0);
}

TEST(MenuScreen, ButtonItemsRunTheirAction) {
    struct CountingAction : ButtonAction {
        void Execute() override { ++runs; }
        int runs = 0;
    };
    UiRig rig;
    MenuScreen screen("Main", "");
    CountingAction action;
    auto* button = new ButtonItem("Go", &action, nullptr);
    screen.AddItem(button);
    EXPECT_EQ(action.item, button);
    Enter(rig, screen);
    rig.Tap(Key::Return);
    rig.Frame();
    EXPECT_EQ(action.runs, 1);
}

TEST(MenuScreen, AnEmptyScreenIgnoresFocusMoves) {
    UiRig rig;
    MenuScreen screen("Empty", "");
    Enter(rig, screen);
    EXPECT_EQ(screen.focus, -1);
    rig.Tap(Key::Down);
    rig.Wheel(1);
    rig.Frame();
    EXPECT_EQ(screen.focus, -1);
    EXPECT_FALSE(screen.FocusIndex(3));
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

TEST(MenuScreen, AScreenMadeCurrentBeforeItsSoundsExistInitialisesOnAWorkerThread) {
    UiRig rig;
    MenuScreen screen("Main", "");
    AddProbe(screen, "One");
    ASSERT_FALSE(screen.IsInitialised());
    rig.engine->Switch(&screen);
    for (int frame = 0; frame < 100 && (!screen.IsInitialised() || screen.IsInitRunning()); ++frame) rig.Frame();
    ASSERT_TRUE(screen.IsInitialised());
    ASSERT_FALSE(screen.IsInitRunning());
    EXPECT_NE(Menus().moveSound.load(), nullptr);
    EXPECT_NE(Menus().refusalSound.load(), nullptr);
    EXPECT_EQ(MenuSoundGroup.sounds.size(), 5u);  // the click sound and the four menu sounds

    // A second screen shares the sounds and needs no thread of its own.
    MenuScreen other("Other", "");
    EXPECT_TRUE(other.IsInitialised());
}

}  // namespace
}  // namespace zk

namespace zk {

// Two screens entered while neither has started up run their start-ups side by side: the shared
// sounds are made once and join their group once.
TEST(MenuScreen, StartUpsOfTwoScreensAtOnceMakeTheSharedSoundsOnce) {
    uitest::UiRig rig;
    MenuScreen first("First", "");
    MenuScreen second("Second", "");
    const size_t before = MenuSoundGroup.sounds.size();
    std::thread a([&] { first.Init(); });
    std::thread b([&] { second.Init(); });
    a.join();
    b.join();
    EXPECT_TRUE(first.IsInitialised());
    EXPECT_EQ(MenuSoundGroup.sounds.size(), before + 4);
    Sound* motion = Menus().motionSound.load();
    second.Init();
    EXPECT_EQ(Menus().motionSound.load(), motion) << "a later start-up keeps them";
    EXPECT_EQ(MenuSoundGroup.sounds.size(), before + 4);
}

}  // namespace zk
