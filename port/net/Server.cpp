/*
 * Runs the hosting side of a session, turning ENet events into player callbacks and outgoing
 * messages into ENet packets. A connection must pass Admit to get an id; its messages then go by
 * channel to HandleControl or straight to the callbacks, until its disconnect removes it. players_
 * and peers_ are two directions of one mapping and must change together, with playerCount_ copying
 * their size for other threads. Public methods reach the maps only through work given to Submit,
 * Post or Stop.
 */
#include "port/net/Server.h"

#include <algorithm>

#include "port/net/Wire.h"

namespace port::net {

namespace {
// Travels to the client as the data of its ENet disconnect; 0 is used for a close without such a
// reason.
constexpr uint32_t kRefusedWrongApplication = 1;
constexpr uint32_t kRefusedFull = 2;
}  // namespace

Server::Server(const AppGuid& guid, ServerCallbacks& callbacks) : guid_(guid), callbacks_(callbacks) {}

// The thread must stop here: it calls this class's overrides and members, which are gone by the
// time the base destructor runs.
Server::~Server() { Close(); }

bool Server::Host(uint16_t port, const SessionInfo& session) {
    if (Running()) {
        Log(2, "ZKNET: Server already hosting");
        return false;
    }
    InitialiseEnet();
    {
        // Stored before Start, because a host search may be answered as soon as the service thread
        // runs.
        std::lock_guard lock(sessionMutex_);
        session_ = session;
        session_.currentPlayers = 1;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    ENetHost* host = enet_host_create(&address, kMaxPeers, wire::kChannelCount, 0, 0);
    if (!host) {
        Log(1, "ZKNET: Cannot listen on port %u", static_cast<unsigned>(port));
        return false;
    }
    Start(host);
    return true;
}

void Server::Close() {
    Stop([this] { DisconnectAll(); });
}

void Server::DisconnectAll() {
    // Walks ENet's peer slots, not players_, to reach connections not yet admitted too. The
    // immediate disconnect raises no local event, so the maps are cleared by hand and
    // OnDestroyPlayer is not called.
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer* peer = &host_->peers[i];
        if (peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(peer, 0);
    }
    players_.clear();
    peers_.clear();
    playerCount_ = 0;
}

void Server::SetSession(const std::string& name, uint32_t maxPlayers) {
    std::lock_guard lock(sessionMutex_);
    session_.name = name;
    session_.maxPlayers = maxPlayers;
}

SessionInfo Server::Session() const {
    std::lock_guard lock(sessionMutex_);
    SessionInfo s = session_;
    s.currentPlayers = playerCount_.load() + 1;
    return s;
}

bool Server::SetServerInfo(const PlayerInfo& info) {
    // Encoded on the caller's thread so that an oversized message fails here; true means only that
    // the send was queued.
    std::vector<uint8_t> message = wire::EncodeInfo(wire::kServerInfo, info);
    if (message.empty()) {
        Log(1, "ZKNET: Server information too large (%zu name bytes, %zu data bytes)", info.name.size(),
            info.data.size());
        return false;
    }
    if (!Running()) return false;
    Post([this, message = std::move(message)] {
        SendToAll(wire::kControlChannel, message, ENET_PACKET_FLAG_RELIABLE);
        enet_host_flush(host_);
    });
    return true;
}

bool Server::Send(PlayerId to, std::span<const uint8_t> data, const SendOptions& options) {
    if (!Running()) return false;
    // The bytes are copied because the work may run after the caller's buffer is gone. An id that
    // has left by then is skipped silently, although Send returns true.
    Submit(
        [this, to, message = std::vector<uint8_t>(data.begin(), data.end()), options, queued = NowMs()] {
            // The unsigned difference holds across the clock's wrap: with a timeout of 100, a
            // message 100 ms old still goes and one 101 ms old is dropped.
            if (options.timeoutMs != 0 && NowMs() - queued > options.timeoutMs) return;
            if (to == kAllPlayers) {
                SendToAll(PacketChannel(options), message, PacketFlags(options));
            } else if (auto it = peers_.find(to); it != peers_.end()) {
                SendPacket(it->second, PacketChannel(options), message, PacketFlags(options));
            }
            if (options.sync) enet_host_flush(host_);
        },
        options.highPriority, options.sync);
    return true;
}

void Server::SendToAll(uint8_t channel, std::span<const uint8_t> data, uint32_t flags) {
    if (players_.empty()) return;
    ENetPacket* packet = enet_packet_create(data.data(), data.size(), flags);
    if (!packet) return;
    for (const auto& [peer, id] : players_) enet_peer_send(peer, channel, packet);
    // The peers share one packet, and each successful enet_peer_send adds a reference. At zero no
    // peer took it, so ENet would never free it.
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

void Server::Admit(ENetPeer* peer, uint32_t token) {
    const std::string from = FromEnet(peer->address).ToText();
    if (token != wire::ConnectToken(guid_)) {
        LogLimited(Limited::RefusedOtherApplication, "ZKNET: Refused a connection of another application from %s",
                   from.c_str());
        enet_peer_disconnect_now(peer, kRefusedWrongApplication);
        return;
    }
    uint32_t maxPlayers = 0;
    {
        std::lock_guard lock(sessionMutex_);
        maxPlayers = session_.maxPlayers;
    }
    // The server's own player counts towards the session's maximum.
    if (maxPlayers != 0 && players_.size() + 1 >= maxPlayers) {
        // With a maximum of 4, three clients fill the session: the next one finds 3 + 1 >= 4.
        LogLimited(Limited::RefusedFull, "ZKNET: Refused a connection from %s: the session is full", from.c_str());
        enet_peer_disconnect_now(peer, kRefusedFull);
        return;
    }
    // Used up even when the welcome then fails, so an id shown to the callbacks is not handed out
    // again.
    const PlayerId id = nextPlayerId_++;
    const std::vector<uint8_t> reply = callbacks_.OnIndicateConnect(id);
    const std::vector<uint8_t> welcome = wire::EncodeWelcome(reply);
    const bool sent = !welcome.empty() &&
                      SendPacket(peer, wire::kControlChannel, welcome, ENET_PACKET_FLAG_RELIABLE);
    callbacks_.OnConnectReplyReturned(id);
    if (!sent) {
        Log(1, "ZKNET: Welcome to %s not sent", from.c_str());
        enet_peer_disconnect_now(peer, 0);
        return;
    }
    SetPeerTimeout(peer);
    // Entered only after the welcome is queued, so no broadcast precedes it on the control
    // channel, and before OnCreatePlayer, so a send from there finds the peer.
    players_[peer] = id;
    peers_[id] = peer;
    playerCount_ = static_cast<uint32_t>(players_.size());
    callbacks_.OnCreatePlayer(id);
}

void Server::HandleControl(PlayerId id, std::span<const uint8_t> message) {
    if (std::optional<PlayerInfo> info = wire::DecodeInfo(wire::kClientInfo, message)) {
        callbacks_.OnClientInfo(id, *info);
        return;
    }
    LogLimited(Limited::BadControl, "ZKNET: Dropped a bad control message from player %u (%zu bytes)", id,
               message.size());
}

void Server::OnEvent(ENetEvent& event) {
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        Admit(event.peer, event.data);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        // A peer refused by Admit has no entry, so its end goes unreported. The id is copied out
        // before the erase invalidates the iterator.
        if (auto it = players_.find(event.peer); it != players_.end()) {
            const PlayerId id = it->second;
            peers_.erase(id);
            players_.erase(it);
            playerCount_ = static_cast<uint32_t>(players_.size());
            callbacks_.OnDestroyPlayer(id);
        }
        break;
    case ENET_EVENT_TYPE_RECEIVE: {
        auto it = players_.find(event.peer);
        if (it == players_.end()) break;
        std::span<const uint8_t> data(event.packet->data, event.packet->dataLength);
        if (event.channelID == wire::kControlChannel) {
            HandleControl(it->second, data);
        } else {
            callbacks_.OnReceive(it->second, data);
        }
        break;
    }
    default:
        break;
    }
}

bool Server::OnDatagram(std::span<const uint8_t> data, const ENetAddress& from) {
    // True keeps the datagram from ENet, false passes it on. Queries are picked out first, since
    // they share the socket with ENet's traffic.
    if (!wire::IsQuery(data)) {
        if (wire::LooksLikeEnet(data, host_->peerCount)) return false;
        ReportDroppedDatagram("datagram", from, data.size());
        return true;
    }
    std::optional<wire::Query> query = wire::DecodeQuery(data);
    if (!query) {
        ReportDroppedDatagram("host query", from, data.size());
        return true;
    }
    if (query->guid != guid_) return true;
    wire::Reply reply;
    reply.guid = guid_;
    reply.token = query->token;
    reply.session = Session();
    reply.responseData = callbacks_.OnEnumQuery();
    std::vector<uint8_t> datagram = wire::EncodeReply(reply);
    if (datagram.empty()) {
        // Too large for one datagram: answer without the data rather than not at all.
        Log(2, "ZKNET: Host reply data too large (%zu bytes), sent without it", reply.responseData.size());
        reply.responseData.clear();
        datagram = wire::EncodeReply(reply);
    }
    ENetBuffer buffer{};
    buffer.data = datagram.data();
    buffer.dataLength = datagram.size();
    enet_socket_send(host_->socket, &from, &buffer, 1);
    return true;
}

void Server::OnPassDone() {
    size_t longest = 0;
    // Measures the worst single player, not a sum: queues of 2 and 5 give 5, and 3 pieces of work
    // in the outbox then make MaxPendingSendCount return 8.
    for (const auto& [peer, id] : players_) longest = std::max(longest, enet_list_size(&peer->outgoingCommands));
    enetPending_.store(static_cast<uint32_t>(longest));
}

uint32_t Server::MaxPendingSendCount() const {
    // Work not yet taken by the service thread may be for any player: it counts for the longest.
    return static_cast<uint32_t>(OutboxSize()) + enetPending_.load();
}

}  // namespace port::net
