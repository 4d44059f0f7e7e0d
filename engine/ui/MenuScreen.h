#pragma once

#include "engine/core/MLP.h"
#include "engine/core/SharedString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class MenuItem;
class Sprite;

// The engine's menu state: an ordered list of items, a background sprite and keyboard
// shortcuts. It moves the focus with the keyboard, the mouse and the wheel, hands the focused
// item its input, draws background, items and cursor, and runs the fade between the screen
// that was left and the one entered (0.25 s out, then 0.25 s in).
class MenuScreen : public MLP {
public:
    static constexpr float RepeatDelay = 0.25f;
    static constexpr float RepeatRate = 0.05f;

    struct Shortcut {
        int32_t key;
        MenuItem* item;
    };

    // background empty = the shared "Menu.ZKT".
    MenuScreen(const SharedString& title, const SharedString& background);
    ~MenuScreen() override;

    void HandleInput() override;
    void Update() override;
    void Render() override;
    void OnEnter() override;
    void OnLeave() override;
    // On the initialisation thread: the four shared menu sounds.
    void Init() override;
    // True once the shared motion sound exists (for every menu screen alike).
    bool IsInitialised() override;

    virtual void DrawBackground();
    virtual void DrawItems();
    virtual void DrawCursor();
    virtual void UpdateFade();
    virtual void RenderPrevious();

    // The screen takes ownership.
    void AddItem(MenuItem* item);
    // The index must name an existing item; another is ignored.
    void AddShortcut(int32_t key, int32_t itemIndex);
    void SetFocus(int32_t index);
    bool FocusIndex(int32_t i);
    void FocusNext();
    void FocusPrevious();

    void EnableMotionSound(bool on) { cursorSwitch = on; }
    void EnableKeyboard(bool on) { keyboardSwitch = on; }
    void EnableMouse(bool on) { mouseSwitch = on; }

    // A line for the player at the foot of the screen, such as why what was asked for did not
    // happen. It shows for the given seconds, fading over the last half second; a new one
    // replaces it, and leaving the screen ends it.
    void ShowNotice(const SharedString& text, float seconds);
    bool NoticeShown() const { return noticeLeft > 0.0f; }
    const SharedString& Notice() const { return notice; }
    static constexpr float NoticeY = -70.0f;  // from the bottom edge

    int32_t ItemCount() const { return static_cast<int32_t>(items.size()); }
    MenuItem* Item(int32_t index) const;

    int32_t focus = -1;
    std::vector<Shortcut> shortcuts;
    bool cursorSwitch = true;
    bool keyboardSwitch = true;
    bool mouseSwitch = true;
    Sprite* background = nullptr;
    std::vector<std::unique_ptr<MenuItem>> items;

protected:
    void DrawNotice();

private:
    SharedString notice;
    float noticeLeft = 0.0f;
};

}  // namespace zk
