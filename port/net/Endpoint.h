#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include <enet/enet.h>

#include "port/net/LineLimit.h"
#include "port/net/Net.h"

namespace port::net {

// Milliseconds of a steady clock, wrapping at 32 bits like ENet's own time.
uint32_t NowMs();
// Once per process; harmless to call again.
void InitialiseEnet();
Address FromEnet(const ENetAddress& a);
ENetAddress ToEnet(const Address& a);

// What a client and a server share: the ENet host, the service thread that services it, and
// the outbox through which other threads hand it work. The host lock is held by the service
// thread for each whole pass (its callbacks included) and by a sender that finds the host idle;
// other threads only ever try it, and the outbox lock is never held while the thread calls back,
// so a caller holding its own lock can always post. Posting wakes the thread at once.
class Endpoint {
public:
    Endpoint() = default;
    virtual ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // The millisecond clock that paces the lines about bad input (tests set their own).
    using Clock = uint32_t (*)();
    void SetLogClock(Clock clock) { logClock_.store(clock ? clock : &NowMs); }

    // While held (by any thread, nesting), sends made at once are not flushed one by one: the
    // last release flushes them together. For bursts of sends, such as the replies that one
    // dispatch of received messages makes.
    void HoldFlushes() { ++flushHolds_; }
    void ReleaseFlushes();

    static constexpr uint32_t kDropLineIntervalMs = LineLimit::kIntervalMs;

protected:
    using Command = std::function<void()>;

    // Takes the host and starts the service thread.
    void Start(ENetHost* host);
    // Runs finalStep on the service thread (when it runs), stops it and destroys the host.
    void Stop(Command finalStep);
    bool Running() const { return host_ != nullptr; }

    // Queues work for the service thread; high-priority work runs before the rest.
    void Post(Command command, bool highPriority = false);
    // Work that sends: runs at once on the calling thread when the service thread is asleep
    // between passes and nothing posted waits before it; otherwise posted like any other. The
    // first such send since the thread's last pass is flushed at once, sparing it the thread's
    // wake-up; the rest of a burst is flushed by the thread's next pass, or by the release when
    // flushes are held. flushAtOnce (a synchronous send) always flushes.
    void Submit(Command command, bool highPriority = false, bool flushAtOnce = false);
    size_t OutboxSize() const;

    // Hooks run on the service thread.
    virtual void OnTick() {}
    virtual void OnEvent(ENetEvent& event) = 0;
    // A raw datagram before ENet sees it: true when it was ours (answered or dropped).
    virtual bool OnDatagram(std::span<const uint8_t> data, const ENetAddress& from) = 0;
    // After each pass, so that the pending counts can be read from any thread.
    virtual void OnPassDone() {}

    // The lines that a peer or a stranger can provoke at will, each kind limited to one line a
    // second.
    enum class Limited { BadDatagram, BadControl, RefusedOtherApplication, RefusedFull, Count };
    // Writes a warning of its kind within the limit; a line written after some were held back
    // tells their count, and the service thread tells the rest once their second is over.
    void LogLimited(Limited kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Logs a datagram dropped before ENet saw it (kind: "datagram", "host query", ...), within
    // the limit of one line a second.
    void ReportDroppedDatagram(const char* kind, const ENetAddress& from, size_t bytes);

    // The time-out of a connected peer (kPeerTimeoutMs), set once its connection is made.
    static void SetPeerTimeout(ENetPeer* peer);
    // Queues a packet to a peer (under the host lock). Also frees the packet on failure.
    static bool SendPacket(ENetPeer* peer, uint8_t channel, std::span<const uint8_t> data, uint32_t flags);
    static uint32_t PacketFlags(const SendOptions& options);
    static uint8_t PacketChannel(const SendOptions& options);

    ENetHost* host_ = nullptr;

private:
    void Run();
    void RunCommands();
    void ServiceHost();
    void WaitForWork();
    void Wake();
    static int Intercept(ENetHost* host, ENetEvent* event);

    // The longest sleep of the service thread between passes when nothing arrives: it paces
    // ENet's own timers (resends, pings, time-outs), the host search and the drop lines.
    static constexpr int kServiceWaitMs = 10;

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex hostMutex_;
    std::atomic<int> flushHolds_{0};
    // Under the host lock: a send made at once waits for its flush; a direct flush was made
    // since the service thread's last pass.
    bool flushDue_ = false;
    bool flushedDirectly_ = false;
    // Between passes the service thread sleeps in poll() on the host's socket and this eventfd,
    // so a datagram or posted work wakes it at once; the time limit only paces ENet's timers.
    int wakeFd_ = -1;
    std::atomic<bool> wakePending_{false};
    mutable std::mutex outboxMutex_;
    std::deque<Command> high_;
    std::deque<Command> normal_;

    void TellOverdueLines();

    // Lines about bad input: a flood must not become a flood of log lines, so at most one a
    // second of each kind, with the count of the lines held back since the line before.
    std::atomic<Clock> logClock_{&NowMs};
    LineLimit limits_[static_cast<size_t>(Limited::Count)];
};

}  // namespace port::net
