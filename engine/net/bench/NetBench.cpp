// Loopback round trips and message rates: our session layer beside a bare ENet echo. Bounded in
// time and count; every address is 127.0.0.1 on ports of these benchmarks only (25300-25309).
#include <benchmark/benchmark.h>

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/net/ClientMessageHandler.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerMessageHandler.h"

namespace {

constexpr uint16_t kBareEchoPort = 25300;
constexpr uint32_t kSessionPort = 25301;

// A bare ENet echo server on its own thread, and a bare client on the benchmark thread.
class BareEcho {
public:
    // A step that fails leaves ready_ false, and the destructor releases whatever was created up
    // to then.
    BareEcho() {
        enet_initialize();
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = kBareEchoPort;
        // Room for 4 peers with 2 channels each; the zeros set no bandwidth limit in either
        // direction.
        server_ = enet_host_create(&address, 4, 2, 0, 0);
        client_ = enet_host_create(nullptr, 1, 2, 0, 0);
        if (!server_ || !client_) return;
        // From here until the join only this thread touches server_, as an ENet host must not be
        // used from two threads at once. It has to run before the client connects, because it
        // answers the handshake.
        thread_ = std::thread([this] {
            while (!stop_) {
                ENetEvent e;
                // Waits at most 1 ms for an event, so a change of stop_ is noticed soon.
                if (enet_host_service(server_, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_peer_send(e.peer, e.channelID, enet_packet_create(e.packet->data, e.packet->dataLength,
                                                                           e.packet->flags & ENET_PACKET_FLAG_RELIABLE));
                    // The echo packet holds its own copy of the bytes, so the received one can go
                    // at once.
                    enet_packet_destroy(e.packet);
                }
            }
        });
        // This only starts the connection; the handshake proceeds inside enet_host_service below,
        // which waits up to 2 seconds for it.
        peer_ = enet_host_connect(client_, &address, 2, 0);
        ENetEvent e;
        ready_ = peer_ && enet_host_service(client_, &e, 2000) > 0 && e.type == ENET_EVENT_TYPE_CONNECT;
    }
    ~BareEcho() {
        stop_ = true;
        // The thread must have ended before server_ is destroyed, since its loop services that
        // host.
        if (thread_.joinable()) thread_.join();
        if (client_) enet_host_destroy(client_);
        if (server_) enet_host_destroy(server_);
    }
    bool Ready() const { return ready_; }
    void Send(bool reliable) {
        uint8_t m[16] = {51};
        enet_peer_send(peer_, 0, enet_packet_create(m, sizeof m, reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
        // Puts the packet on the wire now; otherwise it would wait for the next enet_host_service
        // call in Receive.
        enet_host_flush(client_);
    }
    // Waits (at most 1 s) for n echoes.
    int Receive(int n) {
        // Servicing the client also handles acknowledgements and resends, so this loop keeps the
        // connection going as well as counting. At the deadline it answers with fewer than n.
        int got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (got < n && std::chrono::steady_clock::now() < deadline) {
            ENetEvent e;
            if (enet_host_service(client_, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(e.packet);
                ++got;
            }
        }
        return got;
    }

private:
    ENetHost* server_ = nullptr;
    ENetHost* client_ = nullptr;
    ENetPeer* peer_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool ready_ = false;
};

struct Counter : zk::ClientMessageHandler {
    Counter() { type = 51; }
    void HandleMessage(const uint8_t*, uint32_t) override { ++count; }
    int count = 0;
};

struct Echo : zk::ServerMessageHandler {
    Echo() { type = 51; }
    void HandleMessage(int, const uint8_t* payload, uint32_t size) override {
        // The payload lacks its type byte, so the reply starts with it again: the 16-byte message
        // of SessionEcho::Send arrives as 15 bytes and goes back as 16.
        uint8_t m[64] = {51};
        std::copy(payload, payload + std::min<uint32_t>(size, 63), m + 1);
        server->Send(m, size + 1, -1, 0, false, guaranteed, true);
    }
    // Set by SessionEcho::Send, so that the echo travels with the same reliability as the message
    // it answers.
    bool guaranteed = true;
};

// The session layer: a server echoing type-51 messages to its one client, both updated here as
// the game's main thread would.
class SessionEcho {
public:
    SessionEcho() : server_("bench", "Bench", kSessionPort, 4) {
        server_.RegisterHandler(&echo_);
        client_.RegisterHandler(&counter_);
        client_.EnumerateHosts("", "127.0.0.1", kSessionPort);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // The host may not have answered the search by the first attempt, so connecting is retried
        // every 5 ms for up to 3 seconds.
        while (std::chrono::steady_clock::now() < deadline && !ready_) {
            ready_ = client_.ConnectToFirstOpenHost();
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (ready_) client_.SetPlayerInfo("bench", nullptr, 0);
    }
    // counter_ is declared after client_ and therefore destroyed before it, so it is taken out
    // while both still exist.
    ~SessionEcho() { client_.UnregisterHandler(&counter_); }
    bool Ready() const { return ready_; }
    void Send(bool reliable) {
        echo_.guaranteed = reliable;
        uint8_t m[16] = {51};
        client_.Send(m, sizeof m, 0, false, reliable, true);
    }
    int Receive(int n) {
        // Counts from the value at entry, so echoes that were counted earlier are not credited to
        // this call.
        const int start = counter_.count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (counter_.count - start < n && std::chrono::steady_clock::now() < deadline) {
            // The server goes first, so a message that has reached it is echoed before the client
            // is updated. Yielding instead of sleeping adds no fixed delay to the measured time.
            server_.Update();
            client_.Update(0.0f);
            std::this_thread::yield();
        }
        return counter_.count - start;
    }

private:
    zk::NetServer server_;
    zk::NetClient client_;
    Counter counter_;
    Echo echo_;
    bool ready_ = false;
};

// An Echoer offers Ready, Send and Receive. It is built before the state loop, so connecting is
// not part of the measured time.
template <typename Echoer>
void RoundTrip(benchmark::State& state) {
    Echoer echo;
    if (!echo.Ready()) {
        state.SkipWithError("no loopback session");
        return;
    }
    for (auto _ : state) {
        echo.Send(true);
        if (echo.Receive(1) != 1) {
            state.SkipWithError("echo lost");  // reliable: only a broken session loses one
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
}

// Sends the whole batch before collecting any echo, so many messages are under way together,
// unlike in RoundTrip.
template <typename Echoer>
void Throughput(benchmark::State& state) {
    Echoer echo;
    if (!echo.Ready()) {
        state.SkipWithError("no loopback session");
        return;
    }
    const int batch = static_cast<int>(state.range(0));
    int64_t delivered = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) echo.Send(true);
        const int got = echo.Receive(batch);
        delivered += got;
        if (got != batch) {
            state.SkipWithError("echoes lost");
            break;
        }
    }
    // Each echo counts once though it crosses the network twice: 50 batches of 64 are 3200
    // messages, and if they take half a second the rate shown is 6400.
    state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
}

// The work is spread over threads and waits on the network: wall-clock time is what counts, and
// the message rate divides by it too.
BENCHMARK_TEMPLATE(RoundTrip, BareEcho)
    ->Name("Net/RoundTrip/BareEnet")->Iterations(500)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(RoundTrip, SessionEcho)
    ->Name("Net/RoundTrip/Session")->Iterations(500)->UseRealTime()->Unit(benchmark::kMicrosecond);
// One iteration is a batch of 64, so the reported time is that of the batch, not of a message.
BENCHMARK_TEMPLATE(Throughput, BareEcho)
    ->Name("Net/Throughput/BareEnet")->Arg(64)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Throughput, SessionEcho)
    ->Name("Net/Throughput/Session")->Arg(64)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
