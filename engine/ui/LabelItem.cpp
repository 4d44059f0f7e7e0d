/*
 * Clears the enabled flag, so SetFocus refuses the label; FlagBright keeps its full colour.
 */
#include "engine/ui/LabelItem.h"

namespace zk {

LabelItem::LabelItem(const SharedString& labelText, bool greyed, Font* itemFont) : MenuItem(labelText, itemFont) {
    flags &= ~FlagEnabled;
    if (!greyed) flags |= FlagBright;
}

}  // namespace zk
