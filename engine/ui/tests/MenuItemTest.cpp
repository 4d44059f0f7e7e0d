/*
 * Exercises the menu items one by one: focus, hit areas, label colours, value lists, and links to
 * and from other screens. Some tests call an item directly; others put it on a screen and send
 * input through the rig, so the screen picks the focused item and activates it with a source code.
 * Items report to a recording handler, whose list of integers shows both what was reported and in
 * which order. Items read shared menu sounds and fonts, so a rig comes first in each test.
 */
#include "engine/ui/BackItem.h"
#include "engine/ui/LabelItem.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/ListItem.h"
#include "engine/ui/MenuScreen.h"
#include "engine/ui/tests/UiTestSupport.h"

#include <algorithm>

namespace zk {
namespace {

using uitest::Plays;
using uitest::RecordingHandler;
using uitest::UiRig;

// Keeps the source of each activation, so an empty list proves that the item was not activated.
class ProbeItem : public MenuItem {
public:
    explicit ProbeItem(const char* text) : MenuItem(text, nullptr) {}
    void Activate(int source) override { sources.push_back(source); }
    std::vector<int> sources;
};

// Init runs before the switch so that the screen is ready when it becomes current. The
// quarter-second frame finishes the fade-in, during which a screen ignores input.
void Enter(UiRig& rig, MenuScreen& screen) {
    screen.Init();
    rig.engine->Switch(&screen);
    rig.Frame(0.25f);
}

TEST(MenuItem, AFocusedItemIsHitTwoPixelsLeftAndTwoDown) {
    UiRig rig;
    ProbeItem item("Four");  // 40 x 15
    item.SetPosition(Point{100, 50}, false);
    struct Case {
        Point p;
        bool unfocused;
        bool focused;
    };
    // Unfocused, the item covers x 100 to 139 and y 50 to 64; focused, x 98 to 137 and y 52 to 66.
    // The right and bottom edges are exclusive, so 140 misses in both states.
    const Case cases[] = {
        {{100, 50}, true, false},  // the top-left corner moves down with the focus
        {{98, 52}, false, true},   {{139, 64}, true, false}, // the right-hand two-pixel strip
        {{137, 66}, false, true},  {{140, 60}, false, false}, {{97, 60}, false, false},
    };
    for (const Case& c : cases) {
        // The previous row left the item focused, so the focus is cleared before the unfocused
        // test.
        item.SetFocus(false);
        EXPECT_EQ(item.HitTest(c.p), c.unfocused) << c.p.x << "," << c.p.y;
        item.SetFocus(true);
        EXPECT_EQ(item.HitTest(c.p), c.focused) << c.p.x << "," << c.p.y;
    }
}

TEST(MenuItem, CentredPositionAndTextLinesAnswerTheHitTest) {
    UiRig rig;
    ProbeItem item("Four");
    item.SetPosition(Point{200, 50}, true);
    // The label is 40 wide, so centring on 200 puts its left edge at 200 - 20 = 180.
    EXPECT_EQ(item.hitRect.left, 180);
    EXPECT_EQ(item.widgetRect.left, 180);
    item.textLines.push_back({"More", 0, 20, Menus().defaultFont});
    // The added line starts 20 below the item's top at 50 and is 15 high, so it covers y 70 to 84:
    // 72 hits and 90 misses.
    EXPECT_TRUE(item.HitTest(Point{185, 72}));
    EXPECT_FALSE(item.HitTest(Point{185, 90}));
}

TEST(MenuItem, ADisabledItemRefusesFocusAndClicksWithTheRefusalSound) {
    UiRig rig;
    MenuScreen screen("Main", "");
    auto* first = new ProbeItem("First");
    auto* second = new ProbeItem("Second");
    first->SetPosition(Point{100, 100}, false);
    second->SetPosition(Point{100, 130}, false);
    screen.AddItem(first);
    screen.AddItem(second);
    Enter(rig, screen);
    ASSERT_TRUE(first->IsFocused());

    // Disabling the focused item unfocuses it; the screen's index still names it.
    first->SetEnabled(false);
    EXPECT_FALSE(first->IsFocused());
    EXPECT_EQ(screen.focus, 0);
    EXPECT_FALSE(first->SetFocus(true));

    // This point lies on the disabled item, so the refusal comes from the item under the cursor
    // and not from empty space.
    rig.Motion(105, 105);
    rig.Click(SDL_BUTTON_LEFT);
    rig.Frame();
    EXPECT_GE(Plays(Menus().refusalSound), 1);
    EXPECT_TRUE(first->sources.empty());
    EXPECT_EQ(screen.focus, 0);
}

TEST(MenuItem, TheHighlightPulsesWhileFocusedAndRecoversAfterwards) {
    UiRig rig;
    ProbeItem item("Pulse");
    item.SetFocus(true);
    // Update is called without running a frame, so the time step is set by hand.
    rig.engine->frameTime = 0.125f;
    std::vector<float> seen;
    for (int i = 0; i < 8; ++i) {
        item.Update();
        seen.push_back(item.highlight);
    }
    // The values fit a change of 0.25 a frame held between 0.65 and 1. From 1 the highlight falls
    // to 0.75, then 0.5 is raised to 0.65; it climbs to 0.9, then 1.15 is cut to 1. The cycle
    // takes four frames, or half a second.
    const std::vector<float> pulse{0.75f, 0.65f, 0.9f, 1.0f, 0.75f, 0.65f, 0.9f, 1.0f};
    ASSERT_EQ(seen.size(), pulse.size());
    for (size_t i = 0; i < pulse.size(); ++i) EXPECT_NEAR(seen[i], pulse[i], 1e-6f) << "frame " << i;
    // At its dimmest the focused label is still far brighter than a disabled one (the same
    // white label, dimmed to grey): the chosen item never looks disabled.
    ProbeItem disabled("Off");
    disabled.SetEnabled(false);
    uint8_t dim[4], off[4];
    item.highlight = *std::min_element(seen.begin(), seen.end());
    item.LabelColour(1.0f, dim);
    disabled.LabelColour(1.0f, off);
    // Treats byte 0 as opacity and the other three as red, green and blue, which gives the
    // brightness of the label over black.
    const auto shown = [](const uint8_t c[4]) {
        return c[0] / 255.0 * (0.299 * c[1] + 0.587 * c[2] + 0.114 * c[3]);
    };
    EXPECT_GT(shown(dim), shown(off) + 30.0) << "the pulse's low point is as grey as a disabled label";
    item.SetFocus(false);
    // The highlight stands at its lowest value here, and a single update must bring it straight
    // back to 1 rather than up by one pulse step.
    item.Update();
    EXPECT_EQ(item.highlight, 1.0f);
    EXPECT_EQ(item.pulseFlags, 0u);
}

TEST(MenuItem, LabelsAreDimmedWhenNeitherEnabledNorBright) {
    UiRig rig;
    LabelItem bright("Title", false, nullptr);
    LabelItem greyed("Greyed", true, nullptr);
    EXPECT_FALSE(bright.SetFocus(true));
    uint8_t c[4];
    bright.LabelColour(1.0f, c);
    // The bytes are widened to int so that a failure prints numbers instead of characters.
    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2], c[3]}), (std::vector<int>{255, 255, 255, 255}));
    greyed.LabelColour(0.5f, c);
    // Half of 255 is 127.5, cut to 127.
    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2], c[3]}), (std::vector<int>{127, 127, 127, 152}));
}

