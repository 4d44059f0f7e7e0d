#pragma once

#include <cstdint>

namespace zk {

class NetServer;

// Receives the messages of one type byte on the server, on the main thread during
// NetServer::Update. playerIndex is the sender's index in the server's player table, -1 when
// the sender is not (or no longer) in it.
class ServerMessageHandler {
public:
    ServerMessageHandler() = default;
    virtual ~ServerMessageHandler() = default;
    ServerMessageHandler(const ServerMessageHandler&) = delete;
    ServerMessageHandler& operator=(const ServerMessageHandler&) = delete;

    virtual void HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) = 0;

    uint8_t type = 0;
    NetServer* server = nullptr;
};

}  // namespace zk
