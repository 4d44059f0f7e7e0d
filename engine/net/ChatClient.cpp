/*
 * Sends typed text as a zero type byte plus up to 1023 characters, and cuts each received payload
 * at its first zero byte before passing it to the listeners in the order they were added.
 */
#include "engine/net/ChatClient.h"

#include <algorithm>
#include <cstring>

#include "engine/net/NetClient.h"

namespace zk {

ChatClient::ChatClient() : sendBuffer(new uint8_t[kMaxText + 1]()) { type = 0; }

void ChatClient::AddListener(ChatListener* listener) { listeners.push_back(listener); }

void ChatClient::Send(const SharedString& text) {
    if (!client) return;
    const uint32_t length = std::min(static_cast<uint32_t>(text.Length()), kMaxText);
    sendBuffer[0] = 0;
    // No terminator is sent: the receiver takes the end from the message size.
    std::memcpy(sendBuffer.get() + 1, text.CStr(), length);
    client->Send(sendBuffer.get(), length + 1, 0.0f, false, false, false);
}

void ChatClient::HandleMessage(const uint8_t* payload, uint32_t size) {
    const void* nul = size ? std::memchr(payload, 0, size) : nullptr;
    const uint32_t length = nul ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - payload) : size;
    const SharedString line(reinterpret_cast<const char*>(payload), static_cast<int32_t>(length));
    for (ChatListener* l : listeners) l->OnChatLine(line);
}

}  // namespace zk