TEST(ListItem, StepsThroughItsValuesAndWraps) {
    UiRig rig;
    RecordingHandler handler;
    handler.SetValue(ItemValue(2));
    // Clears what setting the start value recorded, so the list below holds only what the
    // constructor reports.
    handler.ints.clear();
    ListItem item("Detail", {"Low", "Mid", "High"}, &handler, nullptr);
    EXPECT_EQ(handler.item, &item);
    EXPECT_EQ(handler.ints, (std::vector<int>{2}));  // told its start value once

    struct Step {
        int source;
        int expected;
    };
    // Starting at 2, the last of three values, the keyboard and the left button step forward and
    // wrap to 0, while the right button steps back and wraps to 2.
    const Step steps[] = {{ActivateKeyboard, 0}, {ActivateMouseRight, 2}, {ActivateMouseLeft, 0}, {ActivateMouseRight, 2}};
    for (const Step& step : steps) {
        item.Activate(step.source);
        EXPECT_EQ(handler.value.AsInt(), step.expected);
    }
    EXPECT_EQ(Plays(Menus().clickSound), 4);
    item.Activate(ActivateMouseOther);
    // Any other button leaves the stepping to the handler, which counts the activation.
    EXPECT_EQ(handler.activations, 1);
}

TEST(ListItem, LeftAndRightRepeatOnTheFocusedList) {
    UiRig rig;
    MenuScreen screen("Options", "");
    RecordingHandler handler;
    auto* item = new ListItem("Detail", {"Low", "Mid", "High"}, &handler, nullptr);
    screen.AddItem(item);
    Enter(rig, screen);

    rig.Tap(Key::Left);
    rig.Frame();
    EXPECT_EQ(handler.value.AsInt(), 2);
    rig.Tap(Key::Right);
    rig.Frame();
    EXPECT_EQ(handler.value.AsInt(), 0);

    // With the flag off the same key must leave the value at 0, where it would otherwise step to
    // 1.
    item->arrowKeys = false;
    rig.Tap(Key::Right);
    rig.Frame();
    EXPECT_EQ(handler.value.AsInt(), 0);
}

