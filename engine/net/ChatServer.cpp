/*
 * Turns a chat payload into a line with the sender's name in front and broadcasts it, cutting the
 * text at its first zero byte.
 */
#include "engine/net/ChatServer.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/SharedString.h"
#include "engine/net/NetServer.h"

namespace zk {

void ChatServer::HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) {
    // The index is -1 when the sender left before its message was dispatched.
    if (!server || playerIndex < 0) return;
    SharedString name;
    {
        MutexLock lock(server->mutex);
        if (static_cast<size_t>(playerIndex) >= server->players.size()) return;
        name = server->players[static_cast<size_t>(playerIndex)].name;
    }
    const void* nul = size ? std::memchr(payload, 0, size) : nullptr;
    const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - payload) : size;
    // The payload may have no terminator, which %s needs.
    const std::string text(reinterpret_cast<const char*>(payload), length);
    SharedString line;
    SharedString::Format(line, " %s: %s", name.CStr(), text.c_str());
    // The leading blank becomes the type byte.
    std::vector<uint8_t> message(line.View().begin(), line.View().end());
    // "hi" from Ann is formatted as " Ann: hi", 8 bytes, and leaves as 0 followed by "Ann: hi".
    message[0] = 0;
    server->Send(message.data(), static_cast<uint32_t>(message.size()), -1, 0.0f, false, false, false);
}

}  // namespace zk
