#pragma once

// What the player reaches of parts that are built elsewhere: the mission's photograph and area
// triggers, the multiplayer highscore screen, the fighter's network senders and the cockpit's
// drawing. Each is optional; an empty one does nothing. The program installs them once.

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zk::units {
class Fighter;
}

namespace zk::player {

class Player;

// One row of the multiplayer highscore list at a match end.
struct MatchRow {
    int32_t kills = 0;
    int32_t deaths = 0;
    SharedString name;
    SharedString fighter;  // "F16", "TORNADO", "F14", or "?" for a profile the data does not give
};

struct PlayerSeams {
    // PhotoTrigger::TakePhoto: the fighter's position and nose direction.
    std::function<void(const Vector3& position, const Vector3& forward)> takePhoto;
    // AreaTrigger::CheckPlayer: the sphere around the player's fighter.
    std::function<void(const Vector3& centre, float radius)> checkArea;
    // The multiplayer highscore screen filled with the sorted rows and the highlighted row, faded
    // in and switched to (the menus come back after it).
    std::function<void(const std::vector<MatchRow>& rows, int32_t highlighted)> showMatchEnd;
    // The end-of-level screen without an in-game screen to run it (passed or failed).
    std::function<void(bool passed)> endLevel;
    // The fighter's network senders.
    std::function<void(units::Fighter& fighter)> sendGunFire;
    std::function<void(units::Fighter& fighter, int32_t weapon)> sendFireWeapon;
    std::function<void(units::Fighter& fighter)> sendDropBomb;
    std::function<void(units::Fighter& fighter)> sendFlare;
    std::function<void(units::Fighter& fighter)> sendRespawn;
    // The cockpit display's drawing.
    std::function<void(Player& player)> drawHud;
};

PlayerSeams& Seams();

// Sorts the rows by kills minus deaths, largest first, with passes of adjacent swaps (a pair
// swaps only when the second is strictly greater); the highlighted index follows its row.
void SortMatchRows(std::vector<MatchRow>& rows, int32_t* highlighted);

// The fighter-type name of a lobby member's player data: its first four bytes are the profile
// index; "?" when they are not there or the index is outside 0..2.
SharedString FighterNameOfPlayerData(const std::vector<uint8_t>& data);

}  // namespace zk::player
