#include "game/app/ChatBox.h"

#include "game/app/tests/AppTestSupport.h"

#include "engine/base/Engine.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/tests/NetTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zk {
namespace {

using apptest::AppRig;
using app::ChatBox;
using nettest::LogRecorder;
using nettest::PollUntil;

// Ports of this test binary only: 25420-25429.
constexpr uint32_t kPort = 25420;

class Keys final : public InputFacility {
public:
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    std::set<int> pressed;
};

std::vector<std::string> History(const ChatBox& box) {
    std::vector<std::string> lines;
    for (const SharedString& l : box.history) lines.emplace_back(l.View());
    return lines;
}

// Bytes as a peer's client part hands them on: the payload after the type byte.
void Receive(ChatBox& box, const std::string& bytes) {
    box.chat.HandleMessage(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

TEST(ChatBox, HistoryKeepsTheNewest200Lines) {
    ChatBox box(SharedString(), nullptr, nullptr);
    for (int i = 0; i < 250; ++i) Receive(box, "P: " + std::to_string(i));
    ASSERT_EQ(box.history.size(), 200u);
    EXPECT_EQ(History(box).front(), "P: 249");
    EXPECT_EQ(History(box).back(), "P: 50");
}

// Whatever a peer sends, the box keeps a line of at most " name: text" with both parts at their
// limit, cut at the first zero byte, and drops longer ones with one log line.
TEST(ChatBox, PeerBytesAreKeptOrDroppedNeverTrusted) {
    struct Case {
        std::string bytes;
        bool kept;
        std::string line;
    };
    const std::string longest(ChatBox::MaxLine, 'x');
    const Case cases[] = {
        {"", true, ""},
        {std::string("ab\0cd", 5), true, "ab"},
        {std::string("\xff\xfe\x01", 3), true, "\xff\xfe\x01"},
        {longest, true, longest},
        {longest + "x", false, ""},
        {std::string(65536, 'y'), false, ""},
    };
    for (const Case& c : cases) {
        ChatBox box(SharedString(), nullptr, nullptr);
        LogRecorder log;
        Receive(box, c.bytes);
        SCOPED_TRACE(c.bytes.size());
        if (c.kept) {
            ASSERT_EQ(box.history.size(), 1u);
            EXPECT_EQ(History(box).front(), c.line);
            EXPECT_EQ(log.Count("CHAT:"), 0u);
        } else {
            EXPECT_TRUE(box.history.empty());
            EXPECT_EQ(log.Count("CHAT:"), 1u);
        }
    }
}

// A host whose lobby carries a chat box (server and client part) and a second machine's box.
class ChatSession : public ::testing::Test {
protected:
    void SetUp() override {
        // ctest runs the session tests side by side: each takes a port of its own.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        port = kPort + (test == "EndingTypingSendsTheLineToEveryone" ? 0u : 1u);
        rig.engine->input = &keys;
        server = std::make_unique<NetServer>("Corvane II", "Creating...", port, 1);
        ASSERT_TRUE(server->IsRunning());
        host = std::make_unique<NetClient>();
        host->EnumerateHosts("Corvane II", "", port);
        ASSERT_TRUE(PollUntil([&] { return host->ConnectToFirstOpenHost(); }, Pump()));
        host->SetPlayerInfo("Host", nullptr, 0);
        server->SetSession("Dogfight", 8);
        remote = std::make_unique<NetClient>();
        remote->EnumerateHosts("Corvane II", "127.0.0.1", port);
        ASSERT_TRUE(PollUntil([&] { return HostCount(*remote) == 1; }, Pump()));
        ASSERT_TRUE(remote->Connect(0));
        remote->SetPlayerInfo("Wing", nullptr, 0);
        ASSERT_TRUE(PollUntil([&] { return TableSize(*host) == 2 && TableSize(*remote) == 2; }, Pump()));
        hostBox.RegisterServer(*server);
        hostBox.RegisterClient(*host);
        remoteBox.RegisterClient(*remote);
    }
    void TearDown() override {
        remote.reset();
        host.reset();
        server.reset();
        rig.engine->input = nullptr;
    }

    std::function<void()> Pump() {
        return [this] {
            if (server) server->Update();
            for (NetClient* c : {host.get(), remote.get()}) {
                if (c) c->Update(0.01f);
            }
        };
    }
    static size_t HostCount(NetClient& c) {
        c.Lock();
        const size_t n = c.hosts.size();
        c.Unlock();
        return n;
    }
    static size_t TableSize(NetClient& c) {
        MutexLock lock(c.mutex);
        return c.players.size();
    }
    // Types text into the box and ends typing with key.
    void Say(ChatBox& box, const std::string& text, int key) {
        box.Activate(ActivateKeyboard);
        ASSERT_TRUE(box.IsTyping());
        box.input.text = SharedString(text.c_str());
        keys.pressed = {key};
        box.HandleInput(Point{0, 0});
        keys.pressed.clear();
        EXPECT_FALSE(box.IsTyping());
    }
    std::string ServerName(size_t index) {
        MutexLock lock(server->mutex);
        return index < server->players.size() ? std::string(server->players[index].name.View()) : std::string();
    }

    AppRig rig;
    Keys keys;
    ChatBox hostBox{SharedString(), nullptr, nullptr};
    ChatBox remoteBox{SharedString(), nullptr, nullptr};
    uint32_t port = kPort;
    std::unique_ptr<NetServer> server;
    std::unique_ptr<NetClient> host, remote;
};

// Return, keypad Enter and Escape all end typing by sending; an empty line is sent as well.
// The relay's leading blank is the message's type byte, so lines arrive as "name: text".
TEST_F(ChatSession, EndingTypingSendsTheLineToEveryone) {
    struct Case {
        std::string text;
        int key;
        std::string line;
    };
    const Case cases[] = {
        {"hello", 55, "Wing: hello"},
        {"over", 89, "Wing: over"},
        {"escaped", 48, "Wing: escaped"},
        {"", 48, "Wing: "},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Say(remoteBox, c.text, c.key);
        ++n;
        ASSERT_TRUE(PollUntil([&] { return hostBox.history.size() == n && remoteBox.history.size() == n; }, Pump()));
        EXPECT_EQ(History(hostBox).front(), c.line);
        EXPECT_EQ(History(remoteBox).front(), c.line);
    }
}

// The host's relay decides where the line stops: its one log line is the sign it was seen.
TEST_F(ChatSession, TheHostDropsOverLongTextsAndNames) {
    LogRecorder log;
    Say(remoteBox, std::string(ChatBox::MaxPeerText + 1, 't'), 55);
    ASSERT_TRUE(PollUntil([&] { return log.Count("CHAT: Dropped") == 1; }, Pump()));

    const std::string longName(ChatBox::MaxPeerText + 1, 'n');
    remote->SetPlayerInfo(SharedString(longName.c_str()), nullptr, 0);
    ASSERT_TRUE(PollUntil([&] { return ServerName(1) == longName; }, Pump()));
    Say(remoteBox, "hi", 55);
    ASSERT_TRUE(PollUntil([&] { return log.Count("CHAT: Dropped") == 2; }, Pump()));
    EXPECT_TRUE(hostBox.history.empty());
    EXPECT_TRUE(remoteBox.history.empty());

    // A text at the limit still goes through.
    Say(hostBox, std::string(ChatBox::MaxPeerText, 't'), 55);
    ASSERT_TRUE(PollUntil([&] { return remoteBox.history.size() == 1; }, Pump()));
    EXPECT_EQ(History(remoteBox).front(), "Host: " + std::string(ChatBox::MaxPeerText, 't'));
    EXPECT_EQ(log.Count("CHAT: Dropped"), 2u);
}

}  // namespace
}  // namespace zk
