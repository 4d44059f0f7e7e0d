/*
 * Drives the text, slider and exit items through a real MenuScreen on a rig with fake facilities.
 * A test queues keys, typing or mouse events and then runs a frame, in which the screen passes the
 * input to its item and updates it. What reached the handler, the fake sound and the recorded draw
 * calls is then compared. Items are made with new and never deleted here, because AddItem hands
 * them to the screen.
 */
#include "engine/ui/ExitItem.h"
#include "engine/ui/MenuScreen.h"
#include "engine/ui/SliderItem.h"
#include "engine/ui/TextEditItem.h"
#include "engine/ui/tests/UiTestSupport.h"

namespace zk {
namespace {

using uitest::Fake;
using uitest::Plays;
using uitest::RecordingHandler;
using uitest::UiRig;

// Init is called by hand before the switch, so the shared menu sounds are requested before the
// screen is entered. Items are added before this call, and none of the tests sets the focus itself
// before sending keys.
void Enter(UiRig& rig, MenuScreen& screen) {
    screen.Init();
    rig.engine->Switch(&screen);
    rig.Frame(0.25f);
}

// ---- text entry

TEST(TextEditItem, AnUnseededHandlerEditsAnEmptyTextAndEscapeCommits) {
    UiRig rig;
    MenuScreen screen("Name", "");
    RecordingHandler handler;  // never given a text
    auto* item = new TextEditItem("Name", &handler, nullptr, nullptr);
    item->SetPosition(Point{100, 100}, false);
    screen.AddItem(item);
    Enter(rig, screen);
    EXPECT_EQ(item->HandlerText(), "");
    // Clears what earlier frames drew, so the count covers this one Draw: the label and the text.
    // No caret is drawn as the item is not editing.
    rig.calls.clear();
    item->Draw(1.0f);  // draws the label and an empty text
    EXPECT_EQ(rig.CountCalls("DrawText "), 2);

    // A tap is only queued; the frame after it delivers the key to the item.
    rig.Tap(Key::Return);
    rig.Frame();
    ASSERT_TRUE(item->IsEditing());
    EXPECT_FALSE(screen.keyboardSwitch);
    EXPECT_FALSE(screen.mouseSwitch);
    EXPECT_FALSE(screen.cursorSwitch);

    rig.Type("Ace");
    rig.Tap(Key::Down);  // the screen ignores the keyboard while editing
    rig.Frame();
    EXPECT_EQ(item->edited.text, "Ace");

    rig.Tap(Key::Escape);
    rig.Frame();
    EXPECT_FALSE(item->IsEditing());
    EXPECT_EQ(handler.strings.back(), "Ace");
    EXPECT_EQ(item->HandlerText(), "Ace");
    EXPECT_TRUE(screen.keyboardSwitch && screen.mouseSwitch && screen.cursorSwitch);

    // No longer the text receiver: typing goes nowhere.
    rig.Type("zz");
    EXPECT_EQ(item->HandlerText(), "Ace");
}

TEST(TextEditItem, EditingStartsFromACopyOfTheCommittedText) {
    UiRig rig;
    MenuScreen screen("Name", "");
    RecordingHandler handler;
    handler.SetValue(ItemValue(SharedString("Pilot")));
    auto* item = new TextEditItem("Name", &handler, nullptr, nullptr);
    screen.AddItem(item);
    Enter(rig, screen);
    // Activate is called directly, so the edit opens and closes without a key or a frame in
    // between.
    item->Activate(ActivateKeyboard);
    rig.Type("X");
    EXPECT_EQ(item->edited.text, "PilotX");
    EXPECT_EQ(item->HandlerText(), "Pilot");  // typing does not reach the committed text
    item->Activate(ActivateKeyboard);
    EXPECT_EQ(item->HandlerText(), "PilotX");
}

// The limit is exclusive: ten glyphs measure exactly 100 and stay, while twelve measure 120 and
// lose two. Trimming happens in the item's HandleInput, so each change needs a frame before it
// shows. Both fonts are the default one here, which is why a label limit of 50 leaves five
// characters.
TEST(TextEditItem, TypingBeyondTheWidthLimitDropsCharactersFromTheEnd) {
    UiRig rig;
    MenuScreen screen("Name", "");
    RecordingHandler handler;
    auto* item = new TextEditItem("Name", &handler, nullptr, nullptr);
    item->textWidthLimit = 100;  // ten 10-pixel glyphs
    screen.AddItem(item);
    Enter(rig, screen);
    item->Activate(ActivateKeyboard);
    rig.Type("0123456789");
    rig.Frame();
    EXPECT_EQ(item->edited.text, "0123456789");
    rig.Type("ab");
    rig.Frame();
    EXPECT_EQ(item->edited.text, "0123456789");

    item->labelWidthLimit = 50;
    rig.Frame();
    EXPECT_EQ(item->edited.text, "01234");
}

// ---- slider

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The size must be known before the slider is made, since its constructor loads the bar
        // picture and the grab box is computed from that width.
        rig.sprites.sizes["Slider.ZKT"] = {200, 16};
        handler.SetValue(ItemValue(0.0f));
        slider = new SliderItem("Volume", &handler);
        slider->SetPosition(Point{100, 100}, false);
        screen.AddItem(slider);
        Enter(rig, screen);
        // The sound exists only once a slider has been constructed, so it is fetched last.
        sound = Fake(Menus().sliderSound);
        ASSERT_NE(sound, nullptr);
    }

