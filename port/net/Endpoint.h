#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include <enet/enet.h>

#include "port/net/Net.h"

namespace port::net {

// Milliseconds of a steady clock, wrapping at 32 bits like ENet's own time.
uint32_t NowMs();
// Once per process; harmless to call again.
void InitialiseEnet();
Address FromEnet(const ENetAddress& a);
ENetAddress ToEnet(const Address& a);

// What a client and a server share: the ENet host, the service thread that alone touches it,
// and the outbox through which other threads hand it work. The outbox lock is never held while
// the thread calls back, so a caller holding its own lock can always post.
class Endpoint {
public:
    Endpoint() = default;
    virtual ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

protected:
    using Command = std::function<void()>;

    // Takes the host and starts the service thread.
    void Start(ENetHost* host);
    // Runs finalStep on the service thread (when it runs), stops it and destroys the host.
    void Stop(Command finalStep);
    bool Running() const { return host_ != nullptr; }

    // Queues work for the service thread; high-priority work runs before the rest.
    void Post(Command command, bool highPriority = false);
    size_t OutboxSize() const;

    // Hooks run on the service thread.
    virtual void OnTick() {}
    virtual void OnEvent(ENetEvent& event) = 0;
    // A raw datagram before ENet sees it: true when it was ours (answered or dropped).
    virtual bool OnDatagram(std::span<const uint8_t> data, const ENetAddress& from) = 0;
    // After each pass, so that the pending counts can be read from any thread.
    virtual void OnPassDone() {}

    // Queues a packet to a peer (service thread only). Also frees the packet on failure.
    static bool SendPacket(ENetPeer* peer, uint8_t channel, std::span<const uint8_t> data, uint32_t flags);
    static uint32_t PacketFlags(const SendOptions& options);
    static uint8_t PacketChannel(const SendOptions& options);

    ENetHost* host_ = nullptr;

private:
    void Run();
    void RunCommands();
    void Wake();
    static int Intercept(ENetHost* host, ENetEvent* event);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    // The service thread sleeps in ENet's socket wait; a datagram to its own port wakes it at
    // once when work is posted, instead of at the end of its wait.
    ENetSocket wakeSocket_ = ENET_SOCKET_NULL;
    ENetAddress wakeTarget_{};
    std::atomic<bool> wakePending_{false};
    bool woken_ = false;  // service thread: the wake datagram cut the socket wait short
    mutable std::mutex outboxMutex_;
    std::deque<Command> high_;
    std::deque<Command> normal_;
};

}  // namespace port::net
