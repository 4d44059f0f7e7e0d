#pragma once

#include "engine/core/Color.h"
#include "engine/core/Point.h"
#include "engine/core/Rect.h"
#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {

class Font;

// Activation sources.
constexpr int ActivateKeyboard = 0;   // Return, numeric-pad Enter or a shortcut of the screen
constexpr int ActivateMouseLeft = 1;  // mouse button 0 over the item
constexpr int ActivateMouseRight = 2; // mouse button 1 over the item
constexpr int ActivateMouseOther = 3; // mouse button 2 or 3 anywhere

// A rectangle on a menu screen. The first widget made creates the shared click sound.
class MenuWidget {
public:
    MenuWidget();
    virtual ~MenuWidget() = default;
    MenuWidget(const MenuWidget&) = delete;
    MenuWidget& operator=(const MenuWidget&) = delete;

    // Moves the widget rectangle's top-left corner to p (left by half its width when centred).
    virtual void SetPosition(const Point& p, bool centred);
    virtual bool HitTest(const Point& p) = 0;
    virtual bool SetFocus(bool on) = 0;
    virtual void HandleInput(const Point& cursor) = 0;
    virtual void Update() = 0;
    virtual void Draw(float alpha) = 0;
    virtual void Activate(int source) = 0;

    // Its top-left corner is where the label is drawn.
    Rect widgetRect;
};

// Hit rectangle, focus, enabled state, colour, and the default mouse and Enter handling.
class RectWidget : public MenuWidget {
public:
    static constexpr uint32_t FlagFocused = 1u << 0;
    static constexpr uint32_t FlagBright = 1u << 1;  // a disabled item drawn at full colour
    static constexpr uint32_t FlagEnabled = 1u << 2;

    RectWidget();

    bool HitTest(const Point& p) override;
    // Refused (false, nothing changes) while disabled.
    bool SetFocus(bool on) override;
    void HandleInput(const Point& cursor) override;
    virtual void SetEnabled(bool on);

    bool IsFocused() const { return (flags & FlagFocused) != 0; }
    bool IsEnabled() const { return (flags & FlagEnabled) != 0; }
    bool IsBright() const { return (flags & FlagBright) != 0; }

    Rect hitRect;
    uint32_t flags = FlagEnabled;
    Color colour{255, 255, 255, 255};

protected:
    // The answer of a text's rectangle to a hit test: true inside an enabled item; inside a
    // disabled one the refusal sound plays on a press of mouse button 0 or 1.
    bool TextRectHit(const Rect& r, const Point& p) const;
    // The refusal sound, on a press of mouse button 0 or 1 this frame.
    static void RefuseOnClick();
};

// A text label in a font with a pulsing highlight and optional further text lines.
class MenuItem : public RectWidget {
public:
    static constexpr uint32_t PulseRising = 1u << 0;
    // The dimmest the focused label's pulse goes: still well above a disabled label's grey, so
    // the chosen item never looks disabled.
    static constexpr float PulseFloor = 0.65f;

    struct TextLine {
        SharedString text;
        int32_t x = 0;
        int32_t y = 0;
        Font* font = nullptr;
    };

    // font null = the menu default font.
    MenuItem(const SharedString& label, Font* font);
    ~MenuItem() override = default;

    void SetPosition(const Point& p, bool centred) override;
    bool HitTest(const Point& p) override;
    void Update() override;
    void Draw(float alpha) override;

    // Where the label is drawn this frame: moved by (-2, +2) while focused.
    Point LabelPosition() const;
    // The label colour for an overall alpha (dimmed while neither enabled nor bright).
    void LabelColour(float alpha, uint8_t out[4]) const;

    uint32_t pulseFlags = 0;
    float highlight = 1.0f;
    Font* font = nullptr;
    SharedString label;
    std::vector<TextLine> textLines;
};

}  // namespace zk
