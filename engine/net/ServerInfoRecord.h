#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/SharedString.h"

namespace zk {

// One player of the server information, as every client reads it.
struct NetPlayerRecord {
    uint32_t id = 0;
    SharedString name;
    std::vector<uint8_t> data;
};

// The server information record (all integers little-endian uint32):
//   0, S, S bytes of the server's own data, N, then N entries of
//   0, id, L, L name bytes, D, D data bytes.
namespace ServerInfoRecord {

// No published table holds more players than a session can.
constexpr uint32_t kMaxPlayers = 64;
constexpr uint32_t kEntryHeaderSize = 16;

struct Entry {
    uint32_t id = 0;
    std::span<const uint8_t> name;
    std::span<const uint8_t> data;
};
std::vector<uint8_t> Build(std::span<const uint8_t> serverData, std::span<const Entry> players);

// Reads a whole record; false (outputs untouched) when any length or count does not match the
// bytes there. A name stops at a NUL byte within its L bytes.
bool Parse(std::span<const uint8_t> record, std::vector<uint8_t>& serverData, std::vector<NetPlayerRecord>& players);

}  // namespace ServerInfoRecord
}  // namespace zk
