// A remote player in a second process: this test binary runs itself again as that player.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "engine/net/ChatClient.h"
#include "engine/net/ChatServer.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/tests/NetTestUtil.h"

extern char** environ;

namespace zk {
namespace {

using nettest::PollUntil;

constexpr uint32_t kPort = 25240;  // within this binary's range 25200-25249
// Set to the host's port in the spawned process only; each test looks at it to decide whether it
// runs or skips.
constexpr const char* kChildVariable = "ZK_NET_REMOTE_PLAYER_PORT";

struct Lines : ChatListener {
    void OnChatLine(const SharedString& line) override { lines.emplace_back(line.View()); }
    std::vector<std::string> lines;
};

struct Ping : ClientMessageHandler {
    // The same 51 opens the two-byte message that the host test sends once it has heard the chat
    // line.
    Ping() { type = 51; }
    void HandleMessage(const uint8_t*, uint32_t) override { ++count; }
    int count = 0;
};

// The remote player's side; runs only in the spawned process.
TEST(TwoProcess, RemotePlayer) {
    const char* portText = std::getenv(kChildVariable);
    if (!portText) GTEST_SKIP() << "runs as the second process of TwoProcess.HostAndRemotePlayer";
    const uint32_t port = static_cast<uint32_t>(std::atoi(portText));
    NetClient client;
    ChatClient chat;
    Lines lines;
    Ping ping;
    chat.AddListener(&lines);
    client.RegisterHandler(&chat);
    client.RegisterHandler(&ping);
    client.EnumerateHosts("", "127.0.0.1", port);
    auto pump = [&] { client.Update(0.01f); };
    ASSERT_TRUE(PollUntil([&] { client.Lock(); const bool any = !client.hosts.empty(); client.Unlock(); return any; }, pump, 5000));
    ASSERT_TRUE(client.Connect(0));
    // The host's own client joined before this process was spawned, so the second player expects
    // id 1.
    EXPECT_EQ(client.localId, 1u);
    client.SetPlayerInfo("Far", nullptr, 0);
    ASSERT_TRUE(PollUntil([&] { MutexLock l(client.mutex); return client.players.size() == 2; }, pump, 5000));
    chat.Send("from afar");
    // The host sends the ping only after the chat line has reached it, so waiting for both covers
    // the way there and the way back.
    ASSERT_TRUE(PollUntil([&] { return !lines.lines.empty() && ping.count > 0; }, pump, 5000));
    EXPECT_EQ(lines.lines[0], "Far: from afar");
    // Locals die in reverse order, ping and chat before client, so the client must drop its
    // pointers to them first.
    client.UnregisterHandler(&chat);
    client.UnregisterHandler(&ping);
}

TEST(TwoProcess, HostAndRemotePlayer) {
    // In the spawned process this test would start yet another process.
    if (std::getenv(kChildVariable)) GTEST_SKIP();
    ChatServer chatServer;
    ChatClient hostChat;
    Lines hostLines;
    hostChat.AddListener(&hostLines);
    auto server = std::make_unique<NetServer>("Corvane II", "Creating...", kPort, 8);
    auto host = std::make_unique<NetClient>();
    server->RegisterHandler(&chatServer);
    host->RegisterHandler(&hostChat);
    auto pump = [&] {
        server->Update();
        host->Update(0.01f);
    };
    host->EnumerateHosts("", "", kPort);
    ASSERT_TRUE(PollUntil([&] { return host->ConnectToFirstOpenHost(); }, pump));
    host->SetPlayerInfo("Host", nullptr, 0);

    const std::string portArg = std::to_string(kPort);
    const std::string variable = std::string(kChildVariable) + "=" + portArg;
    std::vector<std::string> env{variable};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    // The pointers refer to the strings inside env, so they are taken only once env is complete: a
    // later append could move the strings. The list must end in null.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=TwoProcess.RemotePlayer";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns an error number rather than -1, so 0 is the only success.
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);

    // Server and host client live in this process and advance only through pump, so the remote
    // player gets no answers unless the wait keeps pumping.
    const bool heard = PollUntil([&] { return !hostLines.lines.empty(); }, pump, 8000);
    if (heard) {
        EXPECT_EQ(hostLines.lines[0], "Far: from afar");
        const uint8_t m[] = {51, 1};
        server->Send(m, sizeof m, 1, 0, false, true, false);
    }
    int status = -1;
    // WNOHANG makes waitpid return 0 while the child still runs, so each poll pumps once more and
    // the child can finish its side. The call that returns the child's id also reaps it and fills
    // status.
    const bool ended = PollUntil([&] { pump(); return waitpid(child, &status, WNOHANG) == child; }, {}, 8000);
    if (!ended) {
        kill(child, SIGKILL);
        // The blocking wait reaps the killed child; its status then reports a signal, so the exit
        // check below fails too.
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(heard);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    host->UnregisterHandler(&hostChat);
    host.reset();
    server.reset();
}

}  // namespace
}  // namespace zk
