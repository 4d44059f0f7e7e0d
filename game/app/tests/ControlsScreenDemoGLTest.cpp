// The controls screen over the generated data tree on the OpenGL device, headless, above the
// options menu, driven by clicks and Tab. The pictures are written under
// $ZK_TEST_BINARY_DIR/pictures:
// "controls_mouse": the mouse page with the mouse scheme active (its line opaque);
// "controls_keyboard": the keyboard page after its strip was clicked (its line opaque);
// "controls_joystick": the joystick page while the keyboard scheme is active (its offer dimmed).
#include "game/app/ControlsScreen.h"
#include "game/app/tests/ScreenPictureRig.h"

#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"

#include <gtest/gtest.h>

#include <set>

namespace zk {
namespace {

// The rig, its picture size and its pixel helpers.
using namespace apptest;

// This frame's clicks and keys as the test sets them.
class ScriptedInput final : public InputFacility {
public:
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    bool KeyRepeat(int key, float, float) override { return pressed.count(key) != 0; }
    bool MouseButtonPressed(int button) override { return buttons.count(button) != 0; }
    const MouseData* MouseState() const override { return &mouse; }
    const CursorData* CursorPosition() const override { return &cursor; }

    std::set<int> pressed;
    std::set<int> buttons;
    MouseData mouse;
    CursorData cursor{770, 500};
};

class ControlsPictures : public ScreenPictureRig {
protected:
    // Neither the random sequence nor the program's services are needed by the screen.
    ControlsPictures()
        : ScreenPictureRig({.marker = "Menu/controlsMOUSE.zkt",
                            .configName = "zkcontrols_",
                            .input = &input_,
                            .frameTime = 0.02f,
                            .seedRandom = false,
                            .programServices = false}) {}

    void SetUp() override {
        ScreenPictureRig::SetUp();
        if (HasFatalFailure()) return;
        menus_->mainMenu.Init();
    }

    // One frame of the screen's input: a click at (x, y), or the key.
    void Click(app::ControlsScreen& screen, int x, int y) {
        input_.cursor = CursorData{x, y};
        input_.buttons = {0};
        screen.HandleInput();
        input_.buttons.clear();
        input_.cursor = CursorData{770, 500};
    }
    void Press(app::ControlsScreen& screen, int key) {
        input_.pressed = {key};
        screen.HandleInput();
        input_.pressed.clear();
    }

    // Amber pixels (red well above blue, and bright) in the box.
    static int Amber(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t c = At(p, x, y);
                n += Channel(c, 16) > 180 && Channel(c, 16) > Channel(c, 0) + 90 ? 1 : 0;
            }
        return n;
    }

    ScriptedInput input_;
};

TEST_F(ControlsPictures, EachPageWithItsTabLitAndItsSchemeLine) {
    app::ControlsScreen& screen = menus_->controls;
    // Full-screen pictures, and every text the screen and its items show.
    for (int p = 0; p < app::ControlsScreen::PageCount; ++p) {
        const Sprite* picture = screen.pagePictures[size_t(p)];
        ASSERT_NE(picture, nullptr) << p;
        EXPECT_EQ(picture->width, Width) << p;
        EXPECT_EQ(picture->height, Height) << p;
    }
    ASSERT_NE(screen.background, nullptr);
    for (int key : {153, 154, 155, 156, 250, 251, 252, 253, 254, 255}) {
        EXPECT_NE(engine_->language.GetText(key).View().rfind("Undefined key", 0), 0u) << key;
    }
    engine_->Switch(&menus_->mainMenu);
    engine_->Push(&menus_->optionsMenu);
    engine_->Push(&screen);
    menus_->mainMenu.SetFade(1.0f);
    menus_->optionsMenu.SetFade(1.0f);
    screen.SetFade(0.0f);
    app_->controlScheme = 0;

    struct Shot {
        const char* name;
        bool lineOpaque;
    };
    const Shot shots[] = {{"controls_mouse", true}, {"controls_keyboard", true}, {"controls_joystick", false}};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(shots[page].name);
        if (page == 1) {
            Click(screen, 580, 60);   // tab 1
            Click(screen, 250, 135);  // its strip
            ASSERT_EQ(app_->controlScheme, 1);
        }
        if (page == 2) Press(screen, Key::Tab);
        ASSERT_EQ(screen.currentPage, page);
        screen.Update();
        const RenderFacility::PixelArray picture = Capture(&screen);
        testing::SavePpm("pictures", shots[page].name, picture, Width, Height);
        ASSERT_EQ(picture.size(), size_t(Width) * Height);

        // The shown tab is lit: its amber bar along the bottom; the others have none.
        for (int tab = 0; tab < 3; ++tab) {
            const int x0 = 440 + 102 * tab;
            const int amber = Amber(picture, x0, 96, x0 + 60, 100);
            if (tab == page) {
                EXPECT_GT(amber, 150) << "tab " << tab;
            } else {
                EXPECT_EQ(amber, 0) << "tab " << tab;
            }
        }
        // The scheme line at (120, 130): white while the page's scheme is active, dimmed otherwise.
        EXPECT_GT(Bright(picture, 120, 130, 360, 146, 100), 40) << "the scheme line";
        EXPECT_EQ(Bright(picture, 120, 130, 360, 146, 225) > 10, shots[page].lineOpaque);
        // The chart of the scheme's controls under the items.
        EXPECT_GT(Bright(picture, 110, 260, 690, 540, 150), 2000) << "the chart's labels";
    }
}

}  // namespace
}  // namespace zk