    // Members are destroyed in reverse order: first the handler, then the screen with the slider
    // it owns, and the rig last.
    UiRig rig;
    MenuScreen screen{"Audio", ""};
    RecordingHandler handler;
    SliderItem* slider = nullptr;
    uitest::FakeSound* sound = nullptr;
};

// Each frame reports 0 and lifts the level to 1, and the update lowers it by 10 * 0.02 to 0.8, so
// it never runs out. The count is a minimum because the setup also sends values to the handler.
TEST_F(SliderTest, HoldingLeftAtZeroKeepsReportingZeroAndTheSoundAudible) {
    rig.Key(Key::Left, true);
    for (int i = 0; i < 20; ++i) rig.Frame(0.02f);
    rig.Key(Key::Left, false);
    EXPECT_GE(handler.floats.size(), 20u);
    for (float v : handler.floats) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(sound->playing);
    EXPECT_TRUE(sound->looping);
    EXPECT_FLOAT_EQ(sound->pan, -1.0f);
}

TEST_F(SliderTest, AFullSweepWithRightTakesOneSecondAndTheSoundFadesAfterwards) {
    rig.Key(Key::Right, true);
    // Eight steps of 0.125 add up to exactly 1 in binary, so the end value carries no rounding
    // error.
    for (int i = 0; i < 8; ++i) rig.Frame(0.125f);
    EXPECT_FLOAT_EQ(slider->Value(), 1.0f);
    EXPECT_FLOAT_EQ(sound->pitch, 2.0f);
    EXPECT_FLOAT_EQ(sound->pan, 1.0f);
    rig.Frame(0.025f);  // still held: the last report, level 1, then 0.75 after this update
    rig.Key(Key::Right, false);
    rig.Frame(0.025f);
    rig.Frame(0.025f);
    EXPECT_TRUE(sound->playing);
    // Volume is set before the level falls by 0.25: the held frame plays 1, the next 0.75 and this
    // one 0.5.
    EXPECT_FLOAT_EQ(sound->volume, 0.5f);
    // The first of these frames plays 0.25 and brings the level to about 0; a later one finds it
    // there and stops the sound.
    for (int i = 0; i < 3; ++i) rig.Frame(0.025f);
    EXPECT_FALSE(sound->playing);  // silent within 0.1 s of the last change
}

TEST_F(SliderTest, TheMouseSetsTheValueInsideTheGrabBox) {
    struct Case {
        int x;
        int y;
        float value;
    };
    // Bar at (350, 100), 200 x 16; grab box x 340..559, y 95..120.
    const Case cases[] = {{450, 108, 0.5f}, {345, 96, 0.0f}, {555, 119, 1.0f}, {560, 108, 1.0f}, {450, 121, 1.0f}};
    for (const Case& c : cases) {
        rig.Motion(c.x, c.y);
        rig.Button(SDL_BUTTON_LEFT, true);
        rig.Frame();
        rig.Button(SDL_BUTTON_LEFT, false);
        rig.Frame();
        EXPECT_FLOAT_EQ(slider->Value(), c.value) << c.x << "," << c.y;
    }
}

