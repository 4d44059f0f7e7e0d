#pragma once

#include "engine/ui/MenuItem.h"

#include <vector>

namespace zk {

class ItemHandler;

// Cycles through a list of values; the handler's value is the index of the shown one. The
// index may come from the settings file: one outside the list means no value is shown.
class ListItem : public MenuItem {
public:
    // Reports the handler's present value back to it once, so it sees its start value.
    ListItem(const SharedString& label, const std::vector<SharedString>& values, ItemHandler* handler, Font* font);

    bool HitTest(const Point& p) override;
    void HandleInput(const Point& cursor) override;
    void Draw(float alpha) override;
    // 0 or 1 the next value, 2 the previous one, anything else the handler's OnActivate.
    void Activate(int source) override;

    // The shown value's index, or -1 when the handler's value names none.
    int32_t Selected() const;
    void SelectNext();
    void SelectPrevious();

    std::vector<SharedString> values;
    ItemHandler* handler = nullptr;
    Point valueOffset{250, 0};
    float repeatDelay = 0.25f;
    float repeatRate = 0.05f;
    bool arrowKeys = true;

private:
    void Report(int32_t index);
    Rect ValueRect(int32_t index) const;
};

}  // namespace zk
