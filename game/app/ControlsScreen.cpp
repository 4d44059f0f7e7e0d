#include "game/app/ControlsScreen.h"

#include "engine/ui/MenuItem.h"

namespace zk::app {

ControlsScreen::ControlsScreen(const SharedString& title, const SharedString& backgroundName) {
    name = title;
    (void)backgroundName;
}

ControlsScreen::~ControlsScreen() = default;

void ControlsScreen::AddItem(int32_t page, MenuItem* item) {
    if (page < 0 || page >= PageCount) {
        delete item;
        return;
    }
    pages[static_cast<size_t>(page)].emplace_back(item);
}

}  // namespace zk::app
