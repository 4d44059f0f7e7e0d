/*
 * Turns lobby records and member data into fixed-size byte blocks and back. The writers check no
 * ranges; the parsers test the exact size first, fill a local value and copy it out only once its
 * fields have passed. The search-answer helpers go through the same parser, so malformed data
 * never reaches their state checks.
 */
#include "game/app/LobbyRecord.h"

namespace zk::app {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Checks no bounds: the caller must know that at + 3 lies inside the span. Bytes 2C 01 00 00 give
// 300.
uint32_t GetU32(std::span<const uint8_t> bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

}  // namespace

std::vector<uint8_t> LobbyRecord::Bytes() const {
    std::vector<uint8_t> out;
    out.reserve(Size);
    PutU32(out, kind);
    PutU32(out, static_cast<uint32_t>(gameMode));
    PutU32(out, static_cast<uint32_t>(mapKind));
    out.push_back(timeLimit);
    out.push_back(killLimit);
    out.push_back(static_cast<uint8_t>(state));
    // The fields take 15 bytes; this one fills up Size, and the parser ignores its value.
    out.push_back(0);
    return out;
}

bool ParseLobbyRecord(std::span<const uint8_t> bytes, LobbyRecord* out) {
    if (bytes.size() != LobbyRecord::Size) return false;
    LobbyRecord r;
    r.kind = GetU32(bytes, 0);
    r.gameMode = static_cast<int32_t>(GetU32(bytes, 4));
    r.mapKind = static_cast<int32_t>(GetU32(bytes, 8));
    r.timeLimit = bytes[12];
    r.killLimit = bytes[13];
    const uint8_t state = bytes[14];
    if (r.kind != LobbyRecord::LobbyKind || r.gameMode < 0 || r.gameMode >= LobbyRecord::GameModes ||
        r.mapKind < 0 || r.mapKind >= LobbyRecord::MapKinds || r.timeLimit > LobbyRecord::MaxTimeLimit ||
        r.killLimit > LobbyRecord::MaxKillLimit || state > static_cast<uint8_t>(LobbyState::Closed))
        return false;
    // Cast only after the range check, so the enum never holds an unnamed value such as 4.
    r.state = static_cast<LobbyState>(state);
    if (out) *out = r;
    return true;
}

int32_t SessionStatus(std::span<const uint8_t> responseData) {
    LobbyRecord r;
    if (!ParseLobbyRecord(responseData, &r)) return 7;
    switch (r.state) {
        case LobbyState::HostReady: return 4;
        case LobbyState::Started: return 5;
        case LobbyState::Closed: return 6;
        // The parser limits the mode to below GameModes, now just 0; with more than four modes it
        // would collide with codes 4 to 7.
        case LobbyState::Open: break;
    }
    return r.gameMode;
}

bool IsJoinable(std::span<const uint8_t> responseData) {
    LobbyRecord r;
    return ParseLobbyRecord(responseData, &r) && r.state == LobbyState::Open;
}

std::vector<uint8_t> LobbyPlayerData::Bytes() const {
    std::vector<uint8_t> out;
    out.reserve(Size);
    PutU32(out, profile);
    out.push_back(ready);
    out.insert(out.end(), 3, 0);
    return out;
}

bool ParseLobbyPlayerData(std::span<const uint8_t> bytes, LobbyPlayerData* out) {
    if (bytes.size() != LobbyPlayerData::Size) return false;
    LobbyPlayerData d;
    d.profile = GetU32(bytes, 0);
    d.ready = bytes[4];
    // The profile bound also keeps it a valid index into FighterNames. Bytes 5 to 7 are not
    // checked.
    if (d.profile >= LobbyPlayerData::Profiles || d.ready > 1) return false;
    if (out) *out = d;
    return true;
}

}  // namespace zk::app
