/*
 * Runs real servers and clients against each other in one process, over loopback sockets and with
 * a separate port for each test. Network threads fill host lists, player tables and message queues
 * under each object's mutex, and Update then hands queued messages to the registered handlers on
 * the calling thread. Tests therefore poll for a condition while pumping Update, and lock before
 * they read shared state. The Game fixture brings up a host and one remote player; later tests
 * build their own server, client or raw session peer to inject bad input. Handlers are local
 * objects, so the session ends or the handler is unregistered before they die.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "engine/core/Random.h"
#include "engine/net/ChatClient.h"
#include "engine/net/ChatServer.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/NetSession.h"
#include "engine/net/ReplicationManager.h"
#include "engine/net/tests/NetTestUtil.h"
#include "port/net/Server.h"
#include "port/net/Wire.h"

namespace zk {
namespace {

using nettest::LogRecorder;
using nettest::PollUntil;

// Ports of this test binary only: 25200-25249.
constexpr uint32_t kBasePort = 25200;

// Records each payload, without its type byte, together with the thread that delivered it, so a
// test can check both content and calling thread.
struct TypedHandler : ClientMessageHandler {
    explicit TypedHandler(uint8_t t) { type = t; }
    void HandleMessage(const uint8_t* payload, uint32_t size) override {
        messages.emplace_back(payload, payload + size);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::vector<uint8_t>> messages;
    std::vector<std::thread::id> threads;
};

// Server-side counterpart. The sender is recorded as an index into the server's player table,
// which is not the same as the player's id.
struct TypedServerHandler : ServerMessageHandler {
    explicit TypedServerHandler(uint8_t t) { type = t; }
    void HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) override {
        senders.push_back(playerIndex);
        messages.emplace_back(payload, payload + size);
    }
    std::vector<int> senders;
    std::vector<std::vector<uint8_t>> messages;
};

struct ChatLog : ChatListener {
    void OnChatLine(const SharedString& line) override { lines.emplace_back(line.View()); }
    std::vector<std::string> lines;
};

// A replicated object of one byte. An empty received means that no state has ever been delivered
// to it.
struct State : ReplicatedObject {
    uint8_t value = 0;
    std::vector<uint8_t> received;
    // Returns the size needed even when the buffer is too small, and writes only if the byte fits.
    uint32_t Serialize(uint8_t* buffer, uint32_t capacity) override {
        if (capacity >= 1) buffer[0] = value;
        return 1;
    }
    void Deserialize(const uint8_t* data, uint32_t size) override { received.assign(data, data + size); }
};

// A host with its own client and a second machine's client, set up as the game does it.
class Game : public ::testing::Test {
protected:
    // The order matters: the host's own client must connect first to get id 0, and the remote then
    // gets id 1. The tests rely on these ids and on the same order in the player table.
    void Start(uint32_t port) {
        port_ = port;
        server = std::make_unique<NetServer>("Corvane II", "Creating...", port, 1);
        ASSERT_TRUE(server->IsRunning());
        host = std::make_unique<NetClient>();
        host->EnumerateHosts("Corvane II", "", port);  // empty: this machine
        // False until the server has answered the search. It accepts only a host without clients,
        // which holds here because nobody has joined yet.
        ASSERT_TRUE(PollUntil([&] { return host->ConnectToFirstOpenHost(); }, Pump()));
        EXPECT_EQ(host->localId, 0u);
        host->SetPlayerInfo("Host", nullptr, 0);
        server->SetSession("Dogfight", 8);
        const uint8_t lobby[] = {'L', 'O', 'B', 'Y'};
        server->SetServerInfo("Dogfight", lobby, sizeof lobby);

        remote = std::make_unique<NetClient>();
        remote->EnumerateHosts("Corvane II", "127.0.0.1", port);
        // Connect takes an index into the list of found hosts, so index 0 is valid only once an
        // answer has arrived.
        ASSERT_TRUE(PollUntil([&] { return HostCount(*remote) == 1; }, Pump()));
        ASSERT_TRUE(remote->Connect(0));
        EXPECT_EQ(remote->localId, 1u);
        remote->SetPlayerInfo("Wing", nullptr, 0);
        // A player is published only after sending its information. Waiting for both tables to
        // show two players means that each test starts from a settled session.
        ASSERT_TRUE(PollUntil([&] { return TableSize(*host) == 2 && TableSize(*remote) == 2; }, Pump()));
    }

    // Ends the session before the test's own handlers go out of scope.
    void Stop() {
        // Clients go before the server, so they leave a running session instead of losing it.
        // Resetting an empty pointer does nothing, so a test may already have dropped one of the
        // three.
        remote.reset();
        host.reset();
        server.reset();
    }

    // The returned function looks the members up anew on each call, so it keeps working after a
    // test resets one of them. Each call advances the clients by 0.01 s, however much real time
    // has passed.
    std::function<void()> Pump() {
        return [this] {
            if (server) server->Update();
            for (NetClient* c : {host.get(), remote.get()}) {
                if (c) c->Update(0.01f);
            }
        };
    }
    // The search adds hosts from outside the test's thread, so even the size is read under the
    // lock.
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

    uint32_t port_ = 0;
    std::unique_ptr<NetServer> server;
    std::unique_ptr<NetClient> host, remote;
};

// A member's own leaving ends its session; the host's going loses it, and the next connect
// starts afresh.
TEST_F(Game, OnlyTheHostsGoingLosesAMembersSession) {
    Start(kBasePort + 17);
    EXPECT_FALSE(remote->sessionLost);
    remote->Disconnect();
    EXPECT_FALSE(remote->connected);
    EXPECT_FALSE(remote->sessionLost) << "its own leaving";
    // Waits until the server has noticed the departure and published the shorter table, so the
    // second join starts from a session with the host alone.
    ASSERT_TRUE(PollUntil([&] { return TableSize(*host) == 1; }, Pump()));
    // A successful Connect empties the host list, so joining again takes a new search.
    remote->EnumerateHosts("Corvane II", "127.0.0.1", port_);
    ASSERT_TRUE(PollUntil([&] { return HostCount(*remote) == 1; }, Pump()));
    ASSERT_TRUE(remote->Connect(0));

    // Only the server is destroyed; the pump skips it from here on and keeps updating both
    // clients. In contrast to the Disconnect above, this must set sessionLost.
    server.reset();
    ASSERT_TRUE(PollUntil([&] { return !remote->connected; }, Pump())) << "the host's going never ended the session";
    EXPECT_TRUE(remote->sessionLost);
    Stop();
}

TEST_F(Game, SearchFindsTheSessionAndClientsGetIdsInOrder) {
    Start(kBasePort + 1);
    // A third machine searching sees the session with both clients in it.
    NetClient third;
    third.EnumerateHosts("Corvane II", "127.0.0.1", port_);
    ASSERT_TRUE(PollUntil([&] { return HostCount(third) == 1; }, Pump()));
    {
        third.Lock();
        // Copies the entry under the lock, so the checks below can run without holding up the
        // search.
        const NetHostInfo h = third.hosts[0];
        third.Unlock();
        EXPECT_TRUE(h.sessionName == "Dogfight");
        EXPECT_EQ(h.players, 2);
        EXPECT_EQ(h.maxPlayers, 8);
        EXPECT_EQ(h.responseData, (std::vector<uint8_t>{'L', 'O', 'B', 'Y'}));
        EXPECT_TRUE(h.hostName == "127.0.0.1");
        EXPECT_LT(h.latency, 1000u);
    }
    EXPECT_FALSE(third.ConnectToFirstOpenHost());  // no host without clients
    // With one host in the list, only index 0 is valid. Both bad indices must fail and leave the
    // list as it was.
    EXPECT_FALSE(third.Connect(-1));
    EXPECT_FALSE(third.Connect(1));
    EXPECT_EQ(HostCount(third), 1u);

    // Each client finds itself in the published table.
    {
        // The table can be replaced by the network thread at any time, so the index and the
        // entries are compared under one lock.
        MutexLock lock(remote->mutex);
        EXPECT_EQ(remote->localIndex, 1);
        EXPECT_TRUE(remote->players[0].name == "Host");
        EXPECT_TRUE(remote->serverName == "Dogfight");
        EXPECT_EQ(remote->serverData, (std::vector<uint8_t>{'L', 'O', 'B', 'Y'}));
    }

    // A client that leaves and comes back gets a new id.
    remote->Disconnect();
    EXPECT_FALSE(remote->connected);
    ASSERT_TRUE(PollUntil([&] { return TableSize(*host) == 1; }, Pump()));
    remote->EnumerateHosts("Corvane II", "127.0.0.1", port_);
    ASSERT_TRUE(PollUntil([&] { return HostCount(*remote) == 1; }, Pump()));
    ASSERT_TRUE(remote->Connect(0));
    // Ids are not reused within a session: the host has 0, the first visit had 1, so the return
    // gets 2.
    EXPECT_EQ(remote->localId, 2u);
    // The information belongs to the connection and must be sent again, or the returning player
    // would stay out of the table.
    remote->SetPlayerInfo("Wing", nullptr, 0);
    ASSERT_TRUE(PollUntil([&] { return TableSize(*host) == 2; }, Pump()));
}

TEST_F(Game, TypedMessagesReachTheirHandlersOnTheMainThread) {
    Start(kBasePort + 2);
    TypedHandler fighter(51), lobby(255);
    remote->RegisterHandler(&fighter);
    remote->RegisterHandler(&lobby);
    TypedServerHandler serverFighter(51);
    server->RegisterHandler(&serverFighter);

    // The first byte selects the handler and the rest is payload. A destination of -1 means all
    // players; otherwise it is a player id.
    const uint8_t toAll[] = {51, 1, 2};
    const uint8_t toRemote[] = {255, 9};
    const uint8_t unhandled[] = {77, 1};
    const uint8_t typeOnly[] = {51};
    server->Send(toAll, sizeof toAll, -1, 0, false, true, true);
    server->Send(toRemote, sizeof toRemote, 1, 0, false, true, false);
    server->Send(unhandled, sizeof unhandled, 1, 0, false, true, false);
    server->Send(typeOnly, sizeof typeOnly, 1, 0, false, true, false);
    server->Send(toRemote, sizeof toRemote, 7, 0, false, true, false);  // nobody has id 7
    // The fighter handler gets the broadcast and the message with only a type, the lobby handler
    // gets one. Type 77 has no handler and id 7 has no player, so neither adds to the counts.
    ASSERT_TRUE(PollUntil([&] { return fighter.messages.size() == 2 && lobby.messages.size() == 1; }, Pump()));
    // Gives a wrongly delivered message time to arrive, then dispatches once more, so the exact
    // counts below mean something.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Pump()();
    EXPECT_EQ(fighter.messages[0], (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(fighter.messages[1].empty());  // size 1 arrives with size 0
    EXPECT_EQ(lobby.messages.size(), 1u);
    for (auto id : fighter.threads) EXPECT_EQ(id, std::this_thread::get_id());

    // Nothing is handled until Update runs.
    const uint8_t up[] = {51, 5};
    ASSERT_TRUE(remote->Send(up, sizeof up, 0, false, true, false));
    // Long enough for the message to reach the server's queue; without an Update the handler must
    // still have seen nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(serverFighter.messages.empty());
    ASSERT_TRUE(PollUntil([&] { return serverFighter.messages.size() == 1; }, Pump()));
    EXPECT_EQ(serverFighter.senders[0], 1);  // the remote's index in the server's table

    remote->UnregisterHandler(&fighter);
    // Unregistering also clears the handler's pointer back to its client.
    EXPECT_EQ(fighter.client, nullptr);
    server->Send(toAll, sizeof toAll, -1, 0, false, true, true);
    // The condition never holds, so this simply pumps until the timeout, giving the broadcast
    // every chance to reach the removed handler.
    PollUntil([&] { return false; }, Pump(), 100);
    EXPECT_EQ(fighter.messages.size(), 2u);
    Stop();
}

TEST_F(Game, ChatIsRelayedToEveryPlayerIncludingTheSender) {
    Start(kBasePort + 3);
    ChatServer chatServer;
    server->RegisterHandler(&chatServer);
    ChatClient hostChat, remoteChat;
    ChatLog hostLines, remoteLines;
    hostChat.AddListener(&hostLines);
    remoteChat.AddListener(&remoteLines);
    host->RegisterHandler(&hostChat);
    remote->RegisterHandler(&remoteChat);

    // The sender passes the bare text. Its own line also comes back through the server, with the
    // name given to SetPlayerInfo in front.
    remoteChat.Send("hello");
    ASSERT_TRUE(PollUntil([&] { return hostLines.lines.size() == 1 && remoteLines.lines.size() == 1; }, Pump()));
    EXPECT_EQ(hostLines.lines[0], "Wing: hello");
    EXPECT_EQ(remoteLines.lines[0], "Wing: hello");

    // An empty text is not swallowed: the line then consists of the name and the separator alone.
    hostChat.Send("");
    ASSERT_TRUE(PollUntil([&] { return remoteLines.lines.size() == 2; }, Pump()));
    EXPECT_EQ(remoteLines.lines[1], "Host: ");

    // Five bytes are passed with a NUL at index 2, so only the first two characters reach the
    // players.
    const char withNul[] = {'a', 'b', 0, 'c', 'd'};
    hostChat.Send(SharedString(withNul, 5));
    ASSERT_TRUE(PollUntil([&] { return remoteLines.lines.size() == 3; }, Pump()));
    EXPECT_EQ(remoteLines.lines[2], "Host: ab");
    Stop();
}

TEST_F(Game, ReplicatedStatesReachTheOtherPlayers) {
    Start(kBasePort + 4);
    // Each machine has the same two objects in the same order; each flies its own.
    ReplicationManager hostRep, remoteRep;
    State hostOwn, hostMirror, remoteMirror, remoteOwn;
    // Objects are matched between machines by ids given out in the order of Add. The first pair is
    // hostOwn and remoteMirror, the second hostMirror and remoteOwn; swapping two calls on one
    // side would cross the states.
    hostRep.Add(&hostOwn);
    hostRep.Add(&hostMirror);
    remoteRep.Add(&remoteMirror);
    remoteRep.Add(&remoteOwn);
    // Only the object a machine owns is sent. The mirrors keep their default flags and just
    // receive.
    hostOwn.flags = ReplicatedObject::kSendEveryUpdate;
    remoteOwn.flags = ReplicatedObject::kSendEveryUpdate;
    hostOwn.value = 11;
    remoteOwn.value = 22;
    host->RegisterHandler(&hostRep.clientHandler);
    // The server side of replication is needed on the host alone: it takes a state from one player
    // and passes it to the others.
    server->RegisterHandler(&hostRep.serverHandler);
    remote->RegisterHandler(&remoteRep.clientHandler);

    // The in-game screen's cadence: an update whenever 0.05 s have built up.
    float accumulated = 0.0f;
    auto frame = [&] {
        Pump()();
        accumulated += 0.01f;
        // Each frame adds 0.01 s, so an update comes about every fifth or sixth frame. The whole
        // built-up time is passed on and the count restarts at zero.
        if (accumulated > 0.05f) {
            hostRep.Update(accumulated);
            remoteRep.Update(accumulated);
            accumulated = 0.0f;
        }
    };
    ASSERT_TRUE(PollUntil([&] { return remoteMirror.received == std::vector<uint8_t>{11} &&
                                       hostMirror.received == std::vector<uint8_t>{22}; },
                          frame));
    // A state is not echoed back to its sender.
    EXPECT_TRUE(hostOwn.received.empty());
    EXPECT_TRUE(remoteOwn.received.empty());
    // With hardly anything waiting to be sent, the interval must have stepped down from its start
    // value without going below the floor.
    EXPECT_GE(hostRep.interval, ReplicationManager::kMinInterval);
    EXPECT_LT(hostRep.interval, ReplicationManager::kStartInterval);

    Stop();
}

TEST_F(Game, ReplicationIntervalGrowsWithTheSendBacklogAndFallsBackToItsFloor) {
    Start(kBasePort + 14);
    using RM = ReplicationManager;
    ReplicationManager rep;
    State own;
    own.flags = ReplicatedObject::kSendEveryUpdate;
    rep.Add(&own);
    remote->RegisterHandler(&rep.clientHandler);
    {
        // The remote's network thread hands the next server information over under the client
        // lock, held here: it stops there, and from then on every state sent stays pending.
        MutexLock hold(remote->mutex);
        // Publishing new data is what makes the remote's network thread run into the held lock.
        const uint8_t lobby[] = {'B', 'U', 'S', 'Y'};
        server->SetServerInfo("Dogfight", lobby, sizeof lobby);
        // Only the replication manager is updated here, so states pile up until the backlog is
        // past the limit of 15.
        ASSERT_TRUE(PollUntil([&] { return remote->GetPendingSendCount() > 15; }, [&] { rep.Update(0.05f); }));
        // More than 15 pending at every call: one step up each time, without an upper bound.
        const float start = rep.interval;
        for (int i = 0; i < 1000; ++i) {
            const float before = rep.interval;
            rep.Update(0.05f);
            // Compares each single step, so one call that skipped or doubled a step fails at once
            // and names its number.
            ASSERT_NEAR(rep.interval - before, RM::kIntervalStep, 1e-6f) << "call " << i;
        }
        // The sum of 1000 equal steps, counted from the value at the start of the loop and not
        // from kStartInterval, because the polling before it may already have moved the interval.
        EXPECT_NEAR(rep.interval, start + 1000 * RM::kIntervalStep, 1e-5f);
        EXPECT_GT(rep.interval, 2 * RM::kStartInterval);
    }
    // Released, the thread sends the backlog and the count falls below 5: one step down each
    // call, to the floor, and no further.
    own.flags = 0;
    // The object's flags are cleared and it sends no more, so the backlog can only shrink while
    // the network thread works it off.
    ASSERT_TRUE(PollUntil([&] { return remote->GetPendingSendCount() < 5; }, Pump()));
    const float high = rep.interval;
    rep.Update(0.05f);
    EXPECT_NEAR(high - rep.interval, RM::kIntervalStep, 1e-6f);
    // The interval moves on each call although no object sends. 3000 calls are three times the
    // steps taken up in the loop above, enough to reach the floor and then push against it.
    for (int i = 0; i < 3000; ++i) rep.Update(0.05f);
    EXPECT_FLOAT_EQ(rep.interval, RM::kMinInterval);
    Stop();
}

TEST_F(Game, ReplicationMessageIsTypeThenLittleEndianIdThenState) {
    Start(kBasePort + 11);
    TypedServerHandler wire(1);  // stands where the host's replication manager would
    server->RegisterHandler(&wire);
    // Needs more room than the first buffer has. Returning 100 without writing tells the manager
    // the size, and it calls again with enough capacity.
    struct Big : ReplicatedObject {
        uint32_t Serialize(uint8_t* buffer, uint32_t capacity) override {
            if (capacity < 100) return 100;  // 27 bytes left in the first buffer: asks again
            for (uint32_t i = 0; i < 100; ++i) buffer[i] = static_cast<uint8_t>(i + 1);
            return 100;
        }
        void Deserialize(const uint8_t*, uint32_t) override {}
    } big;
    ReplicationManager rep;
    // Four different bytes make the byte order visible: 0x01020304 must travel as 4, 3, 2, 1. It
    // has to be set before Add, which takes the object's id from it.
    rep.nextId = 0x01020304u;
    rep.Add(&big);
    big.flags = ReplicatedObject::kSendEveryUpdate;
    remote->RegisterHandler(&rep.clientHandler);
    // Unreliable sends: every update sends again until one has arrived.
    ASSERT_TRUE(PollUntil([&] { return !wire.messages.empty(); }, [&] { rep.Update(0.05f); Pump()(); }));
    // One type byte, four id bytes and 100 state bytes make 105; the handler sees them without the
    // type.
    ASSERT_EQ(wire.messages[0].size(), 104u);  // a 105-byte message less its type byte
    EXPECT_EQ(wire.senders[0], 1);
    const std::vector<uint8_t> id(wire.messages[0].begin(), wire.messages[0].begin() + 4);
    EXPECT_EQ(id, (std::vector<uint8_t>{4, 3, 2, 1}));
    // The state starts at offset 4, right behind the id, and counts from 1 to 100, so a shifted or
    // cut copy shows up at its first wrong byte.
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(wire.messages[0][4 + i], i + 1) << i;
    remote->UnregisterHandler(&rep.clientHandler);
    Stop();
}

TEST_F(Game, NoiseOnTheServerPortIsLoggedAndDropped) {
    Start(kBasePort + 5);
    LogRecorder log;
    ChatServer chatServer;
    server->RegisterHandler(&chatServer);
    ChatClient remoteChat;
    ChatLog lines;
    remoteChat.AddListener(&lines);
    remote->RegisterHandler(&remoteChat);

    // A plain datagram socket bypasses the client code, so arbitrary bytes can be thrown at the
    // server's port.
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    // ENet keeps the port in host byte order, so no swapping is needed.
    to.port = static_cast<uint16_t>(port_);
    // Takes the bytes by value because ENetBuffer wants a pointer to writable data; the copy lives
    // until the send has returned.
    auto send = [&](std::vector<uint8_t> d) {
        ENetBuffer b{};
        b.data = d.data();
        b.dataLength = d.size();
        enet_socket_send(s, &to, &b, 1);
    };
    // Taken before the first datagram, so the time measured later covers every log line the noise
    // can cause.
    const auto start = std::chrono::steady_clock::now();
    // A fixed seed sends the same noise in each run, so a failure can be repeated.
    Random::Seed(14);
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 1 to 96 bytes; an empty datagram is not among them.
        std::vector<uint8_t> d(1 + Random::Next() % 96);
        for (uint8_t& b : d) b = static_cast<uint8_t>(Random::Next());
        send(d);
    }
    const std::vector<uint8_t> query = port::net::wire::EncodeQuery({kNetApplicationGuid, 1});
    // After the random bytes come queries that begin correctly but stop short, from 4 bytes up to
    // one less than the full length.
    for (size_t n = 4; n < query.size(); ++n) send(std::vector<uint8_t>(query.begin(), query.begin() + n));
    enet_socket_destroy(s);

    // The flood is told, but in at most one line a second.
    ASSERT_TRUE(PollUntil([&] { return log.Count("ZKNET: Dropped") >= 1; }, Pump()));

    // A chat line that makes the full round trip shows that the session still works after the
    // noise, and the table check shows that nobody was added or lost.
    remoteChat.Send("still here");
    ASSERT_TRUE(PollUntil([&] { return lines.lines.size() == 1; }, Pump()));
    EXPECT_EQ(TableSize(*host), 2u);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    // One line may come at once and one more for each full second: after 2.7 s, for example, at
    // most three are allowed.
    EXPECT_LE(log.Count("ZKNET: Dropped"), 1u + static_cast<size_t>(seconds.count()));
    Stop();
}

TEST_F(Game, PlayerWithoutInformationIsNeitherPublishedNorAddressed) {
    Start(kBasePort + 6);
    TypedHandler hostFighter(51);
    host->RegisterHandler(&hostFighter);

    // A third client connects but never sends its information.
    NetClient quiet;
    TypedHandler quietFighter(51);
    quiet.RegisterHandler(&quietFighter);
    quiet.EnumerateHosts("", "127.0.0.1", port_);
    ASSERT_TRUE(PollUntil([&] { return HostCount(quiet) == 1; }, Pump()));
    ASSERT_TRUE(quiet.Connect(0));
    // The published table cannot show this client, so the wait looks at the server's own list,
    // which holds connected players with or without information.
    ASSERT_TRUE(PollUntil([&] {
        MutexLock lock(server->mutex);
        return server->players.size() == 3;
    }, Pump()));
    {
        MutexLock lock(server->mutex);
        // Entry 2 is the third to connect. Its hasId flag tells a player without an id apart from
        // the host, whose id really is 0.
        EXPECT_FALSE(server->players[2].hasId);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Pump()();
    EXPECT_EQ(TableSize(*host), 2u);  // not in the published table

    // The host's own client has id 0: sending to id 0 must not reach the player without one,
    // and a relayed replication state skips it too.
    const uint8_t m[] = {51, 3};
    server->Send(m, sizeof m, 0, 0, false, true, false);
    ReplicationManager rep;
    server->RegisterHandler(&rep.serverHandler);
    // Four zero bytes for object id 0, followed by a state of one byte, in the layout a handler
    // sees after the type byte is removed.
    const uint8_t state[] = {0, 0, 0, 0, 1};
    // Calls the handler directly with player index 1 as the sender, so no object has to be set up
    // on the remote. Registering it first gave it the server to relay through.
    rep.serverHandler.HandleMessage(1, state, sizeof state);  // from the remote
    // The fixture's pump knows only the host and the remote, so the third client is updated along
    // with it; otherwise its queue would never be dispatched and the check below would prove
    // nothing.
    ASSERT_TRUE(PollUntil([&] { return hostFighter.messages.size() == 1; },
                          [&] { Pump()(); quiet.Update(0.01f); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    quiet.Update(0.01f);
    EXPECT_TRUE(quietFighter.messages.empty());
    quiet.UnregisterHandler(&quietFighter);
    Stop();
}

// A handler that counts its messages and runs an action on each (removing handlers, say).
struct ServerActor : ServerMessageHandler {
    explicit ServerActor(uint8_t t) { type = t; }
    void HandleMessage(int, const uint8_t*, uint32_t) override {
        ++calls;
        // Calling an empty std::function throws, so an actor without an action just counts. The
        // action may unregister this very actor, which is why the count is raised first.
        if (action) action();
    }
    int calls = 0;
    std::function<void()> action;
};
// Client-side counterpart, with the same order of counting first and acting second.
struct ClientActor : ClientMessageHandler {
    explicit ClientActor(uint8_t t) { type = t; }
    void HandleMessage(const uint8_t*, uint32_t) override {
        ++calls;
        if (action) action();
    }
    int calls = 0;
    std::function<void()> action;
};

TEST(NetHandlers, ServerHandlersCanBeRemovedAlsoWhileMessagesAreDispatched) {
    NetServer server("t", "Handlers", kBasePort + 12, 4);
    // Puts messages straight into the server's queue, so their order is exact and no client is
    // needed. They all wait before Update starts, which lets one handler affect messages already
    // queued behind its own. The inner scope releases the lock before dispatch.
    auto deliver = [&](std::initializer_list<uint8_t> types) {
        {
            MutexLock lock(server.mutex);
            for (uint8_t t : types) server.queue.push_back({0, {t, 1, 2}});
        }
        server.Update();
    };
    ServerActor lobby(10), chat(12);
    // Held by pointer so that it can really be destroyed in the middle of a dispatch; a later call
    // through a stale pointer would then hit freed memory.
    auto loading = std::make_unique<ServerActor>(11);
    server.RegisterHandler(&lobby);
    server.RegisterHandler(loading.get());
    server.RegisterHandler(&chat);
    EXPECT_EQ(loading->server, &server);

    // The lobby's message tears down the loading screen, and the lobby goes with it: the
    // messages after it of both types are dropped, the others still delivered.
    lobby.action = [&] {
        server.UnregisterHandler(loading.get());
        EXPECT_EQ(loading->server, nullptr);
        loading.reset();
        server.UnregisterHandler(&lobby);
    };
    // The first 10 removes both handlers, 11 is dropped, 12 reaches chat, the next 10 and 11 are
    // dropped, and 12 reaches chat again. That gives one lobby call and two chat calls.
    deliver({10, 11, 12, 10, 11, 12});
    EXPECT_EQ(lobby.calls, 1);
    EXPECT_EQ(lobby.server, nullptr);
    EXPECT_EQ(chat.calls, 2);

    // Removing one that is not there changes nothing; a newly registered one takes the type.
    server.UnregisterHandler(&lobby);
    ServerActor second(10);
    server.RegisterHandler(&second);
    deliver({10, 12});
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(lobby.calls, 1);
    EXPECT_EQ(chat.calls, 3);
    {
        MutexLock lock(server.mutex);
        // Only the two live handlers remain, in the order they were registered; removed ones leave
        // no gap or empty entry.
        EXPECT_EQ(server.handlers, (std::vector<ServerMessageHandler*>{&chat, &second}));
    }

    // A handler removed and destroyed before the server is not touched by its destructor.
    auto screen = std::make_unique<ServerActor>(13);
    server.RegisterHandler(screen.get());
    server.UnregisterHandler(screen.get());
    screen.reset();
    // The handlers were declared after the server and so are destroyed before it. Taking them out
    // first keeps the server from holding pointers to dead objects.
    server.UnregisterHandler(&chat);
    server.UnregisterHandler(&second);
}

TEST(NetHandlers, ClientHandlersRemovedWhileMessagesAreDispatchedAreNotCalled) {
    NetClient client;
    ClientActor first(20), other(21);
    client.RegisterHandler(&first);
    client.RegisterHandler(&other);
    first.action = [&] {
        // The first message removes the handler of the second message and then its own, so the
        // queued 21 and the second 20 find nobody.
        client.UnregisterHandler(&other);
        client.UnregisterHandler(&first);
    };
    {
        MutexLock lock(client.mutex);
        // Each entry is a type byte and one payload byte. Filling the queue by hand means that no
        // connection is needed.
        for (uint8_t t : {20, 21, 20}) client.queue.push_back({t, 5});
    }
    client.Update(0.0f);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(other.calls, 0);
    EXPECT_EQ(first.client, nullptr);
    EXPECT_EQ(other.client, nullptr);
}

TEST(NetSearch, HostsUnheardFor15SecondsDropOut) {
    // The test answers the search itself, one query at a time, so no answer can arrive late.
    ENetAddress listen{};
    listen.host = ENET_HOST_ANY;
    listen.port = static_cast<uint16_t>(kBasePort + 9);
    ENetSocket host = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_EQ(enet_socket_bind(host, &listen), 0);
    // Receiving must return at once when nothing has arrived, so that the polling can retry and
    // time out.
    enet_socket_set_option(host, ENET_SOCKOPT_NONBLOCK, 1);
    // Waits for one valid query and sends one answer to whoever asked; true means that the answer
    // went out. Calling it once therefore refreshes the host entry once.
    auto answerOne = [&] {
        return PollUntil([&] {
            uint8_t buf[64];
            ENetBuffer in{};
            in.data = buf;
            in.dataLength = sizeof buf;
            ENetAddress from{};
            const int n = enet_socket_receive(host, &from, &in, 1);
            // Covers both no data and an error, and makes sure that the length is positive before
            // it is turned into a size.
            if (n <= 0) return false;
            const auto query = port::net::wire::DecodeQuery(std::span<const uint8_t>(buf, static_cast<size_t>(n)));
            if (!query) return false;
            port::net::wire::Reply reply;
            reply.guid = kNetApplicationGuid;
            // The token from the query goes back unchanged, tying the answer to that query.
            reply.token = query->token;
            reply.session = {"Aging", 5, 1};
            std::vector<uint8_t> datagram = port::net::wire::EncodeReply(reply);
            ENetBuffer out{};
            out.data = datagram.data();
            out.dataLength = datagram.size();
            return enet_socket_send(host, &from, &out, 1) > 0;
        });
    };
    NetClient client;
    client.EnumerateHosts("", "127.0.0.1", kBasePort + 9);
    // Returns -1 for an empty list, which no real entry can have, since ages start at 0.
    auto age = [&] {
        client.Lock();
        const float a = client.hosts.empty() ? -1.0f : client.hosts[0].age;
        client.Unlock();
        return a;
    };
    ASSERT_TRUE(answerOne());
    // No Update is pumped here, so the age stays at 0 once the entry is there and the next step
    // can count from an exact value.
    ASSERT_TRUE(PollUntil([&] { return age() >= 0.0f; }));
    // Age grows only by the time passed to Update, so 14 seconds pass at once. That is still below
    // the limit of 15 and the entry stays.
    client.Update(14.0f);
    EXPECT_FLOAT_EQ(age(), 14.0f);
    // The search asks again every second; an answer restarts the age and keeps the entry.
    ASSERT_TRUE(answerOne());
    ASSERT_TRUE(PollUntil([&] { return age() == 0.0f; }));
    // No more answers.
    client.Update(14.0f);
    EXPECT_FLOAT_EQ(age(), 14.0f);
    // 14 plus 1.01 makes 15.01, just past the limit, so the entry is gone and the list is empty.
    client.Update(1.01f);
    EXPECT_EQ(age(), -1.0f);
    enet_socket_destroy(host);
}

TEST(NetSearch, ConnectUnderTheClientLockWhileAnswersArrive) {
    // The front end joins a session while it holds the client lock; the search keeps answering.
    NetServer server("t", "Join", kBasePort + 10, 8);
    NetClient client;
    client.EnumerateHosts("", "127.0.0.1", kBasePort + 10);
    ASSERT_TRUE(PollUntil([&] { client.Lock(); const bool any = !client.hosts.empty(); client.Unlock(); return any; }));
    client.Lock();
    // Longer than one search interval, so another query goes out and its answer comes in while the
    // lock is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(port::net::Client::kSearchRetryMs + 200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.Connect(0));
    // Connect must not wait for a search that is itself waiting for this lock; a stall would show
    // as a long delay here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Joining ends the search and empties the list, even though the caller already held the lock.
    EXPECT_TRUE(client.hosts.empty());
    client.Unlock();
}

TEST(NetFaults, ShortOrBadRepliesAndInformationAreDropped) {
    LogRecorder log;
    // A server of our own that answers with a two-byte connect reply, then a bad table.
    struct Rogue : port::net::ServerCallbacks {
        // Two bytes are too few for the four-byte player id that a client expects in the reply.
        std::vector<uint8_t> reply{1, 2};
        std::vector<uint8_t> OnIndicateConnect(port::net::PlayerId) override { return reply; }
    } rogue;
    port::net::Server server(kNetApplicationGuid, rogue);
    ASSERT_TRUE(server.Host(static_cast<uint16_t>(kBasePort + 7), {"Rogue", 0, 0}));

    NetClient client;
    client.EnumerateHosts("", "127.0.0.1", kBasePort + 7);
    ASSERT_TRUE(PollUntil([&] { client.Lock(); const bool any = !client.hosts.empty(); client.Unlock(); return any; }));
    EXPECT_FALSE(client.Connect(0));
    EXPECT_EQ(log.Count("short connect reply"), 1u);
    EXPECT_FALSE(client.connected);

    // Four bytes, lowest first, give the client id 5.
    rogue.reply = {5, 0, 0, 0};
    client.EnumerateHosts("", "127.0.0.1", kBasePort + 7);
    ASSERT_TRUE(PollUntil([&] { client.Lock(); const bool any = !client.hosts.empty(); client.Unlock(); return any; }));
    ASSERT_TRUE(client.Connect(0));
    EXPECT_EQ(client.localId, 5u);

    // A good table, then one claiming more players than it holds: the good one stays.
    std::vector<uint8_t> good;
    PutU32(good, 0);
    PutU32(good, 0);
    PutU32(good, 1);
    // One entry of four 32-bit words, 16 bytes in all, which together with the 12-byte header
    // matches the count of 1.
    for (uint32_t v : {0u, 5u, 0u, 0u}) PutU32(good, v);
    ASSERT_TRUE(server.SetServerInfo({"Rogue", good}));
    // The table is taken over as it arrives, without an Update, so this polls without pumping.
    ASSERT_TRUE(PollUntil([&] { MutexLock l(client.mutex); return client.players.size() == 1; }));
    EXPECT_EQ(client.localIndex, 0);
    std::vector<uint8_t> bad = good;
    // Bytes 8 to 11 hold the player count. Changing the first of them claims far more players than
    // the one entry behind it.
    bad[8] = 200;
    ASSERT_TRUE(server.SetServerInfo({"Rogue", bad}));
    // Waits for the log line first: only then has the bad table been looked at, and the unchanged
    // count below proves that it was refused.
    ASSERT_TRUE(PollUntil([&] { return log.Count("bad server information") == 1; }));
    {
        MutexLock l(client.mutex);
        EXPECT_EQ(client.players.size(), 1u);
    }
    // A table without players empties the list and leaves localIndex as it was.
    std::vector<uint8_t> none;
    PutU32(none, 0);
    PutU32(none, 0);
    PutU32(none, 0);
    ASSERT_TRUE(server.SetServerInfo({"Rogue", none}));
    ASSERT_TRUE(PollUntil([&] { MutexLock l(client.mutex); return client.players.empty(); }));
    EXPECT_EQ(client.localIndex, 0);
}

TEST(NetFaults, ShortClientInformationAndEmptyMessagesAreDropped) {
    LogRecorder log;
    // Listens for type 0, so an empty message mistaken for one with a zero type byte would be
    // caught. It is declared before the server and therefore outlives it.
    TypedServerHandler any(0);
    NetServer server("t", "Strict", kBasePort + 8, 4);
    server.RegisterHandler(&any);

    // A raw session client sends what a NetClient never would.
    struct Quiet : port::net::ClientCallbacks {} callbacks;
    port::net::Client raw(kNetApplicationGuid, callbacks);
    port::net::Address address;
    ASSERT_TRUE(port::net::ResolveAddress("127.0.0.1", static_cast<uint16_t>(kBasePort + 8), address));
    ASSERT_TRUE(raw.Connect(address));
    // Two bytes are not enough for an id, so the player stays connected but is left without one.
    ASSERT_TRUE(raw.SetClientInfo({"Short", {1, 2}}));
    // An empty message has no type byte to choose a handler by, so it must be dropped before
    // dispatch.
    ASSERT_TRUE(raw.Send({}, {true, false, false, 0}));
    ASSERT_TRUE(PollUntil([&] {
        return log.Count("short client information") == 1 && log.Count("empty message") == 1;
    }, [&] { server.Update(); }));
    // Declared last and so released first, before the raw client and the server are torn down.
    MutexLock lock(server.mutex);
    ASSERT_EQ(server.players.size(), 1u);
    EXPECT_FALSE(server.players[0].hasId);
    EXPECT_TRUE(any.messages.empty());
}

// The clock that paces the lines about bad messages, moved by the test alone.
std::atomic<uint32_t> g_now{0};
// A plain function, because the log clock is passed as a function pointer. The value behind it is
// atomic, since network threads may read it while the test moves it.
uint32_t TestClock() { return g_now.load(); }

TEST(NetFaults, FloodsOfEmptyMessagesAreToldOnceASecondWithTheirCount) {
    constexpr int kFlood = 8;
    LogRecorder log;
    g_now = 70000;
    // Each line must appear exactly once: the first message on its own, and the rest summed up in
    // a single line.
    auto told = [&](std::string_view first, std::string_view rest) {
        return log.Count(first) == 1 && log.Count(rest) == 1;
    };

    // A raw session client floods the server; a good message after the flood shows it was seen.
    TypedServerHandler any(9);
    NetServer server("t", "Strict", kBasePort + 15, 4);
    // Set before anybody connects, so that the flood is timed by the test clock from its first
    // message.
    server.SetLogClock(&TestClock);
    server.RegisterHandler(&any);
    struct Quiet : port::net::ClientCallbacks {} callbacks;
    port::net::Client raw(kNetApplicationGuid, callbacks);
    port::net::Address address;
    ASSERT_TRUE(port::net::ResolveAddress("127.0.0.1", static_cast<uint16_t>(kBasePort + 15), address));
    ASSERT_TRUE(raw.Connect(address));
    // The clock stands still during the flood, so only the first of the eight messages gets its
    // own line and the other seven are just counted.
    for (int i = 0; i < kFlood; ++i) ASSERT_TRUE(raw.Send({}, {true, false, false, 0}));
    const uint8_t good[] = {9, 1};
    ASSERT_TRUE(raw.Send(good, {true, false, false, 0}));
    ASSERT_TRUE(PollUntil([&] { return any.messages.size() == 1; }, [&] { server.Update(); }));
    EXPECT_EQ(log.Count("ZKNET: Dropped an empty message from player"), 1u);
    // Moves the clock by exactly one interval. The next Update then reports what was held back: 8
    // sent less 1 told makes 7.
    g_now += port::net::LineLimit::kIntervalMs;
    server.Update();
    EXPECT_TRUE(told("ZKNET: Dropped an empty message from player", "ZKNET: Dropped 7 more empty messages"));

    // A raw session server floods a client the same way.
    struct Rogue : port::net::ServerCallbacks {
        // A valid four-byte reply this time, so the client accepts the connection and the flood
        // can reach it.
        std::vector<uint8_t> OnIndicateConnect(port::net::PlayerId) override { return {5, 0, 0, 0}; }
    } rogue;
    port::net::Server rogueServer(kNetApplicationGuid, rogue);
    ASSERT_TRUE(rogueServer.Host(static_cast<uint16_t>(kBasePort + 16), {"Rogue", 0, 0}));
    TypedHandler mine(9);
    NetClient client;
    client.SetLogClock(&TestClock);
    client.RegisterHandler(&mine);
    client.EnumerateHosts("", "127.0.0.1", kBasePort + 16);
    ASSERT_TRUE(PollUntil([&] { client.Lock(); const bool any = !client.hosts.empty(); client.Unlock(); return any; }));
    ASSERT_TRUE(client.Connect(0));
    for (int i = 0; i < kFlood; ++i) rogueServer.Send(port::net::kAllPlayers, {}, {true, false, false, 0});
    // The same good message closes this flood; once its handler has it, the empty ones sent before
    // it have been seen too.
    rogueServer.Send(port::net::kAllPlayers, good, {true, false, false, 0});
    ASSERT_TRUE(PollUntil([&] { return mine.messages.size() == 1; }, [&] { client.Update(0.01f); }));
    EXPECT_EQ(log.Count("ZKCLIENT: Dropped an empty message"), 1u);
    g_now += port::net::LineLimit::kIntervalMs;
    // No new message is needed for the summary: Update alone notices that the interval is over and
    // writes the held-back count.
    client.Update(0.01f);
    EXPECT_TRUE(told("ZKCLIENT: Dropped an empty message", "ZKCLIENT: Dropped 7 more empty messages"));
    client.UnregisterHandler(&mine);
    server.UnregisterHandler(&any);
}

}  // namespace
}  // namespace zk
