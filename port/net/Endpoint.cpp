#include "port/net/Endpoint.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "port/net/Wire.h"

namespace port::net {
namespace {

std::atomic<LogFunction> g_log{nullptr};
thread_local Endpoint* t_serving = nullptr;
constexpr uint8_t kWakeMagic[4] = {'Z', 'K', 'W', 'K'};

}  // namespace

void InitialiseEnet() {
    static const bool ok = enet_initialize() == 0;
    if (!ok) Log(1, "ZKNET: ENet initialisation failed");
}

void SetLogFunction(LogFunction fn) { g_log.store(fn); }

void Log(int level, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (LogFunction fn = g_log.load()) {
        fn(level, line);
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
}

uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Address FromEnet(const ENetAddress& a) { return Address{a.host, a.port}; }
ENetAddress ToEnet(const Address& a) {
    ENetAddress e{};
    e.host = a.host;
    e.port = a.port;
    return e;
}

std::string Address::HostText() const {
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    in_addr in{};
    in.s_addr = host;
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

std::string Address::ToText() const {
    return "x-zknet:/hostname=" + HostText() + ";port=" + std::to_string(port);
}

bool ResolveAddress(const std::string& hostName, uint16_t port, Address& out) {
    InitialiseEnet();
    ENetAddress a{};
    a.port = port;
    const std::string name = hostName.empty() ? std::string("127.0.0.1") : hostName;
    if (enet_address_set_host_ip(&a, name.c_str()) != 0 && enet_address_set_host(&a, name.c_str()) != 0) {
        Log(1, "ZKNET: Cannot resolve host %s", name.c_str());
        return false;
    }
    out = FromEnet(a);
    return true;
}

Endpoint::~Endpoint() {
    // Derived classes stop the thread in their own destructors; this catches a missed one.
    Stop(nullptr);
}

void Endpoint::Start(ENetHost* host) {
    InitialiseEnet();
    host_ = host;
    host_->intercept = &Endpoint::Intercept;
    ENetAddress bound{};
    if (enet_socket_get_address(host_->socket, &bound) == 0 && bound.port != 0) {
        wakeSocket_ = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        enet_address_set_host_ip(&wakeTarget_, "127.0.0.1");
        wakeTarget_.port = bound.port;
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void Endpoint::Stop(Command finalStep) {
    if (thread_.joinable()) {
        if (finalStep) Post(std::move(finalStep), true);
        stop_ = true;
        Wake();
        thread_.join();
    }
    if (wakeSocket_ != ENET_SOCKET_NULL) {
        enet_socket_destroy(wakeSocket_);
        wakeSocket_ = ENET_SOCKET_NULL;
    }
    if (host_) {
        enet_host_destroy(host_);
        host_ = nullptr;
    }
    std::lock_guard lock(outboxMutex_);
    high_.clear();
    normal_.clear();
}

void Endpoint::Post(Command command, bool highPriority) {
    {
        std::lock_guard lock(outboxMutex_);
        (highPriority ? high_ : normal_).push_back(std::move(command));
    }
    if (!wakePending_.exchange(true)) Wake();
}

void Endpoint::Wake() {
    if (wakeSocket_ == ENET_SOCKET_NULL) return;
    ENetBuffer buffer{};
    buffer.data = const_cast<uint8_t*>(kWakeMagic);
    buffer.dataLength = sizeof kWakeMagic;
    enet_socket_send(wakeSocket_, &wakeTarget_, &buffer, 1);
}

size_t Endpoint::OutboxSize() const {
    std::lock_guard lock(outboxMutex_);
    return high_.size() + normal_.size();
}

void Endpoint::RunCommands() {
    wakePending_ = false;  // work posted from here on sends a new wake
    std::deque<Command> high, normal;
    {
        std::lock_guard lock(outboxMutex_);
        high.swap(high_);
        normal.swap(normal_);
    }
    for (auto& c : high) c();
    for (auto& c : normal) c();
}

void Endpoint::Run() {
    t_serving = this;
    for (;;) {
        RunCommands();  // also runs the final step posted by Stop
        if (stop_) break;
        OnTick();
        ENetEvent event;
        int result = enet_host_service(host_, &event, 1);
        while (result > 0) {
            OnEvent(event);
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            result = enet_host_check_events(host_, &event);
        }
        if (result < 0 && !std::exchange(woken_, false)) Log(2, "ZKNET: Network service failed");
        OnPassDone();
    }
    RunCommands();
    t_serving = nullptr;
}

int Endpoint::Intercept(ENetHost* host, ENetEvent*) {
    Endpoint* self = t_serving;
    if (!self || self->host_ != host) return 0;
    if (host->receivedDataLength == sizeof kWakeMagic &&
        std::memcmp(host->receivedData, kWakeMagic, sizeof kWakeMagic) == 0) {
        // Ends enet_host_service at once; the outbox is run straight after.
        self->woken_ = true;
        return -1;
    }
    return self->OnDatagram(std::span<const uint8_t>(host->receivedData, host->receivedDataLength),
                            host->receivedAddress)
               ? 1
               : 0;
}

bool Endpoint::SendPacket(ENetPeer* peer, uint8_t channel, std::span<const uint8_t> data, uint32_t flags) {
    ENetPacket* packet = enet_packet_create(data.data(), data.size(), flags);
    if (!packet) return false;
    if (enet_peer_send(peer, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

uint32_t Endpoint::PacketFlags(const SendOptions& options) {
    return options.guaranteed ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
}

uint8_t Endpoint::PacketChannel(const SendOptions& options) {
    return options.guaranteed ? wire::kReliableChannel : wire::kUnreliableChannel;
}

}  // namespace port::net
