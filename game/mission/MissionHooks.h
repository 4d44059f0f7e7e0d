#pragma once

#include "engine/core/SharedString.h"

#include <functional>

namespace zk::mission {

// What the runner asks of the player, who the game application sets up.
struct MissionHooks {
    // The request name of the fighter type the player chose; unset or empty: "F16".
    std::function<SharedString()> playerFighterType;
};

// Replaces what is installed (the application once; tests around each case).
void InstallMissionHooks(MissionHooks hooks);
const MissionHooks& InstalledMissionHooks();

} // namespace zk::mission
