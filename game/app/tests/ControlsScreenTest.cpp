// The controls screen over the headless game application: its clicks, Tab, Escape and the fade
// that holds input back, the scheme line it draws, and its focus over pages that are empty or
// whose items are all disabled. Input comes from a scripted input facility; the 2D output is
// recorded with its colours.
#include "game/app/ControlsScreen.h"
#include "game/app/tests/AppTestSupport.h"

#include "engine/base/Font.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/Sprite.h"
#include "engine/ui/MenuItem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zk {
namespace {

using app::ControlsScreen;

// This frame's input as the test sets it.
class ScriptedInput final : public InputFacility {
public:
    // Answers the same for as long as the key stays in the set, so a test decides how long a press
    // lasts: Input() empties the set after one frame.
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    // Ignores both timing values and answers as KeyPressed does, so a key acts in the frame it is
    // set whichever of the two calls the screen asks.
    bool KeyRepeat(int key, float, float) override { return pressed.count(key) != 0; }
    bool MouseButtonPressed(int button) override { return buttons.count(button) != 0; }
    const MouseData* MouseState() const override { return &mouse; }
    const CursorData* CursorPosition() const override { return &cursor; }

    // The cursor is left where it was, so a position set by one step still holds in the next;
    // keys, buttons, wheel and motion go back to nothing.
    void Clear() {
        pressed.clear();
        buttons.clear();
        mouse = MouseData{};
    }
    // Clears first, so that no key or wheel movement set earlier shares the frame with the click.
    void Click(int x, int y) {
        Clear();
        cursor = CursorData{x, y};
        buttons = {0};
    }
    void Press(int key) {
        Clear();
        pressed = {key};
    }

    std::set<int> pressed;
    std::set<int> buttons;
    MouseData mouse;
    CursorData cursor;
};

// Text and sprite draws with their colours.
class ColourSprites final : public SpriteRenderer {
public:
    // One recorded draw. The text decides its kind, so a text draw of an empty string would count
    // as a sprite draw.
    struct Drawn {
        std::string text;  // empty for a sprite
        Sprite* sprite = nullptr;
        float x = 0.0f;
        float y = 0.0f;
        // False when the draw passed no colour. This tells a plain draw from one with an explicit
        // alpha of 255, since alpha reads 255 for both.
        bool coloured = false;
        // The first byte of the colour, which holds the alpha: a screen at fade 0.25 is expected
        // to draw with 0.75 x 255 = 191.25, cut to 191.
        uint8_t alpha = 255;
        bool shadow = false;
    };

    // The empty overrides leave no record, so such draws can neither satisfy a check nor shift the
    // positions in drawn that the background test indexes.
    void DrawTexture(TextureHandle*, const Rect*, const float[2], const uint8_t[4], int) override {}
    void DrawTextureStretched(TextureHandle*, const Rect*, const FloatRect*, const uint8_t[4], int) override {}
    void DrawTextureTransformed(TextureHandle*, const Rect*, const float[2], const float[4], const uint8_t[4],
                                int) override {}
    void FillRectF(const FloatRect*, const uint8_t[4], Shader*) override {}
    void FillRect(const FloatRect*, const uint8_t[4]) override {}
    void DrawSprite(Sprite* sprite, const Rect*, const float position[2], const uint8_t colour[4], int) override {
        drawn.push_back(
            Drawn{"", sprite, position[0], position[1], colour != nullptr, colour ? colour[0] : uint8_t{255}});
    }
    void DrawTextureAligned(TextureHandle*, const Rect*, int, const float[2], int, const uint8_t[4], int) override {}
    void DrawSpriteAligned(Sprite*, const Rect*, int, const float[2], int, const uint8_t[4], int) override {}
    void DrawTextureTransformedAligned(TextureHandle*, const Rect*, const float[2], const float[4], int,
                                       const uint8_t[4], int) override {}
    void FillRectAligned(const FloatRect*, int, const uint8_t[4]) override {}
    // The text is copied into the record, so it can still be compared after the caller's string is
    // gone.
    void DrawText(const SharedString& text, const float position[2], int, const uint8_t colour[4], Font*,
                  bool shadow) override {
        drawn.push_back(Drawn{std::string(text.View()), nullptr, position[0], position[1], colour != nullptr,
                              colour ? colour[0] : uint8_t{255}, shadow});
    }
    void DrawTextRange(const SharedString&, const Range*, const float[2], int, const uint8_t[4], Font*,
                       bool) override {}

