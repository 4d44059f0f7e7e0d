#pragma once

#include "engine/core/SharedString.h"

#include <functional>

namespace zk::mission {

// What the runner asks of the player, who the game application sets up.
struct MissionHooks {
    // The request name of the fighter type the player chose; unset or empty: "F16".
    std::function<SharedString()> playerFighterType;
    // Ends the level on the end-of-level screen as passed or failed (the in-game screen's own
    // sequence); unset: nothing happens.
    std::function<void(bool passed)> endLevel;
};

// Replaces what is installed (the application once; tests around each case).
void InstallMissionHooks(MissionHooks hooks);
const MissionHooks& InstalledMissionHooks();

} // namespace zk::mission
