/*
 * Lets the player change a text in a working copy, edited, while the handler keeps the committed
 * one. Activate opens the edit by copying the handler's text and registering the copy for typing,
 * and closes it by storing the copy back. In between, HandleInput trims the copy to the width
 * limits and watches for the closing keys. Draw shows the copy while editing and the handler's
 * text otherwise.
 */
#include "engine/ui/TextEditItem.h"

#include "engine/base/Engine.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

#include <cmath>

namespace zk {

// The fallback font is read once here, so a default font stored in Menus() later does not reach
// the text of an item already made.
TextEditItem::TextEditItem(const SharedString& labelText, ItemHandler* itemHandler, Font* labelFont, Font* editFont)
    : MenuItem(labelText, labelFont), textFont(editFont ? editFont : Menus().defaultFont), handler(itemHandler) {
    if (handler) handler->item = this;
}

TextEditItem::~TextEditItem() {
    // A receiver that is deleted must not stay registered.
    if (editing) {
        if (InputFacility* input = ui::Input()) input->RemoveTextReceiver(&edited);
    }
}

SharedString TextEditItem::HandlerText() const { return handler ? handler->value.AsString() : SharedString(); }

// The copy and its caret are ready before the receiver is registered, so typing starts at the end
// of the text: "Pilot" opens with the caret at 5.
void TextEditItem::Activate(int) {
    InputFacility* input = ui::Input();
    editing = !editing;
    if (editing) {
        // A copy: typing changes the receiver's block in place, the committed text stays.
        edited.text = SharedString(HandlerText().View());
        edited.caret = static_cast<uint32_t>(edited.text.Length());
        if (input) input->AddTextReceiver(&edited);
    } else {
        if (handler) handler->SetValue(ItemValue(SharedString(edited.text.View())));
        if (input) input->RemoveTextReceiver(&edited);
    }
    Engine* engine = ui::TheEngine();
    // The cast gives null without an engine, without a current state or when that state is no menu
    // screen; the switches are then left alone.
    if (auto* screen = dynamic_cast<MenuScreen*>(engine ? engine->current : nullptr)) {
        screen->EnableKeyboard(!editing);
        screen->EnableMouse(!editing);
        screen->EnableMotionSound(!editing);
    }
}

// The text must not be empty, which both loops in HandleInput check first. One byte goes, and a
// caret beyond the new end is pulled back to it.
void TextEditItem::DropLastCharacter() {
    std::string_view text = edited.text.View();
    text.remove_suffix(1);
    edited.text.SetText(text);
    if (edited.caret > text.size()) edited.caret = static_cast<uint32_t>(text.size());
}

// Trimming comes before the key test, so a text committed from here fits both limits, one measured
// in the text font and one in the label font.
void TextEditItem::HandleInput(const Point& cursor) {
    if (!editing) {
        RectWidget::HandleInput(cursor);
        return;
    }
    while (!edited.text.IsEmpty() && ui::TextWidth(textFont, edited.text) > textWidthLimit) DropLastCharacter();
    while (!edited.text.IsEmpty() && ui::TextWidth(font, edited.text) > labelWidthLimit) DropLastCharacter();
    // Escape commits too.
    if (ui::KeyPressed(55) || ui::KeyPressed(48) || ui::KeyPressed(89)) Activate(ActivateKeyboard);
}

void TextEditItem::Update() {
    MenuItem::Update();
    Engine* engine = ui::TheEngine();
    const float time = engine && engine->current ? engine->current->timeInState : 0.0f;
    // Draw shows the caret while this is positive, so it turns on or off about every 0.314 of
    // timeInState.
    caretBlink = std::sin(10.0f * time);
}

bool TextEditItem::HitTest(const Point& p) {
    if (RectWidget::HitTest(p)) return true;
    const int32_t x = widgetRect.left + textOffset.x;
    const int32_t y = widgetRect.top + textOffset.y;
    const Rect r{x, y, x + ui::TextWidth(textFont, HandlerText()), y + ui::LineHeight(font)};
    return TextRectHit(r, p);
}

void TextEditItem::Draw(float alpha) {
    SpriteRenderer* sprites = ui::Sprites();
    if (!sprites) return;
    uint8_t c[4];
    if (editing) {
        // Not pulsing and never dimmed while the player types.
        c[0] = static_cast<uint8_t>(colour.a * ui::AlphaByte(alpha) / 255);
        c[1] = colour.r;
        c[2] = colour.g;
        c[3] = colour.b;
    } else {
        LabelColour(alpha, c);
    }
    const Point p = LabelPosition();
    const float labelAt[2] = {static_cast<float>(p.x), static_cast<float>(p.y)};
    sprites->DrawText(label, labelAt, 9, c, font, true);

    // Each channel is the label's scaled by the text's, alpha first: 200 with 128 gives 200 * 128
    // / 255 = 100. The products are computed as int and cannot overflow the byte before the
    // division.
    const uint8_t t[4] = {static_cast<uint8_t>(c[0] * textColour.a / 255), static_cast<uint8_t>(c[1] * textColour.r / 255),
                          static_cast<uint8_t>(c[2] * textColour.g / 255), static_cast<uint8_t>(c[3] * textColour.b / 255)};
    const float textAt[2] = {static_cast<float>(widgetRect.left + textOffset.x),
                             static_cast<float>(widgetRect.top + textOffset.y)};
    if (!editing) {
        sprites->DrawText(HandlerText(), textAt, 9, t, textFont, true);
        return;
    }
    sprites->DrawText(edited.text, textAt, 9, t, textFont, true);
    if (caretBlink > 0.0f) {
        const float caretAt[2] = {textAt[0] + static_cast<float>(ui::TextWidth(textFont, edited.text)), textAt[1]};
        sprites->DrawText("_", caretAt, 9, t, textFont, true);
    }
}

}  // namespace zk