    // Compares positions exactly, which works for the whole-number coordinates used here. The
    // result points into drawn and is valid only until the next draw or clear, so a test must
    // finish with one line before it asks for another.
    const Drawn* FindText(float x, float y) const {
        for (const Drawn& d : drawn)
            if (!d.text.empty() && d.x == x && d.y == y) return &d;
        return nullptr;
    }
    // The check for an empty text keeps text draws, whose sprite is null, out of the count.
    int SpriteDraws(Sprite* sprite) const {
        int n = 0;
        for (const Drawn& d : drawn) n += d.text.empty() && d.sprite == sprite ? 1 : 0;
        return n;
    }

    // Kept in draw order, oldest first, and grows until a test clears it.
    std::vector<Drawn> drawn;
};

// A menu item that records its activations.
class ProbeItem final : public MenuItem {
public:
    // Only disabling needs a call; an enabled item keeps the state its base class gives it.
    ProbeItem(const char* text, Font* font, bool enabled) : MenuItem(SharedString(text), font) {
        if (!enabled) SetEnabled(false);
    }
    // Keeps the source of each activation in order, so a test can check both that it happened and
    // what caused it.
    void Activate(int source) override { activations.push_back(source); }
    std::vector<int> activations;
};

// The game application and its menu system, the controls screen current above the options menu
// over the main menu, faded in.
class ControlsFixture : public ::testing::Test {
protected:
    // The facility's own renderer is saved before it is replaced, so that TearDown can give it
    // back. Show comes last because it brings up screens that need the sounds made by Init.
    void SetUp() override {
        rig.MakeApp();
        rig.MakeMenus();
        savedSprites_ = rig.facility->spriteRenderer;
        rig.facility->spriteRenderer = &sprites;
        rig.engine->input = &input;
        rig.engine->frameTime = 0.02f;
        // The menus' shared sounds: every menu screen counts as ready once they exist.
        rig.menus->mainMenu.Init();
        // Every glyph has the same 10 by 15 box, so the height of an item does not depend on its
        // text. With items placed 20 apart, a gap of 5 stays between neighbours.
        for (auto& glyph : font.glyphs) glyph = FloatRect{0.0f, 0.0f, 10.0f, 15.0f};
        font.size = 15;
        Show(Controls());
    }
    // The engine and facility point at the input and sprites members, which are destroyed before
    // the rig, so both pointers must be withdrawn here.
    void TearDown() override {
        rig.engine->input = nullptr;
        rig.facility->spriteRenderer = savedSprites_;
    }

    ControlsScreen& Controls() { return rig.menus->controls; }
    MenuScreen& Options() { return rig.menus->optionsMenu; }

    // The screen current over the options menu over the main menu, all faded in.
    void Show(ControlsScreen& screen) {
        Engine& engine = *rig.engine;
        // Emptied by hand instead of popped, so each call starts from the same state whatever the
        // last case left, for example the options menu being current after a back click.
        engine.stack.clear();
        engine.current = nullptr;
        engine.previous = nullptr;
        engine.Switch(&rig.menus->mainMenu);
        engine.Push(&Options());
        // Each push puts the screen that was current on the stack. The stack then holds the main
        // menu and the options menu, and going back once leaves only the main menu on it.
        engine.Push(&screen);
        // A fade of 1 is fully hidden and 0 fully shown. The values are set after the pushes, so
        // nothing that entering a screen does to its fade remains, and the shown screen takes
        // input at once.
        rig.menus->mainMenu.SetFade(1.0f);
        Options().SetFade(1.0f);
        screen.SetFade(0.0f);
    }

    // Back to the options menu, forgetting the screen (the test's own screens go with the test).
    void Dismiss() {
        // Needed by each test that shows a ControlsScreen of its own: after the pop, previous
        // could still refer to that local screen when it is destroyed at the end of the test.
        rig.engine->Pop();
        rig.engine->previous = nullptr;
    }

