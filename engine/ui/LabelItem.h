#pragma once

#include "engine/ui/MenuItem.h"

namespace zk {

// A text that never takes the focus: drawn at full colour, or dimmed when greyed.
class LabelItem : public MenuItem {
public:
    LabelItem(const SharedString& label, bool greyed, Font* font);
    void Activate(int) override {}
};

}  // namespace zk
