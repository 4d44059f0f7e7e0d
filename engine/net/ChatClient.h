#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/SharedString.h"
#include "engine/net/ClientMessageHandler.h"

namespace zk {

class ChatListener {
public:
    virtual ~ChatListener() = default;
    virtual void OnChatLine(const SharedString& line) = 0;
};

// A player's side of the chat (type 0): sends typed text to the server and hands the lines the
// server relays to its listeners.
class ChatClient : public ClientMessageHandler {
public:
    static constexpr uint32_t kMaxText = 1023;

    ChatClient();
    void AddListener(ChatListener* listener);
    void Send(const SharedString& text);
    void HandleMessage(const uint8_t* payload, uint32_t size) override;

    std::unique_ptr<uint8_t[]> sendBuffer;
    std::vector<ChatListener*> listeners;
};

}  // namespace zk