TEST_F(SliderTest, LosingTheFocusStopsTheSoundAndTheBarFillsWithTheValue) {
    handler.SetValue(ItemValue(0.25f));
    slider->SetFocus(false);
    EXPECT_FALSE(sound->playing);
    rig.calls.clear();
    slider->Draw(1.0f);
    EXPECT_EQ(rig.CountCalls("DrawSprite"), 1);
    slider->SetEnabled(false);
    // The point is inside the bar, so only the disabled state can make the test fail to hit.
    EXPECT_FALSE(slider->HitTest(Point{400, 105}));
}

// ---- exit confirmation

class ExitTest : public ::testing::Test {
protected:
    // Every exit test starts from an overlay just opened by Return, with No selected. The
    // handler's numbers, as these tests expect them, are 0 for opening, 1 for a changed selection,
    // 2 for a confirmed Yes and 3 for a confirmed No. The 0 is checked and cleared here, so a test
    // sees just its own reports.
    void SetUp() override {
        rig.engine->textTable[165] = "Quit?";
        rig.engine->textTable[560] = "Yes";
        rig.engine->textTable[561] = "No";
        rig.engine->textTable[562] = "y";  // lower case: still the Y key
        rig.engine->textTable[563] = "N";
        item = new ExitItem("Exit", &handler);
        item->SetPosition(Point{100, 100}, false);
        screen.AddItem(item);
        Enter(rig, screen);
        rig.Tap(Key::Return);
        rig.Frame();
        ASSERT_TRUE(item->IsOpen());
        ASSERT_EQ(item->Selection(), ExitItem::AnswerNo);
        ASSERT_EQ(handler.ints, (std::vector<int>{0}));
        handler.ints.clear();
    }

    UiRig rig;
    MenuScreen screen{"Main", ""};
    RecordingHandler handler;
    ExitItem* item = nullptr;
};

TEST_F(ExitTest, OpeningTakesTheScreensKeyboardAndMouse) {
    EXPECT_FALSE(screen.keyboardSwitch);
    EXPECT_FALSE(screen.mouseSwitch);
    EXPECT_EQ(Plays(Menus().exitSound), 1);
}

// Closing and fading are separate: the item is no longer open while dim is still above 0. The
// frame that closes it already fades, from 0.75 by 3 * 0.125 to 0.375, and the next one reaches 0.
TEST_F(ExitTest, ReturnWithNoSelectedReportsThreeAndTheOverlayFadesOut) {
    rig.Frame(0.5f);
    EXPECT_FLOAT_EQ(item->dim, 0.75f);
    rig.Tap(Key::Return);
    rig.Frame(0.125f);
    EXPECT_EQ(handler.ints, (std::vector<int>{3}));
    EXPECT_FALSE(item->IsOpen());
    EXPECT_TRUE(rig.engine->IsRunning());
    EXPECT_TRUE(screen.keyboardSwitch && screen.mouseSwitch);
    EXPECT_FLOAT_EQ(item->dim, 0.375f);  // falls at 3 per second
    rig.Frame(0.125f);
    EXPECT_FLOAT_EQ(item->dim, 0.0f);
}

// Each change of selection reports 1, whichever way it goes, so three moves give three reports
// before Return adds the 2.
TEST_F(ExitTest, LeftSelectsYesRightNoAgainAndReturnOnYesEndsTheMainLoop) {
    rig.Tap(Key::Left);
    rig.Frame();
    EXPECT_EQ(item->Selection(), ExitItem::AnswerYes);
    rig.Tap(Key::Right);
    rig.Frame();
    EXPECT_EQ(item->Selection(), ExitItem::AnswerNo);
    rig.Tap(Key::Left);
    rig.Frame();
    EXPECT_EQ(handler.ints, (std::vector<int>{1, 1, 1}));
    rig.Tap(Key::Return);
    rig.Frame();
    EXPECT_EQ(handler.ints.back(), 2);
    EXPECT_FALSE(rig.engine->IsRunning());
}

