#pragma once

#include "engine/ui/MenuScreen.h"

namespace zk::app {

// The network game's session list, "MPSelect": its rows, host button and address are laid out by
// the menu system; finding, hosting and joining come with network play.
class MPSelectScreen final : public MenuScreen {
public:
    MPSelectScreen();
};

// The lobby, "MPStart": player rows, session name, mode, map and limits, start and leave.
class MPStartScreen final : public MenuScreen {
public:
    MPStartScreen();
};

}  // namespace zk::app
