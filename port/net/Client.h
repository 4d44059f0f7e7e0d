#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

#include "port/net/Endpoint.h"
#include "port/net/Net.h"

namespace port::net {

// Called on the client's service thread, one at a time.
class ClientCallbacks {
public:
    virtual ~ClientCallbacks() = default;
    // A host answered the search (not reported while a connect is under way).
    virtual void OnHostFound(const HostReply&) {}
    // The server's welcome: its connect reply data. Called before Connect returns; answering
    // false refuses the reply, and Connect fails.
    virtual bool OnConnectComplete(std::span<const uint8_t>) { return true; }
    virtual void OnServerInfo(const PlayerInfo&) {}
    virtual void OnReceive(std::span<const uint8_t>) {}
    // The server closed the session or could no longer be reached.
    virtual void OnSessionEnd() {}
};

class Client : public Endpoint {
public:
    Client(const AppGuid& guid, ClientCallbacks& callbacks);
    ~Client() override;

    bool IsValid() const { return Running(); }

    // Searches for hosts at target: a query now and then every second until cancelled. A new
    // search replaces the running one.
    bool StartHostSearch(const Address& target);
    void CancelHostSearch();

    // Connects and waits (at most timeoutMs) for the server's welcome, which also ends the
    // host search. False when refused, unanswered, or already connected.
    bool Connect(const Address& server, uint32_t timeoutMs = 5000);
    // Leaves the session; the next Connect may follow at once.
    void Close();
    bool IsConnected() const;

    // The client information, sent to the server whenever it is set.
    bool SetClientInfo(const PlayerInfo& info);
    bool Send(std::span<const uint8_t> data, const SendOptions& options);
    // Messages waiting to go out: those not yet taken by the service thread, and ENet's queue
    // as it stood after the thread's last pass.
    uint32_t PendingSendCount() const;

    static constexpr uint32_t kSearchRetryMs = 1000;

private:
    enum class State { Idle, Connecting, Completing, Connected };
    enum class Result { Pending, Succeeded, Failed };

    void OnTick() override;
    void OnEvent(ENetEvent& event) override;
    bool OnDatagram(std::span<const uint8_t> data, const ENetAddress& from) override;
    void OnPassDone() override;
    void HandleControl(std::span<const uint8_t> message);
    void FailConnect();

    AppGuid guid_;
    ClientCallbacks& callbacks_;

    // Service thread only.
    ENetPeer* peer_ = nullptr;
    bool searching_ = false;
    ENetAddress searchTarget_{};
    uint32_t nextQueryMs_ = 0;

    // Shared with the caller of Connect.
    mutable std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    State state_ = State::Idle;
    Result result_ = Result::Pending;
    uint32_t attempt_ = 0;  // which Connect the service thread is working for

    std::atomic<uint32_t> enetPending_{0};
};

}  // namespace port::net
