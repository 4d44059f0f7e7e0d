#pragma once

#include <cstdint>

namespace zk {

class NetClient;

// Receives the messages of one type byte on a client, on the main thread during
// NetClient::Update. A derived class sets `type`; registering sets `client`.
class ClientMessageHandler {
public:
    ClientMessageHandler() = default;
    virtual ~ClientMessageHandler() = default;
    ClientMessageHandler(const ClientMessageHandler&) = delete;
    ClientMessageHandler& operator=(const ClientMessageHandler&) = delete;

    // The bytes after the type byte.
    virtual void HandleMessage(const uint8_t* payload, uint32_t size) = 0;

    uint8_t type = 0;
    NetClient* client = nullptr;
};

}  // namespace zk
