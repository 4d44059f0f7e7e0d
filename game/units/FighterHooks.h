#pragma once

#include "engine/core/Vector3.h"

#include <cstdint>
#include <functional>

namespace zk::units {

// What a fighter asks of the mission and the player's camera, which are built elsewhere. Each
// hook is optional; an empty one gives the answer written beside it.
struct FighterHooks {
    // The running mission's clock (0 without one).
    std::function<float()> missionTime;
    // The running mission's player start, relative to its zone origin; false without a mission.
    std::function<bool(Vector3* start)> playerStart;
    // The local player's camera switches to a view mode (nothing without one).
    std::function<void(int32_t mode)> setCameraMode;
};

FighterHooks& Hooks();
// Installs the hooks (tests around each case).
void InstallFighterHooks(FighterHooks hooks);

// The map kind of the running mission (MapLand without a mission runner).
int32_t CurrentMapKind();
// Whether the in-game screen has a network client.
bool IsNetworkGame();
float MissionTime();
// The debug switch the player's key handling toggles: while set, deaths and crashes spawn no
// wreck effects.
uint8_t& DebugSwitch();

} // namespace zk::units
