#pragma once

#include "engine/ui/MenuItem.h"

namespace zk {

class ItemHandler;
class MLP;

// Opens its target screen on top of the current one; tells its handler 0 before and 1 after.
class LinkItem : public MenuItem {
public:
    LinkItem(const SharedString& label, MLP* target, ItemHandler* handler, Font* font);
    void Activate(int source) override;

    MLP* target = nullptr;
    ItemHandler* handler = nullptr;
};

}  // namespace zk
