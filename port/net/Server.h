#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "port/net/Endpoint.h"
#include "port/net/Net.h"

namespace port::net {

// Called on the server's service thread, one at a time.
class ServerCallbacks {
public:
    virtual ~ServerCallbacks() = default;
    // The data that answers a host search.
    virtual std::vector<uint8_t> OnEnumQuery() { return {}; }
    // A client is being let in: the data of its welcome (its connect reply).
    virtual std::vector<uint8_t> OnIndicateConnect(PlayerId) { return {}; }
    // The welcome's data is no longer needed; always follows OnIndicateConnect.
    virtual void OnConnectReplyReturned(PlayerId) {}
    virtual void OnCreatePlayer(PlayerId) {}
    virtual void OnDestroyPlayer(PlayerId) {}
    virtual void OnClientInfo(PlayerId, const PlayerInfo&) {}
    virtual void OnReceive(PlayerId, std::span<const uint8_t>) {}
};

class Server : public Endpoint {
public:
    Server(const AppGuid& guid, ServerCallbacks& callbacks);
    ~Server() override;

    // Listens on the UDP port (every local address) and answers host searches there. False
    // (logged) when the port cannot be had.
    bool Host(uint16_t port, const SessionInfo& session);
    bool IsHosting() const { return Running(); }
    // Ends the session: every client is told, then the service thread stops. No callback
    // runs after it returns (the players are not reported destroyed one by one).
    void Close();

    void SetSession(const std::string& name, uint32_t maxPlayers);
    SessionInfo Session() const;
    // Sent to every connected client now (no wait).
    bool SetServerInfo(const PlayerInfo& info);
    // To one player or to kAllPlayers; false when there is no session.
    bool Send(PlayerId to, std::span<const uint8_t> data, const SendOptions& options);
    // The longest queue of messages waiting to go to any one player.
    uint32_t MaxPendingSendCount() const;
    uint32_t PlayerCount() const { return playerCount_.load(); }

    static constexpr size_t kMaxPeers = 64;

private:
    void OnEvent(ENetEvent& event) override;
    bool OnDatagram(std::span<const uint8_t> data, const ENetAddress& from) override;
    void OnPassDone() override;
    void Admit(ENetPeer* peer, uint32_t token);
    void HandleControl(PlayerId id, std::span<const uint8_t> message);
    void SendToAll(uint8_t channel, std::span<const uint8_t> data, uint32_t flags);
    void DisconnectAll();

    AppGuid guid_;
    ServerCallbacks& callbacks_;

    // Service thread only.
    std::unordered_map<ENetPeer*, PlayerId> players_;
    std::unordered_map<PlayerId, ENetPeer*> peers_;
    PlayerId nextPlayerId_ = 1;

    mutable std::mutex sessionMutex_;
    SessionInfo session_;
    std::atomic<uint32_t> playerCount_{0};
    std::atomic<uint32_t> enetPending_{0};  // the longest ENet queue after the last pass
};

}  // namespace port::net
