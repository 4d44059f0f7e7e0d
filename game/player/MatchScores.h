#pragma once

// A network match's scores: its rows, their order, and the multiplayer highscore list that shows
// them at the match's end.

#include "game/app/GameApp.h"

#include "engine/core/SharedString.h"
#include "engine/net/ServerInfoRecord.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zk {
class NetClient;
}

namespace zk::units {
struct MatchRoster;
}

namespace zk::player {

// One row of the multiplayer highscore list at a match end.
struct MatchRow {
    int32_t kills = 0;
    int32_t deaths = 0;
    SharedString name;
    SharedString fighter;  // "F16", "TORNADO", "F14", or "?" for a profile the data does not give
};

// Sorts the rows by kills minus deaths, largest first, with passes of adjacent swaps (a pair
// swaps only when the second is strictly greater); the highlighted index follows its row.
void SortMatchRows(std::vector<MatchRow>& rows, int32_t* highlighted);

// The fighter-type name of a lobby member's player data: its first four bytes are the profile
// index; "?" when they are not there or the index is outside 0..2.
SharedString FighterNameOfPlayerData(const std::vector<uint8_t>& data);

// The match's score rows in aircraft order, up to the table's eight: each row's scores with the
// name and fighter type its pilot had at the match set-up, so that when a pilot leaves the
// session (and its table closes up) every row keeps its own pilot, the one who left included.
// Without a set-up match (no roster, or an empty one) the rows follow the session's table.
// *own, when given, becomes the row of the member with the session id localId (by the roster),
// else localIndex.
std::vector<MatchRow> MatchScoreRows(const units::MatchRoster* roster, const std::vector<NetPlayerRecord>& table,
                                     const std::array<GameApp::Score, GameApp::ScoreSlots>& scores, uint32_t localId,
                                     int32_t localIndex, int32_t* own = nullptr);

// The same for the running match: the in-game screen's roster and the client's table.
std::vector<MatchRow> RunningMatchRows(const GameApp& app, NetClient& client, int32_t* own = nullptr);

// Fills the menu system's multiplayer highscore screen with the rows (in their order) and the
// highlighted row, fades it in, switches to it and brings the menus' state back. Nothing without
// a menu system.
void ShowMatchEnd(const std::vector<MatchRow>& rows, int32_t highlighted);

}  // namespace zk::player
