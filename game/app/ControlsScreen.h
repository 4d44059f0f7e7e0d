#pragma once

#include "engine/core/MLP.h"
#include "engine/core/SharedString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class MenuItem;
}

namespace zk::app {

// The control scheme's three pages (mouse, keyboard, joystick), each a full-screen picture with
// its items; tabs switch pages, the strip under them makes the shown page's scheme active.
class ControlsScreen final : public MLP {
public:
    static constexpr int PageCount = 3;

    ControlsScreen(const SharedString& title, const SharedString& backgroundName);
    ~ControlsScreen() override;

    // The screen takes ownership.
    void AddItem(int32_t page, MenuItem* item);
    const std::vector<std::unique_ptr<MenuItem>>& Page(int32_t page) const { return pages[static_cast<size_t>(page)]; }

    int32_t currentPage = 0;
    std::array<std::vector<std::unique_ptr<MenuItem>>, PageCount> pages;
};

}  // namespace zk::app