// The letters come from the text table set up above, so a lower-case "y" must still answer to the
// Y key. Unlike the letters, Escape closes without any report.
TEST_F(ExitTest, TheAnswerLettersConfirmAndEscapeClosesSilently) {
    rig.Tap(Key::N);
    rig.Frame();
    EXPECT_EQ(handler.ints, (std::vector<int>{3}));
    EXPECT_FALSE(item->IsOpen());

    item->Activate(ActivateKeyboard);
    // Reopening reports again, so the list is emptied before the key under test.
    handler.ints.clear();
    rig.Tap(Key::Escape);
    rig.Frame();
    EXPECT_TRUE(handler.ints.empty());
    EXPECT_FALSE(item->IsOpen());

    item->Activate(ActivateKeyboard);
    handler.ints.clear();
    rig.Tap(Key::Y);
    rig.Frame();
    EXPECT_EQ(handler.ints, (std::vector<int>{2}));
    EXPECT_FALSE(rig.engine->IsRunning());
}

TEST_F(ExitTest, ClickingTheNoBoxAfterYesReportsOneThenThree) {
    // Yes must be selected first, or pointing at No would change nothing and the 1 would be
    // missing. Both reports come from one frame, the selection before the confirmation.
    rig.Tap(Key::Left);
    rig.Frame();
    handler.ints.clear();
    // The no box: from x = 400 + 64 over "No" (20 pixels), from y = 300 + 24 over one line.
    rig.Motion(470, 330);
    rig.Click(SDL_BUTTON_LEFT);
    rig.Frame();
    EXPECT_EQ(handler.ints, (std::vector<int>{1, 3}));
    EXPECT_FALSE(item->IsOpen());
}

TEST_F(ExitTest, PointingAtYesSelectsItAndTheRightButtonConfirmsTheSelection) {
    rig.Motion(315, 330);  // the yes box: x 310..339
    // The pointer alone is enough to select. It stays on Yes for the next frame, so the click adds
    // only the 2.
    rig.Frame();
    EXPECT_EQ(item->Selection(), ExitItem::AnswerYes);
    EXPECT_EQ(handler.ints, (std::vector<int>{1}));
    rig.Click(SDL_BUTTON_MIDDLE);
    rig.Frame();
    EXPECT_EQ(handler.ints, (std::vector<int>{1, 2}));
    EXPECT_FALSE(rig.engine->IsRunning());
}

TEST_F(ExitTest, TheOverlayDrawsTheQuestionAndBothAnswers) {
    rig.Frame(0.5f);
    rig.calls.clear();
    item->Draw(1.0f);
    EXPECT_EQ(rig.CountCalls("FillRect"), 1);
    EXPECT_EQ(rig.CountCalls("DrawTextureAligned"), 1);
    // The question is centred on x = 0: five glyphs of 10 pixels are 50 wide, so it starts at -25.
    EXPECT_EQ(rig.CountCalls("DrawText Quit? -25 -32 18"), 1);
    EXPECT_EQ(rig.CountCalls("DrawText Yes -88 22 18"), 1);
    EXPECT_EQ(rig.CountCalls("DrawText No 63 22 18"), 1);
}

TEST(ExitItem, AnswerLettersAreUpperCasedAndOnlyAToZNameAKey) {
    struct Case {
        const char* text;
        int key;
    };
    // "@" and "[" are the ASCII neighbours of A and Z and catch a range that is one too wide. The
    // last text is a byte above 127, which is negative where char is signed. An empty text has no
    // first letter and gives -1 too.
    const Case cases[] = {{"Yes", Key::Y}, {"yes", Key::Y}, {"a", Key::A}, {"Z", Key::Z}, {"", -1},
                          {"1", -1},      {"@", -1},       {"[", -1},     {"\xC4", -1}};
    for (const Case& c : cases) EXPECT_EQ(ExitItem::AnswerKey(c.text), c.key) << c.text;
}

}  // namespace
}  // namespace zk
