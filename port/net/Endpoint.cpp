#include "port/net/Endpoint.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "port/net/Wire.h"

namespace port::net {
namespace {

std::atomic<LogFunction> g_log{nullptr};
thread_local Endpoint* t_serving = nullptr;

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
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Without it posted work waits for the next pass, which still comes within kServiceWaitMs.
    if (wakeFd_ < 0) Log(2, "ZKNET: No wake-up event (errno %d)", errno);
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
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
    }
    std::lock_guard host(hostMutex_);  // a direct sender may still hold it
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
    // One wake-up per batch: the flag is cleared by the service thread before it takes the
    // outbox, so work posted after that always writes the eventfd again.
    if (!wakePending_.exchange(true)) Wake();
}

void Endpoint::Submit(Command command, bool highPriority, bool flushAtOnce) {
    std::unique_lock host(hostMutex_, std::try_to_lock);
    if (host.owns_lock() && host_ && !stop_) {
        bool waiting = false;
        {
            std::lock_guard lock(outboxMutex_);
            waiting = !high_.empty() || !normal_.empty();
        }
        // Posted work goes first, so a direct send never overtakes an earlier one.
        if (!waiting) {
            command();
            const bool held = flushHolds_.load() != 0;
            if (flushAtOnce || (!held && !flushedDirectly_)) {
                // The first send since the service thread's last pass goes out at once.
                enet_host_flush(host_);
                flushDue_ = false;
                flushedDirectly_ = true;
                return;
            }
            flushDue_ = true;
            if (held) return;  // the release flushes
            // The rest of a burst is flushed together by the service thread's next pass, which
            // packs the messages into as few datagrams as fit.
            host.unlock();
            if (!wakePending_.exchange(true)) Wake();
            return;
        }
    }
    if (host.owns_lock()) host.unlock();
    Post(std::move(command), highPriority);
}

void Endpoint::ReleaseFlushes() {
    if (--flushHolds_ != 0) return;
    std::unique_lock host(hostMutex_, std::try_to_lock);
    if (host.owns_lock()) {
        if (flushDue_ && host_) enet_host_flush(host_);
        flushDue_ = false;
    } else {
        // The service thread is in a pass that may have serviced the host already: one more
        // pass sends what waits.
        Wake();
    }
}

void Endpoint::Wake() {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    // The counter only fails to grow when it is already huge, and then a wake-up is due anyway.
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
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

void Endpoint::ServiceHost() {
    // Sends what the commands queued, takes in every datagram waiting on the socket and hands
    // out the events; no waiting inside ENet.
    ENetEvent event;
    int result = enet_host_service(host_, &event, 0);
    while (result > 0) {
        OnEvent(event);
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        result = enet_host_check_events(host_, &event);
    }
    if (result < 0) Log(2, "ZKNET: Network service failed");
    // What the events' callbacks queued (welcomes, replies) goes out now, not after the sleep.
    enet_host_flush(host_);
    flushDue_ = false;
}

void Endpoint::WaitForWork() {
    pollfd fds[2] = {{host_->socket, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const nfds_t count = wakeFd_ >= 0 ? 2 : 1;
    if (poll(fds, count, kServiceWaitMs) > 0 && count == 2 && (fds[1].revents & POLLIN)) {
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = read(wakeFd_, &value, sizeof value);
    }
}

void Endpoint::Run() {
    t_serving = this;
    for (;;) {
        {
            std::lock_guard host(hostMutex_);
            flushedDirectly_ = false;
            RunCommands();  // also runs the final step posted by Stop
            if (stop_) break;
            OnTick();
            ServiceHost();
            TellOverdueLines();
            OnPassDone();
        }
        WaitForWork();
    }
    {
        std::lock_guard host(hostMutex_);
        RunCommands();
    }
    t_serving = nullptr;
}

void Endpoint::LogLimited(Limited kind, const char* format, ...) {
    uint32_t held = 0;
    if (!limits_[static_cast<size_t>(kind)].Admit(logClock_.load()(), held)) return;
    char line[768];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (held != 0) {
        Log(2, "%s, and %u more since the last line", line, held);
    } else {
        Log(2, "%s", line);
    }
}

void Endpoint::TellOverdueLines() {
    // The lines held back are told once their second is over, even when no further bad input
    // comes to carry them.
    static constexpr const char* kSummaries[] = {
        "ZKNET: Dropped %u more bad datagrams since the last line",
        "ZKNET: Dropped %u more bad control messages since the last line",
        "ZKNET: Refused %u more connections of another application since the last line",
        "ZKNET: Refused %u more connections to the full session since the last line",
    };
    static_assert(std::size(kSummaries) == static_cast<size_t>(Limited::Count));
    const uint32_t now = logClock_.load()();
    for (size_t i = 0; i < std::size(kSummaries); ++i) {
        if (const uint32_t held = limits_[i].TakeOverdue(now)) Log(2, kSummaries[i], held);
    }
}

void Endpoint::ReportDroppedDatagram(const char* kind, const ENetAddress& from, size_t bytes) {
    LogLimited(Limited::BadDatagram, "ZKNET: Dropped a bad %s from %s (%zu bytes)", kind,
               FromEnet(from).ToText().c_str(), bytes);
}

int Endpoint::Intercept(ENetHost* host, ENetEvent*) {
    Endpoint* self = t_serving;
    if (!self || self->host_ != host) return 0;
    return self->OnDatagram(std::span<const uint8_t>(host->receivedData, host->receivedDataLength),
                            host->receivedAddress)
               ? 1
               : 0;
}

void Endpoint::SetPeerTimeout(ENetPeer* peer) {
    // Minimum and maximum alike: the silence alone decides, not the count of resends, which
    // depends on the round trip measured before it.
    enet_peer_timeout(peer, 0, kPeerTimeoutMs, kPeerTimeoutMs);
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