    // One frame of the screen's input with what the test set, then nothing held.
    void Input(ControlsScreen& screen) {
        // Clearing after the frame makes each press or click last for exactly one HandleInput
        // call.
        screen.HandleInput();
        input.Clear();
    }

    // Page p of the screen: the given items, enabled or not, one every 20 pixels from (135, 145).
    std::vector<ProbeItem*> Fill(ControlsScreen& screen, int page, std::vector<bool> enabled) {
        std::vector<ProbeItem*> items;
        // One item per flag, so an empty list leaves the page empty. Items sit at y 145, 165, 185
        // and so on, which is what the hover and click positions in the tests rely on.
        for (size_t i = 0; i < enabled.size(); ++i) {
            auto* item = new ProbeItem("Item", &font, enabled[i]);
            item->SetPosition(Point{135, 145 + 20 * static_cast<int32_t>(i)}, false);
            screen.AddItem(page, item);
            items.push_back(item);
        }
        return items;
    }

    // The scheme line drawn this frame at (120, 130).
    const ColourSprites::Drawn* SchemeLine(ControlsScreen& screen) {
        // Earlier draws are dropped first, so the line found belongs to this call. The result is
        // null if nothing was written at that spot.
        sprites.drawn.clear();
        screen.DrawBackground();
        return sprites.FindText(120.0f, 130.0f);
    }
    // The cast is unchecked and holds only for sounds made by the rig's audio, which is what this
    // fixture leaves in the engine.
    static apptest::TestSound* Recorded(const std::atomic<zk::Sound*>& sound) {
        return static_cast<apptest::TestSound*>(sound.load());
    }
    std::string Text(int key) { return std::string(rig.engine->language.GetText(key).View()); }

    // Declared first and so destroyed last, after the input, sprites and font that its screens use
    // during a test.
    apptest::AppRig rig;
    ScriptedInput input;
    ColourSprites sprites;
    Font font;

private:
    SpriteRenderer* savedSprites_ = nullptr;
};

// Checks the edges of the three tabs, the back area and the scheme strip, mostly with one point
// just inside and one just outside. The strip, for instance, takes x 115 to 399 and y 130 to 139,
// while 114, 400, 129 and 140 miss it. At x 427 the back area still answers, and at 428 the first
// tab does.
TEST_F(ControlsFixture, AClickActsInsideItsAreaUpToButNotIncludingTheAreasMaximum) {
    enum Effect { Nothing, Page0, Page1, Page2, Back, Scheme };
    struct Case {
        int x, y;
        Effect effect;
    };
    const Case cases[] = {
        {428, 50, Page0},  {427, 50, Back},    {529, 104, Page0}, {530, 50, Nothing}, {533, 27, Page1},
        {632, 60, Nothing}, {633, 60, Page2},  {729, 60, Page2},  {730, 60, Nothing}, {600, 26, Nothing},
        {600, 105, Nothing}, {335, 30, Back},  {334, 50, Nothing}, {400, 99, Back},   {400, 100, Nothing},
        {115, 130, Scheme}, {399, 139, Scheme}, {400, 135, Nothing}, {114, 135, Nothing}, {200, 140, Nothing},
        {200, 129, Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        ControlsScreen& screen = Controls();
        // Shown afresh for each case, because a back click leaves the options menu current for the
        // next one.
        Show(screen);
        // Starting on page 2 with scheme 1 makes the effects visible: tabs 0 and 1 change the
        // page, and the strip changes the scheme to 2.
        screen.currentPage = 2;
        rig.app->controlScheme = 1;
        // The sound is shared by all cases, so its flag would stay set after the first back click.
        Recorded(Menus().leaveSound)->playing = false;
        input.Click(c.x, c.y);
        Input(screen);
        // Leaving plays the menus' leave sound.
        EXPECT_EQ(Recorded(Menus().leaveSound)->playing, c.effect == Back);

        // A click on the strip or on nothing keeps page 2, as a click on the third tab does.
        const int expectedPage = c.effect == Page0 ? 0 : c.effect == Page1 ? 1 : 2;
        EXPECT_EQ(screen.currentPage, c.effect == Back ? 2 : expectedPage);
        EXPECT_EQ(rig.app->controlScheme, c.effect == Scheme ? 2 : 1);
        EXPECT_EQ(rig.engine->current, c.effect == Back ? static_cast<MLP*>(&Options()) : static_cast<MLP*>(&screen));
        // Any click puts the focus index back: none on the keyboard page, the first item elsewhere.
        EXPECT_EQ(screen.focus, screen.currentPage == 1 ? -1 : 0);
        // Leaving goes back down the stack and does not push: the options menu is current again
        // with only the main menu below it, and it starts fully hidden so that it can fade in.
        if (c.effect == Back) {
            EXPECT_EQ(screen.fade, 1.0f);
            EXPECT_EQ(Options().fade, 1.0f);
            EXPECT_EQ(rig.engine->stack, MLPStack{&rig.menus->mainMenu});
        }
    }
}

// The texts seen here follow 250 + 2 x page, plus 1 while the page's scheme is only offered: page
// 1 shows 253 and then 252 once active, and page 0 shows 251. An offer is drawn with alpha 180,
// the active scheme with 255.
TEST_F(ControlsFixture, TheStripMakesTheShownPageTheActiveSchemeAndTheLineShowsIt) {
    ControlsScreen& screen = Controls();
    rig.app->controlScheme = 0;
    input.Click(560, 60);  // tab 1
    Input(screen);
    ASSERT_EQ(screen.currentPage, 1);
    const ColourSprites::Drawn* offer = SchemeLine(screen);
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->text, Text(253));
    EXPECT_EQ(offer->alpha, 180);

    input.Click(200, 135);  // the strip
    Input(screen);
    EXPECT_EQ(rig.app->controlScheme, 1);
    const ColourSprites::Drawn* active = SchemeLine(screen);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->text, Text(252));
    EXPECT_EQ(active->alpha, 255);
    // Checked besides the alpha, because a draw without any colour would be recorded as 255 too.
    EXPECT_TRUE(active->coloured);
    EXPECT_TRUE(active->shadow);

