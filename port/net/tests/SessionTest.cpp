/*
 * Runs real clients and servers against each other over loopback UDP and checks what reached each
 * side. Callbacks and log lines may arrive on other threads, so the recorders and g_log sit behind
 * mutexes, and results that come later are polled with WaitFor instead of being expected at once.
 * NetSession installs RecordLog around each of its tests, so log lines can be counted from an
 * empty list. The tests of log pacing replace the clock with g_now, which moves only when the test
 * moves it. Each test that opens ports has its own offsets from kBasePort, so a late datagram of
 * one test cannot reach another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "port/net/Client.h"
#include "port/net/Server.h"
#include "port/net/Wire.h"

using namespace port::net;

namespace {

// Ports of this test binary only: 25100-25149.
constexpr uint16_t kBasePort = 25100;

// Client and server must hold the same value to be matched. The refusal tests flip the lowest bit
// of its first byte (0xBA becomes 0xBB) to pose as another application.
const AppGuid kGuid{0xBA, 0xBE, 0xCA, 0xFE, 0xDE, 0xAD, 0xBA, 0xBE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// Polls done every 2 ms until it holds or ms have passed on the steady clock, which wall clock
// changes do not move. No lock is held while done runs, so it takes whatever it needs itself. It
// may run many times: conditions that read a socket or service a host do that work on each poll.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Guards g_log, which is appended to from whichever thread logs and read by the test.
std::mutex g_logMutex;
std::vector<std::string> g_log;
void RecordLog(int, const char* line) {
    std::lock_guard lock(g_logMutex);
    g_log.emplace_back(line);
}
// Counts lines, not occurrences: each line adds 0 or 1, however often part appears in it.
size_t LogCount(const std::string& part) {
    std::lock_guard lock(g_logMutex);
    size_t n = 0;
    for (const auto& l : g_log) n += l.find(part) != std::string::npos;
    return n;
}

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns an Address. A failed lookup marks the test as failed and still returns a.
Address Loopback(uint16_t port) {
    Address a;
    EXPECT_TRUE(ResolveAddress("127.0.0.1", port, a));
    return a;
}

// Keeps a copy of whatever the client reports, each under m. Spans are copied into vectors because
// a span does not own the bytes it shows.
struct ClientRecorder : ClientCallbacks {
    std::mutex m;
    std::vector<HostReply> hosts;
    std::vector<uint8_t> welcome;
    std::vector<PlayerInfo> serverInfos;
    std::vector<std::vector<uint8_t>> received;
    int sessionEnds = 0;

    void OnHostFound(const HostReply& r) override { std::lock_guard l(m); hosts.push_back(r); }
    bool OnConnectComplete(std::span<const uint8_t> d) override { std::lock_guard l(m); welcome.assign(d.begin(), d.end()); return true; }
    void OnServerInfo(const PlayerInfo& i) override { std::lock_guard l(m); serverInfos.push_back(i); }
    void OnReceive(std::span<const uint8_t> d) override { std::lock_guard l(m); received.emplace_back(d.begin(), d.end()); }
    void OnSessionEnd() override { std::lock_guard l(m); ++sessionEnds; }
    // Runs f under the lock and returns its result by value, so the copy stays usable after the
    // lock is gone. The mutex is not recursive: f must not call With or a callback of the same
    // recorder.
    template <typename F> auto With(F f) { std::lock_guard l(m); return f(); }
};

// The server's counterpart, which also answers with fixed contents that the tests can recognise on
// the client's side. OnEnumQuery touches no field and therefore takes no lock.
struct ServerRecorder : ServerCallbacks {
    std::mutex m;
    std::vector<PlayerId> created, destroyed;
    std::vector<std::pair<PlayerId, PlayerInfo>> infos;
    std::vector<std::pair<PlayerId, std::vector<uint8_t>>> received;
    int indicated = 0, returned = 0;

    std::vector<uint8_t> OnEnumQuery() override { return {0xAA, 0xBB}; }
    // The reply carries the running number of the connect: the first client gets {1, 0, 0, 0}, the
    // next {2, 0, 0, 0}.
    std::vector<uint8_t> OnIndicateConnect(PlayerId) override { std::lock_guard l(m); ++indicated; return {static_cast<uint8_t>(indicated), 0, 0, 0}; }
    void OnConnectReplyReturned(PlayerId) override { std::lock_guard l(m); ++returned; }
    void OnCreatePlayer(PlayerId id) override { std::lock_guard l(m); created.push_back(id); }
    void OnDestroyPlayer(PlayerId id) override { std::lock_guard l(m); destroyed.push_back(id); }
    void OnClientInfo(PlayerId id, const PlayerInfo& i) override { std::lock_guard l(m); infos.emplace_back(id, i); }
    void OnReceive(PlayerId id, std::span<const uint8_t> d) override { std::lock_guard l(m); received.emplace_back(id, std::vector<uint8_t>(d.begin(), d.end())); }
    template <typename F> auto With(F f) { std::lock_guard l(m); return f(); }
};

class NetSession : public ::testing::Test {
protected:
    // The log is emptied before RecordLog is installed, so lines of an earlier test do not count.
    // The inner block gives the mutex back first, as RecordLog takes the same one.
    void SetUp() override {
        {
            std::lock_guard lock(g_logMutex);
            g_log.clear();
        }
        SetLogFunction(&RecordLog);
    }
    void TearDown() override { SetLogFunction(nullptr); }
};

TEST(NetPort, GamePortIsLowBitsOfSessionValue) {
    EXPECT_EQ(PortFromSessionValue(764899), kGamePort);
    Address a;
    ASSERT_TRUE(ResolveAddress("", 1234, a));
    EXPECT_EQ(a.HostText(), "127.0.0.1");
    EXPECT_EQ(a.ToText(), "x-zknet:/hostname=127.0.0.1;port=1234");
}

// Takes one client and one server through a whole session: search, connect, information both ways,
// messages both ways, close. Each stage waits for the effect of the one before it, so the order of
// the blocks matters.
TEST_F(NetSession, SearchConnectInformationAndMessagesBothWays) {
    const uint16_t port = kBasePort + 1;
    ServerRecorder sr;
    Server server(kGuid, sr);
    ASSERT_TRUE(server.Host(port, {"Dogfight", 4, 0}));

    ClientRecorder cr;
    Client client(kGuid, cr);
    ASSERT_TRUE(client.StartHostSearch(Loopback(port)));
    ASSERT_TRUE(WaitFor([&] { return cr.With([&] { return !cr.hosts.empty(); }); }));
    // Copied out under the lock, since the search is still running and another reply may grow the
    // vector.
    HostReply host = cr.With([&] { return cr.hosts[0]; });
    EXPECT_EQ(host.session.name, "Dogfight");
    EXPECT_EQ(host.session.maxPlayers, 4u);
    // The session was hosted with a count of 0 and nobody has connected yet: the 1 is the server
    // counting itself.
    EXPECT_EQ(host.session.currentPlayers, 1u);
    EXPECT_EQ(host.responseData, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(host.sender, Loopback(port));

    ASSERT_TRUE(client.Connect(host.sender));
    client.CancelHostSearch();
    EXPECT_TRUE(client.IsConnected());
    // The first value that OnIndicateConnect hands out. It is read without waiting, so Connect may
    // return true only after OnConnectComplete has run.
    EXPECT_EQ(cr.With([&] { return cr.welcome; }), (std::vector<uint8_t>{1, 0, 0, 0}));
    ASSERT_TRUE(WaitFor([&] { return sr.With([&] { return sr.created.size() == 1; }); }));
    // Also read without waiting: by the time the player's creation is seen, OnConnectReplyReturned
    // must have run exactly once.
    EXPECT_EQ(sr.With([&] { return sr.returned; }), 1);
    const PlayerId id = sr.With([&] { return sr.created[0]; });
    EXPECT_FALSE(client.Connect(host.sender));  // already connected

    ASSERT_TRUE(client.SetClientInfo({"Ace", {1, 2}}));
    ASSERT_TRUE(WaitFor([&] { return sr.With([&] { return sr.infos.size() == 1; }); }));
    EXPECT_EQ(sr.With([&] { return sr.infos[0].second.name; }), "Ace");

    ASSERT_TRUE(server.SetServerInfo({"Host", {5, 6, 7}}));
    ASSERT_TRUE(WaitFor([&] { return cr.With([&] { return cr.serverInfos.size() == 1; }); }));
    EXPECT_EQ(cr.With([&] { return cr.serverInfos[0].data; }), (std::vector<uint8_t>{5, 6, 7}));

    const uint8_t up[] = {51, 1, 2, 3};
    // Both sends carry the same four bytes under different flags, so the check of received[0]
    // holds whichever of them arrives first.
    ASSERT_TRUE(client.Send(up, {true, true, false, 0}));
    ASSERT_TRUE(client.Send(up, {false, false, true, 0}));
    ASSERT_TRUE(WaitFor([&] { return sr.With([&] { return sr.received.size() == 2; }); }));
    EXPECT_EQ(sr.With([&] { return sr.received[0]; }), std::make_pair(id, std::vector<uint8_t>(up, up + 4)));

    const uint8_t down[] = {0, 'h', 'i'};
    server.Send(id, down, {true, false, false, 0});
    // With one player connected, kAllPlayers yields one copy. Together with the send to id that
    // makes two messages, and the send to an unknown id must add none.
    server.Send(kAllPlayers, down, {false, false, false, 0});
    server.Send(id + 100, down, {true, false, false, 0});  // nobody has that id
    ASSERT_TRUE(WaitFor([&] { return cr.With([&] { return cr.received.size() >= 2; }); }));
    // Two messages are in already; the pause gives a wrongly delivered third one time to show up
    // before the exact count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(cr.With([&] { return cr.received.size(); }), 2u);

    server.Close();
    // Closing the server must end the client's session by itself, and the callback has to come
    // once, not once per cause.
    ASSERT_TRUE(WaitFor([&] { return cr.With([&] { return cr.sessionEnds == 1; }); }));
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(NetSession, BurstsOfReliableSendsArriveWholeAndInOrder) {
    // Sends go out directly or through the service thread, whichever is free: neither may
    // overtake the other (at one priority).
    const uint16_t port = kBasePort + 7;
    ServerRecorder sr;
    Server server(kGuid, sr);
    ASSERT_TRUE(server.Host(port, {"Burst", 4, 0}));
    ClientRecorder cr;
    Client client(kGuid, cr);
    ASSERT_TRUE(client.Connect(Loopback(port)));
    ASSERT_TRUE(WaitFor([&] { return server.PlayerCount() == 1; }));
    // at() throws on an empty vector, which fails the test, where operator[] would read past its
    // end.
    const PlayerId id = sr.With([&] { return sr.created.at(0); });

    constexpr int kCount = 500;
    // 500 messages need more than one byte of index, so it is split low byte first: 300 becomes 44
    // and 1, since 300 = 1 * 256 + 44. Each message is thus distinct and a swap or loss shows up.
    auto message = [](int i) {
        return std::vector<uint8_t>{51, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
    };
    for (int i = 0; i < kCount; ++i) {
        // Both directions are loaded in the same loop, and the third flag is set on every 11th and
        // every 13th message, so the two kinds of send are mixed in a different rhythm each way.
        ASSERT_TRUE(client.Send(message(i), {true, false, i % 11 == 0, 0}));
        ASSERT_TRUE(server.Send(id, message(i), {true, false, i % 13 == 0, 0}));
        if (i % 50 == 0) std::this_thread::yield();  // lets the service thread in between
    }
    ASSERT_TRUE(WaitFor([&] { return sr.With([&] { return sr.received.size(); }) == kCount; }));
    ASSERT_TRUE(WaitFor([&] { return cr.With([&] { return cr.received.size(); }) == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        // Position i must hold message i. ASSERT stops at the first mismatch, whose index is
        // printed, instead of reporting each one that follows from it.
        ASSERT_EQ(sr.With([&] { return sr.received[i].second; }), message(i)) << i;
        ASSERT_EQ(cr.With([&] { return cr.received[i]; }), message(i)) << i;
    }
}

TEST_F(NetSession, FullSessionAndOtherApplicationAreRefused) {
    const uint16_t port = kBasePort + 2;
    ServerRecorder sr;
    Server server(kGuid, sr);
    ASSERT_TRUE(server.Host(port, {"Small", 2, 0}));  // the server and one client

    ClientRecorder c1, c2, c3;
    Client first(kGuid, c1), second(kGuid, c2);
    ASSERT_TRUE(first.Connect(Loopback(port)));
    EXPECT_FALSE(second.Connect(Loopback(port), 2000));
    EXPECT_GE(LogCount("session is full"), 1u);

    AppGuid other = kGuid;
    // The session is full at this point, yet the refusal expected below names the other
    // application, so a wrong guid has to be reported even when there is no room.
    other[0] ^= 1;
    Client stranger(other, c3);
    EXPECT_FALSE(stranger.Connect(Loopback(port), 2000));
    EXPECT_GE(LogCount("another application"), 1u);

    // Leaving frees the place, and the next connect may follow at once.
    first.Close();
    // PlayerCount leaves the server itself out, unlike the count in a search reply, so it drops to
    // 0 when the only client has gone. Without the wait, second could knock before the place is
    // free.
    ASSERT_TRUE(WaitFor([&] { return server.PlayerCount() == 0; }));
    EXPECT_TRUE(second.Connect(Loopback(port)));
    // first is closed already: a second Close must do no harm, and the same object must still be
    // able to try another Connect.
    first.Close();
    EXPECT_FALSE(first.Connect(Loopback(port), 2000));  // full again
}

// Nothing listens on the port used here. The 2 second bound is well above the 300 ms timeout to
// leave room for a slow machine.
TEST_F(NetSession, ConnectWithoutServerFailsWithinItsTimeout) {
    ClientRecorder cr;
    Client client(kGuid, cr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Connect(Loopback(kBasePort + 3), 300));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(NetSession, NewSearchReplacesTheRunningOne) {
    // A plain socket stands where the first search looks, counting its queries.
    ENetAddress listen{};
    listen.host = ENET_HOST_ANY;
    listen.port = kBasePort + 4;
    ENetSocket watcher = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_EQ(enet_socket_bind(watcher, &listen), 0);
    // Nonblocking, so that drain comes back at once when nothing is waiting.
    enet_socket_set_option(watcher, ENET_SOCKOPT_NONBLOCK, 1);
    // Empties the socket and returns how many datagrams it held. A result of 0 (nothing there) or
    // below (an error) ends the loop. The 64 byte buffer is ample for a query of kQuerySize, 24
    // bytes.
    auto drain = [&] {
        int n = 0;
        uint8_t buf[64];
        ENetBuffer b{};
        b.data = buf;
        b.dataLength = sizeof buf;
        ENetAddress from{};
        while (enet_socket_receive(watcher, &from, &b, 1) > 0) ++n;
        return n;
    };

    ClientRecorder cr;
    Client client(kGuid, cr);
    ASSERT_TRUE(client.StartHostSearch(Loopback(kBasePort + 4)));
    int queries = 0;
    // The count is added up because each drain removes what it counts.
    ASSERT_TRUE(WaitFor([&] { return (queries += drain()) >= 1; }));

    ASSERT_TRUE(client.StartHostSearch(Loopback(kBasePort + 5)));
    // Queries sent just before the replacement may still be on their way. They get 50 ms to arrive
    // and are thrown away, so they are not taken for queries of a surviving search.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    drain();
    // Longer than one retry interval: if the first search were still alive, it would have sent at
    // least one more query by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(Client::kSearchRetryMs + 300));
    EXPECT_EQ(drain(), 0);
    enet_socket_destroy(watcher);
}

// The clock that paces the lines about dropped datagrams, moved by the test alone.
std::atomic<uint32_t> g_now{0};
// Handed to the endpoints as their log clock. They may read it from their own threads while the
// test moves it, hence the atomic.
uint32_t TestClock() { return g_now.load(); }

// How many dropped datagrams the log has told of: one per line about a datagram, plus the count
// of drops that a line carries.
size_t DropsTold() {
    std::lock_guard lock(g_logMutex);
    size_t n = 0;
    for (const auto& l : g_log) {
        unsigned more = 0;
        // A result of 0 from find means that the line starts with the text, not merely that it
        // contains it.
        if (l.find("ZKNET: Dropped a bad") == 0) {
            const size_t at = l.find("and ");
            // A line with details stands for one drop plus the number after "and ", if there is
            // one: "and 3 more" makes 4, no such part makes 1.
            n += 1 + (at != std::string::npos && std::sscanf(l.c_str() + at, "and %u more", &more) == 1 ? more : 0);
        } else if (std::sscanf(l.c_str(), "ZKNET: Dropped %u more bad datagrams", &more) == 1) {
            // A line about the rest describes no datagram of its own, so only its number counts.
            n += more;
        }
    }
    return n;
}

TEST_F(NetSession, NoiseIsDroppedAndLoggedAtMostOnceASecondWithItsCount) {
    const uint16_t port = kBasePort + 6;
    ServerRecorder sr;
    Server server(kGuid, sr);
    // Set before the clock is installed and before Host, so the server never sees another time in
    // this test.
    g_now = 50000;
    server.SetLogClock(&TestClock);
    ASSERT_TRUE(server.Host(port, {"Noise", 4, 0}));
    ClientRecorder cr;
    Client client(kGuid, cr);
    ASSERT_TRUE(client.Connect(Loopback(port)));

    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress to = ToEnet(Loopback(port));
    // Takes its bytes by value because ENetBuffer wants a pointer to data that is not const.
    auto send = [&](std::vector<uint8_t> d) {
        ENetBuffer b{};
        b.data = d.data();
        b.dataLength = d.size();
        enet_socket_send(s, &to, &b, 1);
    };
    // The server answers a good query only after the datagrams sent before it: once the answer
    // is in, they have all been seen.
    auto settle = [&] {
        send(wire::EncodeQuery({kGuid, 7}));
        // Polls for the answer. The buffer of 1500 bytes exceeds kMaxReplySize, so a reply is read
        // whole; a result of 0 or below just means trying again.
        return WaitFor([&] {
            uint8_t buf[1500];
            ENetBuffer b{};
            b.data = buf;
            b.dataLength = sizeof buf;
            ENetAddress from{};
            const int n = enet_socket_receive(s, &from, &b, 1);
            return n > 0 && wire::DecodeReply(std::span<const uint8_t>(buf, static_cast<size_t>(n))).has_value();
        });
    };
    auto lines = [] { return LogCount("ZKNET: Dropped"); };
    std::vector<uint8_t> query = wire::EncodeQuery({kGuid, 1});
    // The last entry is a good query short of its final byte, 23 bytes instead of 24. It is sent
    // again by itself further down as noise[4].
    const std::vector<std::vector<uint8_t>> noise = {
        {0x00}, {}, {'Z', 'K', 'E', 'Q'}, {0x40, 0x00, 1, 2, 3, 4, 5, 6},
        std::vector<uint8_t>(query.begin(), query.end() - 1),
    };
    const size_t bad = noise.size() - 1;  // an empty datagram reads as none at all

    // A burst within one second: only its first datagram is told, with its sender and size.
    for (const auto& d : noise) send(d);
    ASSERT_TRUE(settle());
    EXPECT_EQ(lines(), 1u);
    EXPECT_EQ(DropsTold(), 1u);
    EXPECT_EQ(LogCount("ZKNET: Dropped a bad datagram from x-zknet:/hostname=127.0.0.1;port="), 1u);
    EXPECT_EQ(LogCount("(1 bytes)"), 1u);

    // Once the second is over the rest is told, without waiting for another bad datagram.
    g_now += Endpoint::kDropLineIntervalMs;
    // One drop has been told and three are held back; the next line must carry those three to
    // reach bad, which is 4.
    ASSERT_TRUE(WaitFor([&] { return DropsTold() == bad; }));
    EXPECT_EQ(lines(), 2u);

    // Not a line more until the next second is over, however many come.
    for (int round = 0; round < 3; ++round) {
        for (const auto& d : noise) send(d);
    }
    ASSERT_TRUE(settle());
    // One millisecond short of the interval: the 12 drops of the three rounds must still be held
    // back.
    g_now += Endpoint::kDropLineIntervalMs - 1;
    ASSERT_TRUE(settle());  // a pass has seen the clock
    EXPECT_EQ(lines(), 2u);
    g_now += 1;
    send(noise[4]);
    // 4 drops told before, 12 from the three rounds and this last one make 17, and they may take
    // only one further line.
    ASSERT_TRUE(WaitFor([&] { return DropsTold() == 4 * bad + 1; }));
    EXPECT_EQ(lines(), 3u);
    enet_socket_destroy(s);

    // The session carries on.
    const uint8_t m[] = {1, 2};
    client.Send(m, {true, false, false, 0});
    EXPECT_TRUE(WaitFor([&] { return sr.With([&] { return sr.received.size() == 1; }); }));
}

// Lines about input that a peer or a stranger can send at will: the first of a second is
// written with its details, the rest are counted and told once the second is over.
TEST_F(NetSession, BadControlMessagesAndRefusalsAreLoggedAtMostOnceASecondWithTheirCount) {
    constexpr int kFlood = 6;
    // How many of a kind the log has told of: one per line with its details (part), plus the
    // count that such a line or a line about the rest (one that ends in rest) carries.
    auto countOf = [](const std::string& part, const std::string& rest) {
        std::lock_guard lock(g_logMutex);
        size_t n = 0;
        for (const auto& l : g_log) {
            unsigned more = 0;
            if (l.find(part) != std::string::npos) {
                const size_t at = l.find(", and ");
                // A line with details counts as one plus its number: ", and 5 more" makes 6.
                n += 1 + (at != std::string::npos && std::sscanf(l.c_str() + at, ", and %u more", &more) == 1 ? more : 0);
            } else if (l.find(rest) != std::string::npos && std::sscanf(l.c_str(), "ZKNET: %*s %u more", &more) == 1) {
                // The %*s skips the verb, so the same format reads lines that begin with Dropped
                // and with Refused. Such a line adds only its number.
                n += more;
            }
        }
        return n;
    };
    g_now = 90000;

    // The server: bad control messages from a connected peer that speaks raw ENet.
    const uint16_t port = kBasePort + 8;
    ServerRecorder sr;
    Server server(kGuid, sr);
    server.SetLogClock(&TestClock);
    // Three places: the server itself, the raw peer and one ordinary client.
    ASSERT_TRUE(server.Host(port, {"Strict", 3, 0}));
    ENetHost* raw = enet_host_create(nullptr, 1, wire::kChannelCount, 0, 0);
    ASSERT_NE(raw, nullptr);
    ENetAddress to = ToEnet(Loopback(port));
    // The connect data has to be the digest of the server's own guid, or this peer would be
    // refused as another application. The handshake makes progress only while the raw host is
    // serviced, which happens next.
    ENetPeer* peer = enet_host_connect(raw, &to, wire::kChannelCount, wire::ConnectToken(kGuid));
    ENetEvent event;
    ASSERT_GT(enet_host_service(raw, &event, 2000), 0);
    ASSERT_EQ(event.type, ENET_EVENT_TYPE_CONNECT);
    // Services a raw host, dropping whatever it receives.
    auto serve = [&](ENetHost* h) {
        // The timeout of 0 keeps the poll from blocking. A received packet belongs to the
        // receiver, who must destroy it. The event variable is shared, so each call overwrites the
        // last event.
        if (enet_host_service(h, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        }
    };
    // Captures peer by reference: once peer is reassigned in the second half, the same lambda
    // sends to the client instead. ENet copies the bytes into the packet, so d may go out of
    // scope.
    auto control = [&](std::vector<uint8_t> d) {
        enet_peer_send(peer, wire::kControlChannel, enet_packet_create(d.data(), d.size(), ENET_PACKET_FLAG_RELIABLE));
    };
    // 0x7F is none of the three control message kinds.
    for (int i = 0; i < kFlood; ++i) control({0x7F, static_cast<uint8_t>(i)});
    control(wire::EncodeInfo(wire::kClientInfo, {"Late", {}}));  // arrives after the flood, in order
    // Sends the queued packets now. The wait below keeps servicing the host so that
    // acknowledgements and repeats still flow.
    enet_host_flush(raw);
    ASSERT_TRUE(WaitFor([&] {
        serve(raw);
        return sr.With([&] { return sr.infos.size() == 1; });
    }));
    EXPECT_EQ(LogCount("ZKNET: Dropped a bad control message from player"), 1u);

    // Strangers and latecomers knocking at the door.
    std::vector<std::unique_ptr<ClientRecorder>> recorders;
    // The clients are kept alive, so the one that gets in holds its place while others knock. Each
    // refers to its recorder, which therefore lives on the heap, where growth of the vector does
    // not move it. Declared after the recorders, the clients are destroyed first.
    std::vector<std::unique_ptr<Client>> clients;
    auto knock = [&](const AppGuid& guid) {
        recorders.push_back(std::make_unique<ClientRecorder>());
        clients.push_back(std::make_unique<Client>(guid, *recorders.back()));
        return clients.back()->Connect(Loopback(port), 2000);
    };
    AppGuid other = kGuid;
    other[0] ^= 1;
    for (int i = 0; i < kFlood; ++i) EXPECT_FALSE(knock(other));
    ASSERT_TRUE(knock(kGuid));  // the session's last place
    for (int i = 0; i < kFlood; ++i) EXPECT_FALSE(knock(kGuid));
    EXPECT_EQ(LogCount("another application"), 1u);
    EXPECT_EQ(LogCount("the session is full"), 1u);

    // Once the second is over, each kind tells its count in one line more.
    g_now += Endpoint::kDropLineIntervalMs;
    // With the clock frozen, each kind has told one event with details. The line that follows must
    // carry the other 5 to reach kFlood, 6.
    ASSERT_TRUE(WaitFor([&] {
        return countOf("ZKNET: Dropped a bad control message from player",
                       "more bad control messages since the last line") == kFlood &&
               countOf("another application from", "more connections of another application since") ==
                   kFlood &&
               countOf("the session is full", "more connections to the full session since") == kFlood;
    }));
    // One kind of drop and two kinds of refusal, at two lines each: 2 and 4.
    EXPECT_EQ(LogCount("ZKNET: Dropped"), 2u);
    EXPECT_EQ(LogCount("ZKNET: Refused"), 4u);
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(raw);
    server.Close();

    // The client: a server that speaks raw ENet sends bad control messages before its welcome.
    {
        std::lock_guard lock(g_logMutex);
        g_log.clear();
    }
    ENetAddress listen{};
    listen.host = ENET_HOST_ANY;
    listen.port = static_cast<uint16_t>(port + 1);
    ENetHost* rogue = enet_host_create(&listen, 1, wire::kChannelCount, 0, 0);
    ASSERT_NE(rogue, nullptr);
    ClientRecorder cr;
    Client client(kGuid, cr);
    client.SetLogClock(&TestClock);
    std::atomic<bool> connected{false};
    // Connect blocks until the welcome is in, and the rogue host answers only while this thread
    // services it, so the connect needs a thread of its own.
    std::thread connecting([&] { connected = client.Connect(Loopback(static_cast<uint16_t>(port + 1)), 3000); });
    ASSERT_GT(enet_host_service(rogue, &event, 2000), 0);
    ASSERT_EQ(event.type, ENET_EVENT_TYPE_CONNECT);
    peer = event.peer;
    for (int i = 0; i < kFlood; ++i) control({0x7F, static_cast<uint8_t>(i)});
    control(wire::EncodeWelcome(std::vector<uint8_t>{1, 0, 0, 0}));
    enet_host_flush(rogue);
    // Kept in a variable and asserted only after the join, because leaving the scope with a
    // joinable thread would terminate the program.
    const bool done = WaitFor([&] {
        serve(rogue);
        return client.IsConnected();
    });
    connecting.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(connected);
    EXPECT_EQ(LogCount("ZKNET: Dropped a bad control message"), 1u);
    g_now += Endpoint::kDropLineIntervalMs;
    EXPECT_TRUE(WaitFor([&] {
        serve(rogue);
        return countOf("ZKNET: Dropped a bad control message", "more bad control messages since the last line") ==
               kFlood;
    }));
    EXPECT_EQ(LogCount("ZKNET: Dropped"), 2u);
    client.Close();
    enet_host_destroy(rogue);
}

}  // namespace
