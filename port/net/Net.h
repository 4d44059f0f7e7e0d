#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Client-server sessions over ENet: a service thread per side services the ENet host and calls
// back; what the other threads ask for goes through an outbox to that thread, except that a send
// goes out at once from the caller while the host is idle.
namespace port::net {

// The game's session port value does not fit 16 bits; its low 16 bits are the UDP port.
constexpr uint16_t kGamePort = 44003;
constexpr uint16_t PortFromSessionValue(uint32_t value) { return static_cast<uint16_t>(value & 0xFFFFu); }

// A connected peer that answers nothing for this long is given up on both sides (ENet's own
// default lets one go after 5 s): a hiccup of ten seconds in a match is ridden out, while a host
// or member that has gone for good is noticed within a quarter of a minute.
constexpr uint32_t kPeerTimeoutMs = 15000;

// Identifies the application: hosts answer searches and accept connections of the same one.
using AppGuid = std::array<uint8_t, 16>;

// A session-level player id, given by the server's port layer (never reused in one session).
using PlayerId = uint32_t;
constexpr PlayerId kAllPlayers = 0xFFFFFFFFu;

// An IPv4 address and UDP port; host in network byte order as ENet keeps it.
struct Address {
    uint32_t host = 0;
    uint16_t port = 0;

    bool operator==(const Address&) const = default;
    // "x-zknet:/hostname=127.0.0.1;port=44003"
    std::string ToText() const;
    std::string HostText() const;
};

// Resolves a host name (an empty name means this machine, 127.0.0.1). False when it cannot.
bool ResolveAddress(const std::string& hostName, uint16_t port, Address& out);

// What a host search learns of a session, and what a server describes itself with.
struct SessionInfo {
    std::string name;
    uint32_t maxPlayers = 0;      // the server's own player included; 0 means no limit
    uint32_t currentPlayers = 0;  // the server's own player included
};

// A name and opaque data: the client information of a player and the server information.
struct PlayerInfo {
    std::string name;
    std::vector<uint8_t> data;
};

// One answer to a host search.
struct HostReply {
    Address sender;
    SessionInfo session;
    std::vector<uint8_t> responseData;
    uint32_t latencyMs = 0;
};

struct SendOptions {
    bool guaranteed = false;
    bool highPriority = false;
    bool sync = false;        // flushed at once; never waited for
    uint32_t timeoutMs = 0;   // a message not handed to the network within this is dropped; 0 = none
};

// Log sink for the port layer (the engine forwards it to its log). Level 1 errors, 2 warnings,
// 3 information. Without a sink lines go to stderr.
using LogFunction = void (*)(int level, const char* line);
void SetLogFunction(LogFunction fn);
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace port::net
