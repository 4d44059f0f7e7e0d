#pragma once

#include "engine/ui/MenuItem.h"

#include <cstdint>

namespace zk {

class ItemHandler;

// Asks whether to quit in a darkened overlay; yes ends the engine's main loop. Values told to
// the handler: 0 the question opened, 1 the selected answer changed, 2 yes confirmed, 3 no
// confirmed (the question closes).
class ExitItem : public MenuItem {
public:
    static constexpr uint32_t OpenBit = 1u << 31;
    static constexpr uint32_t AnswerYes = 0;
    static constexpr uint32_t AnswerNo = 1;
    // How dark the menu behind the open question is.
    static constexpr float OpenDim = 0.75f;

    // The menu default font. The first exit item loads "Exit.ZKT" and "Exit.WAV".
    ExitItem(const SharedString& label, ItemHandler* handler);

    void HandleInput(const Point& cursor) override;
    void Update() override;
    void Draw(float alpha) override;
    // Opens the question with "no" selected.
    void Activate(int source) override;

    bool IsOpen() const { return (state & OpenBit) != 0; }
    uint32_t Selection() const { return state & ~OpenBit; }

    // The engine key of the first letter of a language text: A to Z (either case) are keys 0
    // to 25; anything else names no key (-1).
    static int AnswerKey(const SharedString& text);

    ItemHandler* handler = nullptr;
    float dim = 0.0f;
    uint32_t state = AnswerYes;

private:
    void Report(int32_t value);
    void Close();
    void ConfirmYes();
    void ConfirmNo();
    void Select(uint32_t answer);
};

}  // namespace zk