// The index comes from the settings file: one outside the list shows nothing and reads as no
// selection; an empty list ignores next and previous.
TEST(ListItem, AnIndexOutsideTheListIsNoSelection) {
    UiRig rig;
    struct Case {
        std::vector<SharedString> values;
        int index;
        int afterNext;
        int afterPrevious;
    };
    // From outside a filled list, next lands on the first entry and previous on the last,
    // whichever side the index was on. An empty list has no valid index, so even 0 is outside it
    // and the stored number stays as it was.
    const Case cases[] = {
        {{"A", "B", "C"}, 7, 0, 2},
        {{"A", "B", "C"}, -5, 0, 2},
        {{"A", "B", "C"}, -1, 0, 2},
        {{}, 0, 0, 0},
        {{}, 3, 3, 3},
    };
    for (const Case& c : cases) {
        RecordingHandler handler;
        handler.SetValue(ItemValue(c.index));
        ListItem item("List", c.values, &handler, nullptr);
        item.SetPosition(Point{100, 100}, false);
        // Works out to the index itself when it is inside the list and to -1 otherwise; each row
        // here gives -1.
        EXPECT_EQ(item.Selected(), -1 + (c.index >= 0 && c.index < static_cast<int>(c.values.size()) ? c.index + 1 : 0));

        rig.calls.clear();
        item.Draw(1.0f);
        EXPECT_EQ(rig.CountCalls("DrawText"), 1) << c.index;  // the label only
        EXPECT_FALSE(item.HitTest(Point{352, 105}));  // where a value would be

        item.SelectNext();
        EXPECT_EQ(handler.value.AsInt(), c.afterNext) << c.index;
        // SelectNext may have moved the value, so the bad index is put back and previous also
        // starts outside the list.
        handler.SetValue(ItemValue(c.index));
        item.SelectPrevious();
        EXPECT_EQ(handler.value.AsInt(), c.afterPrevious) << c.index;
    }
}

TEST(ListItem, DrawsTheShownValueAtItsOffset) {
    UiRig rig;
    RecordingHandler handler;
    handler.SetValue(ItemValue(1));
    ListItem item("List", {"A", "Bee"}, &handler, nullptr);
    item.SetPosition(Point{100, 100}, false);
    item.SetFocus(true);
    rig.calls.clear();
    item.Draw(1.0f);
    // Focus shifts the label by two pixels each way, to 98, 102, while the value stays at its
    // fixed offset of 250 from the item's x, unshifted.
    EXPECT_EQ(rig.calls, (testing::CallLog{"DrawText List 98 102 9 colour font shadow", "DrawText Bee 350 100 9 colour font shadow"}));
    // Bee is 30 pixels wide from x 350, so 375 falls on it: the value belongs to the hit area as
    // well as the label.
    EXPECT_TRUE(item.HitTest(Point{375, 105}));
}

TEST(BackItem, PopsWhenThereIsAPreviousStateAndReportsAroundIt) {
    UiRig rig;
    MenuScreen first("First", "");
    MenuScreen second("Second", "");
    RecordingHandler handler;
    auto* back = new BackItem("Back", &handler);
    second.AddItem(back);
    Enter(rig, first);
    rig.engine->Push(&second);

    back->Activate(ActivateKeyboard);
    EXPECT_EQ(rig.engine->current, &first);
    // The handler gets 0 and then 1 when the pop takes place; the item without a previous state
    // further down reports only the 1.
    EXPECT_EQ(handler.ints, (std::vector<int>{0, 1}));
    EXPECT_EQ(Plays(Menus().backSound), 1);

    // The engine's previous state is now the second screen: activating the item of a screen
    // without one only reports 1.
    RecordingHandler lone;
    BackItem alone("Back", &lone);
    rig.engine->previous = nullptr;
    alone.Activate(ActivateKeyboard);
    EXPECT_EQ(lone.ints, (std::vector<int>{1}));
    EXPECT_EQ(rig.engine->current, &first);
}

TEST(LinkItem, PushesItsTargetWithTheClickSound) {
    UiRig rig;
    MenuScreen first("First", "");
    MenuScreen target("Target", "");
    RecordingHandler handler;
    auto* link = new LinkItem("Options", &target, &handler, nullptr);
    first.AddItem(link);
    Enter(rig, first);
    rig.Tap(Key::Return);
    rig.Frame();
    EXPECT_EQ(rig.engine->current, &target);
    // The screen left behind is kept as the previous state, which is what a back item needs in
    // order to return.
    EXPECT_EQ(rig.engine->previous, &first);
    EXPECT_EQ(handler.ints, (std::vector<int>{0, 1}));
    EXPECT_EQ(Plays(Menus().clickSound), 1);

    LinkItem nowhere("Nowhere", nullptr, &handler, nullptr);
    nowhere.Activate(ActivateKeyboard);
    // The handler is shared with the first link, so its 0 and 1 remain and the link without a
    // target adds only a 1.
    EXPECT_EQ(handler.ints, (std::vector<int>{0, 1, 1}));
}

}  // namespace
}  // namespace zk
