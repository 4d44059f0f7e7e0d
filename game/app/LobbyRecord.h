#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zk::app {

// The lobby's state, the last byte of the host's record that means something.
enum class LobbyState : uint8_t { Open = 0, HostReady = 1, Started = 2, Closed = 3 };

// The host's 16-byte record: published as the server data, answered to every search.
// Little-endian: kind u32, game mode i32, map kind i32, time limit u8, kill limit u8, state u8, 0.
struct LobbyRecord {
    static constexpr uint32_t Size = 16;
    static constexpr uint32_t LobbyKind = 1;
    static constexpr uint8_t MaxTimeLimit = 30;
    static constexpr uint8_t MaxKillLimit = 50;
    static constexpr int32_t MapKinds = 3;
    static constexpr int32_t GameModes = 1;

    uint32_t kind = 0;
    int32_t gameMode = 0;
    int32_t mapKind = 0;
    uint8_t timeLimit = 0;
    uint8_t killLimit = 0;
    LobbyState state = LobbyState::Open;

    std::vector<uint8_t> Bytes() const;
};

// A host's record is taken only when it is exactly 16 bytes of a lobby (kind 1) whose every field
// is in its range; false leaves the output as it was.
bool ParseLobbyRecord(std::span<const uint8_t> bytes, LobbyRecord* out);

// The status code of a search answer (text 3000 + code): 4 host ready, 5 started, 6 closed, the
// game mode while open; 7 for anything that is not a valid lobby record.
int32_t SessionStatus(std::span<const uint8_t> responseData);
// Only an open lobby takes new players.
bool IsJoinable(std::span<const uint8_t> responseData);

// A member's 8 bytes: profile index u32 (0..2), ready u8 (0 or 1), three zero bytes.
struct LobbyPlayerData {
    static constexpr uint32_t Size = 8;
    static constexpr uint32_t Profiles = 3;
    // Each profile's fighter type, in profile order: what a member flies in a match.
    static constexpr const char* FighterNames[Profiles] = {"F16", "TORNADO", "F14"};

    uint32_t profile = 0;
    uint8_t ready = 0;

    std::vector<uint8_t> Bytes() const;
};

// Taken only at exactly 8 bytes with a profile of 0..2 and a ready byte of 0 or 1; a member whose
// data fails counts as one who sent none.
bool ParseLobbyPlayerData(std::span<const uint8_t> bytes, LobbyPlayerData* out);

}  // namespace zk::app
