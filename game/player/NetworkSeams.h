#pragma once

// The player's network side: its actions go to the other members through the fighter's
// senders, and a match's end shows the multiplayer highscore list.

#include "game/player/PlayerSeams.h"

#include <cstdint>
#include <vector>

namespace zk::player {

// Fills the menu system's multiplayer highscore screen with the rows (in their order) and the
// highlighted row, fades it in, switches to it and brings the menus' state back. Nothing without
// a menu system.
void ShowMatchEnd(const std::vector<MatchRow>& rows, int32_t highlighted);

// Makes the fighter's senders and ShowMatchEnd the player's network seams.
void InstallNetworkSeams();

}  // namespace zk::player
