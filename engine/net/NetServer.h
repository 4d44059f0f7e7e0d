#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/Mutex.h"
#include "engine/core/Semaphore.h"
#include "engine/core/SharedString.h"
#include "engine/net/ServerMessageHandler.h"
#include "port/net/LineLimit.h"
#include "port/net/Server.h"

namespace zk {

// One connected client in the server's table.
struct NetPlayerInfo {
    uint32_t reserved = 0;  // written as 0 into the server information
    uint32_t id = 0;        // the client's localId, from its client information
    bool hasId = false;     // false until the client information has arrived
    SharedString name;
    port::net::PlayerId dpnid = 0;  // the session's own id of the player
    std::vector<uint8_t> data;
};

// The host's side of a network game: hosts the session, keeps the player table and publishes it
// as the server information, answers host searches with its own data, gives every connecting
// client a distinct id, and relays application messages. Received messages wait in `queue`
// until Update dispatches them on the main thread; the network thread hands them over through an
// inbox of its own, so a received message never waits for the main thread to release `mutex`.
class NetServer : private port::net::ServerCallbacks {
public:
    struct Queued {
        port::net::PlayerId sender;
        std::vector<uint8_t> data;
    };

    // title is not used; port is the session port value (its low 16 bits are the UDP port).
    NetServer(const SharedString& title, const SharedString& name, uint32_t port, int maxPlayers);
    ~NetServer() override;
    NetServer(const NetServer&) = delete;
    NetServer& operator=(const NetServer&) = delete;

    void RegisterHandler(ServerMessageHandler* handler);
    // Removes the handler and clears its `server`; its messages are dropped from then on, also
    // those of an Update that is dispatching. A screen that goes before the server calls it.
    void UnregisterHandler(ServerMessageHandler* handler);
    void SetSession(const SharedString& name, int maxPlayers);
    void SetServerInfo(const SharedString& name, const uint8_t* data, uint32_t size);
    void PublishServerInfo();
    int FindPlayer(port::net::PlayerId dpnid) const;
    // playerId -1 sends to every client; otherwise to the player with that id, if any.
    void Send(const uint8_t* data, uint32_t size, int playerId, float timeoutSeconds, bool sync, bool guaranteed,
              bool highPriority);
    uint32_t GetPendingSendCount() const;
    void Update();
    // The millisecond clock that paces the lines about bad messages (tests set their own).
    void SetLogClock(port::net::Endpoint::Clock clock);
    bool IsRunning() const { return port_ && port_->IsHosting(); }

    std::vector<ServerMessageHandler*> handlers;
    mutable Mutex mutex;     // recursive: handlers run under it and may send
    Semaphore connectLock{1, 1};  // from a connect indication until its reply is returned
    uint32_t connectReply = 0;    // the id the next connecting client gets
    std::vector<NetPlayerInfo> players;
    SharedString serverName;
    std::vector<uint8_t> serverData;
    std::vector<Queued> queue;

private:
    std::vector<uint8_t> OnEnumQuery() override;
    std::vector<uint8_t> OnIndicateConnect(port::net::PlayerId) override;
    void OnConnectReplyReturned(port::net::PlayerId) override;
    void OnCreatePlayer(port::net::PlayerId id) override;
    void OnDestroyPlayer(port::net::PlayerId id) override;
    void OnClientInfo(port::net::PlayerId id, const port::net::PlayerInfo& info) override;
    void OnReceive(port::net::PlayerId id, std::span<const uint8_t> data) override;
    void TakeInbox();

    std::mutex inboxMutex_;
    std::vector<Queued> inbox_;
    std::atomic<bool> inboxFilled_{false};  // lets Update pass an empty inbox without its lock
    // A player can send empty messages at will: told at most once a second, the rest counted.
    std::atomic<port::net::Endpoint::Clock> logClock_{&port::net::NowMs};
    port::net::LineLimit emptyMessages_;
    std::unique_ptr<port::net::Server> port_;
};

}  // namespace zk
