#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "port/net/Net.h"

// The port layer's own datagrams and control messages. Every parser checks each length against
// the bytes really there and answers nothing for a message that does not hold what it declares.
namespace port::net::wire {

// ENet channels: control (welcome, client and server information), then application messages.
constexpr uint8_t kControlChannel = 0;
constexpr uint8_t kReliableChannel = 1;
constexpr uint8_t kUnreliableChannel = 2;
constexpr uint8_t kChannelCount = 3;

// Control message kinds (first byte on the control channel).
constexpr uint8_t kWelcome = 1;
constexpr uint8_t kClientInfo = 2;
constexpr uint8_t kServerInfo = 3;

constexpr size_t kMaxNameLength = 256;
constexpr size_t kMaxInfoData = 64 * 1024;
constexpr size_t kMaxWelcomeData = 1024;
constexpr size_t kMaxReplySize = 1200;  // one unfragmented datagram
constexpr size_t kQuerySize = 4 + 16 + 4;

// Host search: a query names the application and carries a token that the reply echoes, so the
// searcher can time the round trip.
struct Query {
    AppGuid guid{};
    uint32_t token = 0;
};
struct Reply {
    AppGuid guid{};
    uint32_t token = 0;
    SessionInfo session;
    std::vector<uint8_t> responseData;
};

bool IsQuery(std::span<const uint8_t> datagram);  // starts with the query magic
bool IsReply(std::span<const uint8_t> datagram);  // starts with the reply magic
std::vector<uint8_t> EncodeQuery(const Query& q);
std::optional<Query> DecodeQuery(std::span<const uint8_t> datagram);
// Empty when the reply would not fit one datagram.
std::vector<uint8_t> EncodeReply(const Reply& r);
std::optional<Reply> DecodeReply(std::span<const uint8_t> datagram);

// Control messages.
std::vector<uint8_t> EncodeWelcome(std::span<const uint8_t> replyData);
std::optional<std::vector<uint8_t>> DecodeWelcome(std::span<const uint8_t> message);
// kind is kClientInfo or kServerInfo. Empty when the name or data is over its limit.
std::vector<uint8_t> EncodeInfo(uint8_t kind, const PlayerInfo& info);
std::optional<PlayerInfo> DecodeInfo(uint8_t kind, std::span<const uint8_t> message);

// A light check that a datagram could be ENet protocol traffic for a host with peerCount peers;
// anything else is noise to be logged and dropped before ENet sees it.
bool LooksLikeEnet(std::span<const uint8_t> datagram, size_t peerCount);

// The 32-bit value a client sends with its connect request: a digest of the application guid.
uint32_t ConnectToken(const AppGuid& guid);

}  // namespace port::net::wire
