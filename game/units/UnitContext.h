#pragma once

#include <cstdint>

namespace zk::units {

// What a unit reads of the game around it: the mission runner and the game application, reached
// through the interfaces the world declares and the program installs.

// The map kind of the running mission (MapLand without a mission runner).
int32_t CurrentMapKind();
// Whether the in-game screen has a network client.
bool IsNetworkGame();
// The running mission's clock; 0 before a mission is loaded.
float MissionTime();
// The local player's camera switches to a view mode.
void SetPlayerViewMode(int32_t mode);
// The debug switch the player's key handling toggles: while set, deaths and crashes spawn no
// wreck effects.
uint8_t& DebugSwitch();

} // namespace zk::units
