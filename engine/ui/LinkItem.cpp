/*
 * Binds itself to an optional handler and, when activated from any source, pushes its target
 * screen on the engine.
 */
#include "engine/ui/LinkItem.h"

#include "engine/base/Engine.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

namespace zk {

LinkItem::LinkItem(const SharedString& labelText, MLP* linkTarget, ItemHandler* itemHandler, Font* itemFont)
    : MenuItem(labelText, itemFont), target(linkTarget), handler(itemHandler) {
    if (handler) handler->item = this;
}

void LinkItem::Activate(int) {
    if (target) {
        if (handler) handler->SetValue(ItemValue(0));
        ui::PlayOnce(Menus().clickSound);
        if (Engine* engine = ui::TheEngine()) engine->Push(target);
    }
    // Without a target the handler still gets this 1, but no 0, sound or push comes before it.
    if (handler) handler->SetValue(ItemValue(1));
}

}  // namespace zk
