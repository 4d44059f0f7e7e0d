#pragma once

#include "engine/ui/MenuItem.h"

namespace zk {

class ButtonAction;

// Runs its action on activation.
class ButtonItem : public MenuItem {
public:
    // Stores itself as the action's item.
    ButtonItem(const SharedString& label, ButtonAction* action, Font* font);
    void Activate(int source) override;

    ButtonAction* action = nullptr;
};

}  // namespace zk
