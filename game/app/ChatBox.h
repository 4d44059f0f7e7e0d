#pragma once

#include "engine/net/ChatClient.h"
#include "engine/net/ChatServer.h"
#include "engine/platform/InputFacility.h"
#include "engine/ui/MenuItem.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace zk {

class NetClient;
class NetServer;

namespace app {

// The lobby's chat: a 390 x 130 area with the history above an input line. The box carries both
// chat handlers; the lobby registers the server part on the host and the client part everywhere.
class ChatBox : public MenuItem, public ChatListener {
public:
    static constexpr int32_t AreaWidth = 390;
    static constexpr int32_t AreaHeight = 130;
    static constexpr size_t MaxHistory = 200;
    // Peers are outside input: longer names or texts are not relayed, longer lines not kept.
    static constexpr size_t MaxPeerText = 255;
    static constexpr size_t MaxLine = 1 + MaxPeerText + 2 + MaxPeerText;  // " name: text"

    // The server part: relays only names and texts of at most MaxPeerText bytes.
    class Relay : public ChatServer {
    public:
        void HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) override;
    };

    // itemFont null = the menu default font.
    ChatBox(const SharedString& label, Font* itemFont, Font* chatFont);
    ~ChatBox() override;

    bool HitTest(const Point& p) override;
    void HandleInput(const Point& cursor) override;
    void Update() override;
    void Draw(float alpha) override;
    void Activate(int source) override;
    void OnChatLine(const SharedString& line) override;

    void RegisterServer(NetServer& server);
    void RegisterClient(NetClient& client);
    void ClearHistory() { history.clear(); }
    bool IsTyping() const { return (boxFlags & Typing) != 0; }

    static constexpr uint32_t Typing = 1u << 0;

    Relay relay;
    ChatClient chat;
    TextReceiver input;
    float blink = 0.0f;
    Font* chatFont = nullptr;
    std::deque<SharedString> history;  // newest first
    Rect area{0, 0, AreaWidth, AreaHeight};  // from the item position
    uint32_t boxFlags = 0;
};

}  // namespace app
}  // namespace zk
