#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "port/net/Net.h"

namespace zk {

// The game's session identity, the same on every machine.
inline constexpr port::net::AppGuid kNetApplicationGuid = {0xBA, 0xBE, 0xCA, 0xFE, 0xDE, 0xAD, 0xBA, 0xBE,
                                                           0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// Routes the network layer's own log lines into the Debugger (idempotent).
void ConnectNetLog();

// Little-endian helpers for the records of the network messages.
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace zk
