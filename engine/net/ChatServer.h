#pragma once

#include "engine/net/ServerMessageHandler.h"

namespace zk {

// The host's side of the chat (type 0): prefixes the sender's player name and sends the line to
// every player, the sender included.
class ChatServer : public ServerMessageHandler {
public:
    ChatServer() { type = 0; }
    void HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) override;
};

}  // namespace zk
