#pragma once

#include "engine/platform/InputFacility.h"
#include "engine/ui/MenuItem.h"

#include <cstdint>

namespace zk {

class ItemHandler;

// Edits a text (a player name, a host name) with the keyboard. Activation toggles editing;
// the handler's value is the committed text, and a handler that holds no text reads as empty.
// While editing the item is the input facility's text receiver and its screen neither moves
// the focus nor shows the cursor.
class TextEditItem : public MenuItem {
public:
    // fonts null = the menu default font.
    TextEditItem(const SharedString& label, ItemHandler* handler, Font* labelFont, Font* textFont);
    ~TextEditItem() override;

    bool HitTest(const Point& p) override;
    void HandleInput(const Point& cursor) override;
    void Update() override;
    void Draw(float alpha) override;
    void Activate(int source) override;

    bool IsEditing() const { return editing; }
    // The committed text (empty when the handler holds none).
    SharedString HandlerText() const;

    Font* textFont = nullptr;
    TextReceiver edited;
    float caretBlink = 0.0f;
    ItemHandler* handler = nullptr;
    Color textColour{255, 255, 255, 255};
    Point textOffset{0, 0};
    uint16_t textWidthLimit = 65535;
    uint16_t labelWidthLimit = 65535;
    bool editing = false;

private:
    void DropLastCharacter();
};

}  // namespace zk
