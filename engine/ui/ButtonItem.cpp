/*
 * Hands a menu entry's activation to an optional action; without one, activating it does nothing.
 */
#include "engine/ui/ButtonItem.h"

#include "engine/ui/ItemHandler.h"

namespace zk {

ButtonItem::ButtonItem(const SharedString& labelText, ButtonAction* buttonAction, Font* itemFont)
    : MenuItem(labelText, itemFont), action(buttonAction) {
    if (action) action->item = this;
}

void ButtonItem::Activate(int) {
    if (action) action->Execute();
}

}  // namespace zk
