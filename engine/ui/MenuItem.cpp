/*
 * Gives menu widgets their rectangles, focus and enabled flags, default input handling and pulsing
 * text. Two rectangles are kept: widgetRect places the label and its further lines, while hitRect
 * is the label's mouse area and is measured again in each Update. Hit tests, focus changes and
 * dimming all depend on the flags, so a disabled item can neither take the focus nor be hit.
 * Update works out the highlight that LabelColour then turns into the alpha used by Draw.
 */
#include "engine/ui/MenuItem.h"

#include "engine/base/SpriteRenderer.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

namespace zk {

namespace {

bool Inside(const Rect& r, const Point& p) {
    // Left and top edges count as inside, right and bottom do not, so touching rectangles never
    // both claim a point and an empty one claims none.
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

Rect Moved(const Rect& r, int32_t dx, int32_t dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

}  // namespace

MenuWidget::MenuWidget() {
    MenuShared& shared = Menus();
    if (!shared.clickCreated) {
        shared.clickCreated = true;
        shared.clickSound = ui::CreateSound("Click.WAV");
        if (shared.clickSound) MenuSoundGroup.Add(shared.clickSound);
    }
}

void MenuWidget::SetPosition(const Point& p, bool centred) {
    const int32_t width = widgetRect.right - widgetRect.left;
    const int32_t height = widgetRect.bottom - widgetRect.top;
    // Only x is centred: a width of 100 at x 400 puts the left edge at 350, while p.y stays the
    // top edge.
    widgetRect.left = centred ? p.x - width / 2 : p.x;
    widgetRect.top = p.y;
    widgetRect.right = widgetRect.left + width;
    widgetRect.bottom = widgetRect.top + height;
}

RectWidget::RectWidget() = default;

void RectWidget::RefuseOnClick() {
    if (ui::MouseButtonPressed(0) || ui::MouseButtonPressed(1)) ui::PlayOnce(Menus().refusalSound.load());
}

bool RectWidget::TextRectHit(const Rect& r, const Point& p) const {
    if (!Inside(r, p)) return false;
    // A disabled item reports a miss even under the cursor, which keeps the mouse from focusing or
    // activating it; the sound is the only response.
    if (IsEnabled()) return true;
    RefuseOnClick();
    return false;
}

bool RectWidget::HitTest(const Point& p) {
    // The focused label is drawn two pixels left and two down; so is its hit area.
    const Rect test = IsFocused() ? Moved(hitRect, -2, 2) : hitRect;
    return TextRectHit(test, p);
}

bool RectWidget::SetFocus(bool on) {
    if (!IsEnabled()) return false;
    flags = on ? (flags | FlagFocused) : (flags & ~FlagFocused);
    return true;
}

void RectWidget::SetEnabled(bool on) {
    // The focus has to go while the item is still enabled, because SetFocus refuses a disabled one
    // and the focused flag would stay set. Enabling the item again does not bring the focus back.
    if (!on) SetFocus(false);
    flags = on ? (flags | FlagEnabled) : (flags & ~FlagEnabled);
}

void RectWidget::HandleInput(const Point& cursor) {
    const bool left = ui::MouseButtonPressed(0);
    const bool right = ui::MouseButtonPressed(1);
    // If both buttons go down in the same frame, the left one wins. The next two tests ignore the
    // cursor's position, so one call can activate the item more than once.
    if ((left || right) && HitTest(cursor)) Activate(left ? ActivateMouseLeft : ActivateMouseRight);
    if (ui::MouseButtonPressed(2) || ui::MouseButtonPressed(3)) Activate(ActivateMouseOther);
    if (ui::KeyPressed(55) || ui::KeyPressed(89)) Activate(ActivateKeyboard);
}

MenuItem::MenuItem(const SharedString& labelText, Font* itemFont)
    : font(itemFont ? itemFont : Menus().defaultFont), label(labelText) {
    // The rectangle starts at its default corner with the label's size; SetPosition moves it later
    // and keeps that size.
    hitRect.right = ui::TextWidth(font, label);
    hitRect.bottom = ui::LineHeight(font);
    widgetRect.bottom = 24;
}

void MenuItem::SetPosition(const Point& p, bool centred) {
    const int32_t width = hitRect.right - hitRect.left;
    const int32_t height = hitRect.bottom - hitRect.top;
    hitRect.left = centred ? p.x - width / 2 : p.x;
    hitRect.top = p.y;
    hitRect.right = hitRect.left + width;
    hitRect.bottom = hitRect.top + height;
    MenuWidget::SetPosition(Point{hitRect.left, hitRect.top}, centred);
}

bool MenuItem::HitTest(const Point& p) {
    if (RectWidget::HitTest(p)) return true;
    // The further lines hang from the label's drawn position, focus shift included, so their hit
    // areas match what Draw shows.
    const Point origin = LabelPosition();
    for (const TextLine& line : textLines) {
        const int32_t x = origin.x + line.x;
        const int32_t y = origin.y + line.y;
        const Rect r{x, y, x + ui::TextWidth(line.font, line.text), y + ui::LineHeight(line.font)};
        if (TextRectHit(r, p)) return true;
    }
    return false;
}

void MenuItem::Update() {
    // Measured anew because label and font are public and may have changed since the last frame;
    // the top-left corner stays.
    hitRect.right = hitRect.left + ui::TextWidth(font, label);
    hitRect.bottom = hitRect.top + ui::LineHeight(font);

    const float dt = ui::FrameTime();
    if (IsFocused()) {
        // A triangle between PulseFloor and 1.0.
        if (!(pulseFlags & PulseRising)) {
            // At 2.0 per second the way from 1.0 down to 0.65 takes 0.175 seconds, and a full
            // pulse 0.35.
            highlight -= 2.0f * dt;
            if (highlight <= PulseFloor) {
                highlight = PulseFloor;
                pulseFlags |= PulseRising;
            }
        } else {
            highlight += 2.0f * dt;
            if (highlight >= 1.0f) {
                highlight = 1.0f;
                pulseFlags &= ~PulseRising;
            }
        }
    } else if (highlight < 1.0f) {
        // After losing the focus the label returns to full brightness at twice the pulse speed.
        // The rising flag is kept on meanwhile, so a label focused again halfway goes on
        // brightening instead of jumping; at 1.0 it is cleared, and the next pulse starts
        // downward.
        pulseFlags |= PulseRising;
        highlight += 4.0f * dt;
        if (highlight >= 1.0f) {
            highlight = 1.0f;
            pulseFlags &= ~PulseRising;
        }
    }
}

Point MenuItem::LabelPosition() const {
    Point p{widgetRect.left, widgetRect.top};
    if (IsFocused()) {
        p.x -= 2;
        p.y += 2;
    }
    return p;
}

void MenuItem::LabelColour(float alpha, uint8_t out[4]) const {
    const uint32_t a = ui::AlphaByte(alpha * highlight);
    // Both alphas multiply: a colour alpha of 128 with an overall 255 stays 128. The output order
    // is alpha, red, green, blue.
    out[0] = static_cast<uint8_t>(colour.a * a / 255);
    if (!(flags & (FlagEnabled | FlagBright))) {
        // Blue is reduced less than red and green, so white turns into a bluish grey of 127, 127,
        // 152.
        out[1] = static_cast<uint8_t>(colour.r * 127 / 255);
        out[2] = static_cast<uint8_t>(colour.g * 127 / 255);
        out[3] = static_cast<uint8_t>(colour.b * 152 / 255);
    } else {
        out[1] = colour.r;
        out[2] = colour.g;
        out[3] = colour.b;
    }
}

void MenuItem::Draw(float alpha) {
    SpriteRenderer* sprites = ui::Sprites();
    if (!sprites) return;
    uint8_t c[4];
    LabelColour(alpha, c);
    const Point p = LabelPosition();
    const float position[2] = {static_cast<float>(p.x), static_cast<float>(p.y)};
    sprites->DrawText(label, position, 9, c, font, true);
    for (const TextLine& line : textLines) {
        const float at[2] = {static_cast<float>(p.x + line.x), static_cast<float>(p.y + line.y)};
        sprites->DrawText(line.text, at, 9, c, line.font, true);
    }
}

}  // namespace zk
