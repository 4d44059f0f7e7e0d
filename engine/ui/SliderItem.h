#pragma once

#include "engine/ui/MenuItem.h"

namespace zk {

class ItemHandler;
class Sprite;

// Sets a value from 0 to 1 (the volume settings) with Left/Right or the mouse; the shared
// slider sound follows the value in pitch and pan and fades out 0.1 s after the last change.
class SliderItem : public MenuItem {
public:
    // The menu default font. Reports the handler's present value back to it once.
    SliderItem(const SharedString& label, ItemHandler* handler);

    bool HitTest(const Point& p) override;
    bool SetFocus(bool on) override;
    void HandleInput(const Point& cursor) override;
    void Update() override;
    void Draw(float alpha) override;
    void Activate(int) override {}

    float Value() const;
    // The bar's top-left corner: the item position plus the bar offset.
    Point BarPosition() const;

    ItemHandler* handler = nullptr;
    Sprite* bar = nullptr;
    SharedString lowLabel;
    SharedString highLabel;
    Font* labelFont = nullptr;  // no range labels while null
    Point barOffset{250, 0};

private:
    void Report(float v);
    static void StartSound();
};

}  // namespace zk
