#pragma once

#include "engine/core/MLP.h"
#include "engine/core/SharedString.h"
#include "engine/ui/MenuScreen.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class Font;
class MenuItem;
class Sprite;
}

namespace zk::app {

// The control scheme's three pages (mouse, keyboard, joystick), each a full-screen picture with
// its items; tabs switch pages, the strip under them makes the shown page's scheme active.
// It behaves as a menu screen (focus, sounds, fade, cursor) but keeps its items per page.
class ControlsScreen final : public MLP {
public:
    static constexpr int PageCount = 3;
    static constexpr int MousePage = 0;
    static constexpr int KeyboardPage = 1;
    static constexpr int JoystickPage = 2;
    // Scheme line of page p: this key + 2 p while p is the active scheme, the next key otherwise.
    static constexpr int KeySchemeActive = 250;
    static constexpr int KeySchemeInactive = 251;
    static constexpr float SchemeLineX = 120.0f;
    static constexpr float SchemeLineY = 130.0f;
    // The line of a scheme that is not the active one.
    static constexpr uint8_t InactiveAlpha = 180;

    // A screen rectangle, minimum inclusive, maximum exclusive.
    struct Area {
        int32_t x0, x1, y0, y1;
        bool Contains(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    };
    static constexpr std::array<Area, PageCount> Tabs{{{428, 530, 27, 105}, {533, 630, 27, 105}, {633, 730, 27, 105}}};
    static constexpr Area BackArea{335, 428, 30, 100};
    static constexpr Area SchemeStrip{115, 400, 130, 140};

    // backgroundName empty: no background picture.
    ControlsScreen(const SharedString& title, const SharedString& backgroundName);
    ~ControlsScreen() override;

    void HandleInput() override;
    void Update() override;
    // Clear, background, items, cursor, then the screen that was left while it fades out.
    void Render() override;
    void OnEnter() override;
    void OnLeave() override;
    // Ready once the menus' shared motion sound exists, as every menu screen.
    bool IsInitialised() override;

    void DrawBackground();
    void DrawItems();
    void DrawCursor();
    void UpdateFade();
    void RenderPrevious();

    // The screen takes ownership.
    void AddItem(int32_t page, MenuItem* item);
    const std::vector<std::unique_ptr<MenuItem>>& Page(int32_t page) const { return pages[static_cast<size_t>(page)]; }
    // Item i of the current page, or null.
    MenuItem* Item(int32_t i) const;

    bool FocusIndex(int32_t i);
    void FocusNext();
    void FocusPrevious();

    std::vector<MenuScreen::Shortcut> shortcuts;
    int32_t currentPage = 0;
    Sprite* background = nullptr;
    std::array<Sprite*, PageCount> pagePictures{};
    Font* font = nullptr;
    int32_t focus = -1;
    std::array<std::vector<std::unique_ptr<MenuItem>>, PageCount> pages;
    bool cursorSwitch = true;
    bool keyboardSwitch = true;
    bool mouseSwitch = true;
    // Mouse motion felt by the motion sound; this screen keeps its own.
    float motionEnergy = 0.0f;

private:
    // The keyboard page has nothing to focus.
    // Shows the page and puts the focus on its first item (none on the keyboard page).
    void ShowPage(int32_t page);
    void ResetFocusIndex() { focus = currentPage == KeyboardPage ? -1 : 0; }
    void Back();
};

}  // namespace zk::app
