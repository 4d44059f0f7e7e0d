// Feeds arbitrary bytes to the readers of a peer's lobby bytes: a search answer or the host's
// server data (lobby record, status, joinability) and a member's player data. Each must accept or
// reject them cleanly; what is accepted must write back to the bytes that were read (its last
// bytes are padding, written as zeros) and read back to the same values. The input is also laid
// over a good record and good player data, so the range checks are reached at once.
#include "game/app/LobbyRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using zk::app::LobbyPlayerData;
using zk::app::LobbyRecord;
using zk::app::LobbyState;

// The bytes that carry a value: all but the record's last byte and the player data's last three.
constexpr size_t RecordValueBytes = 15;
constexpr size_t PlayerValueBytes = 5;

void Require(bool condition) {
    if (!condition) std::abort();
}

bool SameUpTo(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t count) {
    return a.size() >= count && b.size() >= count && std::equal(a.begin(), a.begin() + count, b.begin());
}

void CheckRecord(std::span<const uint8_t> bytes) {
    LobbyRecord record;
    const bool taken = zk::app::ParseLobbyRecord(bytes, &record);
    const int32_t status = zk::app::SessionStatus(bytes);
    const bool joinable = zk::app::IsJoinable(bytes);
    if (!taken) {
        Require(status == 7 && !joinable);
        return;
    }
    Require(bytes.size() == LobbyRecord::Size);
    Require(record.kind == LobbyRecord::LobbyKind && record.gameMode >= 0 &&
            record.gameMode < LobbyRecord::GameModes && record.mapKind >= 0 && record.mapKind < LobbyRecord::MapKinds &&
            record.timeLimit <= LobbyRecord::MaxTimeLimit && record.killLimit <= LobbyRecord::MaxKillLimit);
    const std::vector<uint8_t> written = record.Bytes();
    Require(written.size() == LobbyRecord::Size);
    Require(SameUpTo(written, bytes, RecordValueBytes));
    Require(written[RecordValueBytes] == 0);
    LobbyRecord again;
    Require(zk::app::ParseLobbyRecord(written, &again) && again.Bytes() == written);

    switch (record.state) {
        case LobbyState::Open: Require(status == record.gameMode && joinable); break;
        case LobbyState::HostReady: Require(status == 4 && !joinable); break;
        case LobbyState::Started: Require(status == 5 && !joinable); break;
        case LobbyState::Closed: Require(status == 6 && !joinable); break;
    }
}

void CheckPlayerData(std::span<const uint8_t> bytes) {
    LobbyPlayerData data;
    if (!zk::app::ParseLobbyPlayerData(bytes, &data)) return;
    Require(bytes.size() == LobbyPlayerData::Size);
    Require(data.profile < LobbyPlayerData::Profiles && data.ready <= 1);
    const std::vector<uint8_t> written = data.Bytes();
    Require(written.size() == LobbyPlayerData::Size);
    Require(SameUpTo(written, bytes, PlayerValueBytes));
    Require(std::all_of(written.begin() + PlayerValueBytes, written.end(), [](uint8_t b) { return b == 0; }));
    LobbyPlayerData again;
    Require(zk::app::ParseLobbyPlayerData(written, &again) && again.Bytes() == written);
}

// The input over the first bytes of a good one, cut to its size.
std::vector<uint8_t> Over(std::vector<uint8_t> good, std::span<const uint8_t> input) {
    std::copy_n(input.begin(), std::min(input.size(), good.size()), good.begin());
    return good;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    CheckRecord(input);
    CheckPlayerData(input);

    LobbyRecord good;
    good.kind = LobbyRecord::LobbyKind;
    // The first byte picks the field the rest changes, so every range check is met alone.
    if (!input.empty()) {
        std::vector<uint8_t> record = good.Bytes();
        const size_t at = input[0] % LobbyRecord::Size;
        for (size_t i = 1; i < input.size() && at + i - 1 < record.size(); ++i) record[at + i - 1] = input[i];
        CheckRecord(record);
    }
    CheckRecord(Over(good.Bytes(), input));
    CheckPlayerData(Over(LobbyPlayerData{}.Bytes(), input));
    return 0;
}