    input.Click(450, 60);  // tab 0
    Input(screen);
    ASSERT_EQ(screen.currentPage, 0);
    const ColourSprites::Drawn* mouse = SchemeLine(screen);
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->text, Text(251));
    EXPECT_EQ(mouse->alpha, 180);
    EXPECT_EQ(rig.app->controlScheme, 1) << "only the strip changes the scheme";
}

// The pages go 0, 1, 2 and back to 0, and the focus index becomes -1 on the keyboard page and 0 on
// the others.
TEST_F(ControlsFixture, TabCyclesThePagesAndPutsTheFocusIndexBack) {
    ControlsScreen& screen = Controls();
    const int after[3] = {1, 2, 0};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        screen.currentPage = page;
        // A value that no page change produces, so the check below proves that Tab wrote the
        // index.
        screen.focus = 5;
        input.Press(Key::Tab);
        Input(screen);
        EXPECT_EQ(screen.currentPage, after[page]);
        EXPECT_EQ(screen.focus, after[page] == 1 ? -1 : 0);
    }
}

// The same input is given at three fades. It must be ignored at 0.5 and 0.001 and must act at 0,
// which also proves that each position and key would otherwise do something.
TEST_F(ControlsFixture, NothingIsTakenWhileTheScreenFadesInNotEvenEscape) {
    struct Case {
        const char* what;
        int key;   // -1: a click instead
        int x, y;
    };
    const Case cases[] = {
        {"Escape", Key::Escape, 0, 0}, {"Tab", Key::Tab, 0, 0},      {"back area", -1, 380, 60},
        {"tab 0", -1, 450, 60},        {"scheme strip", -1, 200, 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlsScreen& screen = Controls();
        // The value 0.001 shows that any remaining fade holds input back, however small.
        for (float fade : {0.5f, 0.001f, 0.0f}) {
            Show(screen);
            // From page 2 with scheme 0 each input changes one of the three things compared:
            // Escape and the back area the current screen, Tab and tab 0 the page, the strip the
            // scheme.
            screen.currentPage = 2;
            rig.app->controlScheme = 0;
            // Must follow Show, which sets the fade to 0.
            screen.SetFade(fade);
            if (c.key >= 0) {
                input.Press(c.key);
            } else {
                input.Click(c.x, c.y);
            }
            Input(screen);
            const bool unchanged =
                screen.currentPage == 2 && rig.app->controlScheme == 0 && rig.engine->current == &screen;
            EXPECT_EQ(unchanged, fade != 0.0f) << "fade " << fade;
        }
    }
}

TEST_F(ControlsFixture, OnTheKeyboardPageNothingIsFocusedAndUpAndDownDoNothing) {
    // A local screen, so the probe items do not stay in the rig's own controls screen.
    ControlsScreen screen(SharedString("Controls menu"), SharedString());
    std::vector<ProbeItem*> all = Fill(screen, 0, {true, true});
    const std::vector<ProbeItem*> joystick = Fill(screen, 2, {true});
    all.insert(all.end(), joystick.begin(), joystick.end());
    // Set before Show, because entering the screen picks the focus from the page shown at that
    // moment.
    screen.currentPage = 1;
    Show(screen);  // entered on page 1
    EXPECT_EQ(screen.focus, -1);
    for (int key : {Key::Up, Key::Down}) {
        input.Press(key);
        Input(screen);
        EXPECT_EQ(screen.focus, -1);
    }
    input.mouse.wheel = 1.0f;
    Input(screen);
    EXPECT_EQ(screen.focus, -1);
    // Item indexes count within the shown page, so index 0 is refused here although pages 0 and 2
    // both have a first item.
    EXPECT_FALSE(screen.FocusIndex(0));
    for (ProbeItem* item : all) EXPECT_FALSE(item->IsFocused());
    Dismiss();
}

TEST_F(ControlsFixture, FocusMovesOverThePagesItemsSkippingDisabledOnesAndWrapping) {
    ControlsScreen screen(SharedString("Controls menu"), SharedString());
    const std::vector<ProbeItem*> items = Fill(screen, 0, {true, false, true});
    Show(screen);
    ASSERT_EQ(screen.focus, 0);
    ASSERT_TRUE(items[0]->IsFocused());

    struct Step {
        const char* what;
        int key;        // pressed this frame, or -1
        float wheel;
        int hoverY;     // the cursor moved onto this y, or -1
        int focus;
    };
    // Each step starts from the focus the last one left: 0, then 2, 0, 2, 0, 2, 0, 0 and 2. The
    // disabled item covers y 165 to 180, so hovering at 170 must leave the focus on the first
    // item.
    const Step steps[] = {
        {"Down skips the disabled item", Key::Down, 0.0f, -1, 2},
        {"Down wraps", Key::Down, 0.0f, -1, 0},
        {"Up wraps", Key::Up, 0.0f, -1, 2},
        {"wheel towards the user", -1, 1.0f, -1, 0},
        {"wheel away", -1, -1.0f, -1, 2},
        {"hovering the first item", -1, 0.0f, 150, 0},
        {"hovering the disabled item", -1, 0.0f, 170, 0},
        {"hovering the third item", -1, 0.0f, 190, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        input.Clear();
        if (s.key >= 0) input.pressed = {s.key};
        input.mouse.wheel = s.wheel;
        if (s.hoverY >= 0) {
            input.cursor = CursorData{140, s.hoverY};
            // Marks the mouse as moved in this frame, as a real hover would.
            input.mouse.dx = 1.0f;
        }
        const int before = screen.focus;
        // Reset each step, so the flag tells whether this step moved the focus; a step that
        // changes nothing must be silent.
        Recorded(Menus().moveSound)->playing = false;
        Input(screen);
        EXPECT_EQ(screen.focus, s.focus);
        EXPECT_EQ(Recorded(Menus().moveSound)->playing, s.focus != before) << "the move sound";
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->IsFocused(), static_cast<int>(i) == s.focus) << i;
    }

    // A shortcut acts only for an item of the shown page.
    const std::vector<ProbeItem*> joystick = Fill(screen, 2, {true});
    // One shortcut for a hidden page and one for the shown page. J must do nothing while page 0 is
    // up, and K must activate the item as a key press would.
    screen.shortcuts = {{Key::J, joystick[0]}, {Key::K, items[0]}};
    input.Press(Key::J);
    Input(screen);
    EXPECT_TRUE(joystick[0]->activations.empty());
    input.Press(Key::K);
    Input(screen);
    EXPECT_EQ(items[0]->activations, std::vector<int>{ActivateKeyboard});
    // The steps above ended with focus 2, so 0 shows that the shortcut moved the focus to its
    // item.
    EXPECT_EQ(screen.focus, 0);
    Dismiss();
}

// With no item able to take the focus, a search for the next enabled one must end after each index
// was tried. That these calls return at all is part of the check.
TEST_F(ControlsFixture, AnEmptyPageOrOneWhoseItemsAreAllDisabledTakesNoFocusAndDoesNotHang) {
    struct Case {
        const char* what;
        std::vector<bool> items;
    };
    const Case cases[] = {{"empty", {}}, {"all disabled", {false, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlsScreen screen(SharedString("Controls menu"), SharedString());
        const std::vector<ProbeItem*> items = Fill(screen, 0, c.items);
        Show(screen);  // enters: each index tried once
        // Covers indexes inside the page, past its end and below zero.
        for (int i : {0, 1, -1, 7}) EXPECT_FALSE(screen.FocusIndex(i)) << i;
        screen.FocusNext();
        screen.FocusPrevious();
        for (int key : {Key::Up, Key::Down}) {
            input.Press(key);
            Input(screen);
        }
        input.Click(140, 150);  // the focus index becomes 0 and the click reaches no item
        Input(screen);
        // Runs while the focus index is 0 but points at a missing or disabled item.
        screen.Update();
        for (ProbeItem* item : items) {
            EXPECT_FALSE(item->IsFocused());
            EXPECT_TRUE(item->activations.empty());
        }
        Dismiss();
    }
}

TEST_F(ControlsFixture, TheBackgroundShowsWhileAnotherScreenIsDrawnOrFadingInThenOnlyThePagePicture) {
    // Blank sprites that are told apart by address alone. Both are declared before the screen that
    // points at them, so they outlive it.
    Sprite background;
    Sprite picture;
    ControlsScreen screen(SharedString("Controls menu"), SharedString());
    screen.background = &background;
    screen.pagePictures[1] = &picture;
    screen.currentPage = 1;
    struct Case {
        const char* what;
        bool previousSet;
        float fade;
        int backgroundDraws;
        bool coloured;
        uint8_t alpha;
    };
    // The background is drawn while a previous screen is set or the fade is above 0. Only the fade
    // gives it a colour: 0.75 x 255 is 191.25, recorded as 191.
    const Case cases[] = {
        {"another screen still shown", true, 0.0f, 1, false, 255},
        {"fading in", false, 0.25f, 1, true, 191},
        {"faded in", false, 0.0f, 0, false, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set directly, without showing the screen on the engine, so this test has nothing to
        // dismiss.
        rig.engine->previous = c.previousSet ? static_cast<MLP*>(&Options()) : nullptr;
        screen.SetFade(c.fade);
        sprites.drawn.clear();
        screen.DrawBackground();
        ASSERT_EQ(sprites.SpriteDraws(&background), c.backgroundDraws);
        if (c.backgroundDraws > 0) {
            EXPECT_EQ(sprites.drawn[0].sprite, &background);
            EXPECT_EQ(sprites.drawn[0].coloured, c.coloured);
            EXPECT_EQ(sprites.drawn[0].alpha, c.alpha);
        }
        // The page's picture over it, plain, at the origin.
        ASSERT_EQ(sprites.SpriteDraws(&picture), 1);
        // The picture comes right after the background: at index 1 when one background was drawn,
        // at index 0 when none was.
        const auto& drawnPicture = sprites.drawn[static_cast<size_t>(c.backgroundDraws)];
        EXPECT_EQ(drawnPicture.sprite, &picture);
        EXPECT_FALSE(drawnPicture.coloured);
        EXPECT_EQ(drawnPicture.x, 0.0f);
        EXPECT_EQ(drawnPicture.y, 0.0f);
    }
}

}  // namespace
}  // namespace zk
