/*
 * Lets the player step through a list of texts whose chosen index lives in the handler, not in the
 * item. Each step reads the index through Selected(), works out the neighbour and sends it back
 * through Report, which also clicks. Drawing and hit testing read the same index, so an item
 * without a handler shows no value.
 */
#include "engine/ui/ListItem.h"

#include "engine/base/SpriteRenderer.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

namespace zk {

ListItem::ListItem(const SharedString& labelText, const std::vector<SharedString>& listValues, ItemHandler* itemHandler,
                   Font* itemFont)
    : MenuItem(labelText, itemFont), values(listValues), handler(itemHandler) {
    if (handler) {
        // Bound before SetValue, so an OnChange called from here can already reach this list.
        handler->item = this;
        handler->SetValue(handler->value);
    }
}

int32_t ListItem::Selected() const {
    if (!handler) return -1;
    const int32_t index = handler->value.AsInt();
    return index >= 0 && index < static_cast<int32_t>(values.size()) ? index : -1;
}

void ListItem::Report(int32_t index) {
    if (handler) handler->SetValue(ItemValue(index));
    ui::PlayOnce(Menus().clickSound);
}

void ListItem::SelectNext() {
    const int32_t count = static_cast<int32_t>(values.size());
    if (count == 0) return;
    // The remainder wraps the end: with 3 values, index 2 gives 3 % 3 = 0. When no value is shown,
    // Selected() is -1 and the first value comes next.
    Report((Selected() + 1) % count);
}

void ListItem::SelectPrevious() {
    const int32_t count = static_cast<int32_t>(values.size());
    if (count == 0) return;
    const int32_t index = Selected() - 1;
    // Index 0 gives -1 and no shown value gives -2; both go to the last value.
    Report(index < 0 ? count - 1 : index);
}

void ListItem::Activate(int source) {
    if (source == ActivateKeyboard || source == ActivateMouseLeft) {
        SelectNext();
    } else if (source == ActivateMouseRight) {
        SelectPrevious();
    } else if (handler) {
        handler->OnActivate();
    }
}

void ListItem::HandleInput(const Point& cursor) {
    if (!arrowKeys) return;
    RectWidget::HandleInput(cursor);
    if (ui::KeyRepeat(72, repeatDelay, repeatRate)) SelectPrevious();
    if (ui::KeyRepeat(73, repeatDelay, repeatRate)) SelectNext();
}

// The index must lie inside values, so callers check Selected() first. Unlike the label, the value
// does not shift with the focus, here or in Draw.
Rect ListItem::ValueRect(int32_t index) const {
    const int32_t x = widgetRect.left + valueOffset.x;
    const int32_t y = widgetRect.top + valueOffset.y;
    return Rect{x, y, x + ui::TextWidth(font, values[static_cast<size_t>(index)]), y + ui::LineHeight(font)};
}

bool ListItem::HitTest(const Point& p) {
    if (RectWidget::HitTest(p)) return true;
    const int32_t index = Selected();
    return index >= 0 && TextRectHit(ValueRect(index), p);
}

void ListItem::Draw(float alpha) {
    MenuItem::Draw(alpha);
    const int32_t index = Selected();
    SpriteRenderer* sprites = ui::Sprites();
    if (index < 0 || !sprites) return;
    const bool dimmed = !(flags & (FlagEnabled | FlagBright));
    // Alpha comes first, then red, green and blue. The value pulses with the label because both
    // use highlight.
    const uint8_t colour[4] = {ui::AlphaByte(alpha * highlight), static_cast<uint8_t>(dimmed ? 127 : 255),
                               static_cast<uint8_t>(dimmed ? 127 : 255), static_cast<uint8_t>(dimmed ? 152 : 255)};
    const float position[2] = {static_cast<float>(widgetRect.left + valueOffset.x),
                               static_cast<float>(widgetRect.top + valueOffset.y)};
    sprites->DrawText(values[static_cast<size_t>(index)], position, 9, colour, font, true);
}

}  // namespace zk
