#pragma once

#include "engine/ui/MenuItem.h"

namespace zk {

class ItemHandler;

// Goes back one screen; tells its handler 0 before and 1 after.
class BackItem : public MenuItem {
public:
    // The menu default font. The first back item creates the shared "Back.WAV".
    BackItem(const SharedString& label, ItemHandler* handler);
    void Activate(int source) override;

    ItemHandler* handler = nullptr;
};

}  // namespace zk
