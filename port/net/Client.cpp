/*
 * Runs the client side of a session over one ENet host: it searches for hosts, connects, sends and
 * reports what arrives. Public calls mostly check state and queue a lambda, which the service
 * thread runs at the start of a pass, before OnTick and the network events. The fields state_,
 * result_ and attempt_ are shared with callers under stateMutex_. Connect blocks on stateChanged_
 * until HandleControl has processed the welcome, or until failure or timeout. Callbacks run
 * without stateMutex_ held, so they may call IsConnected.
 */
#include "port/net/Client.h"

#include <chrono>
#include <vector>

#include "port/net/Wire.h"

namespace port::net {

Client::Client(const AppGuid& guid, ClientCallbacks& callbacks) : guid_(guid), callbacks_(callbacks) {
    InitialiseEnet();
    // Any local address, an ephemeral port.
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    any.port = 0;
    ENetHost* host = enet_host_create(&any, 1, wire::kChannelCount, 0, 0);
    if (!host) {
        Log(1, "ZKNET: Client host creation failed");
        return;
    }
    Start(host);
}

Client::~Client() {
    // The service thread calls this class's overrides and uses its members, so it has to end
    // before they are destroyed; the base destructor would be too late. The step runs in the
    // thread's last pass.
    Stop([this] {
        if (peer_) {
            enet_peer_disconnect_now(peer_, 0);
            peer_ = nullptr;
        }
    });
}

bool Client::StartHostSearch(const Address& target) {
    if (!Running()) return false;
    Post([this, target] {
        // Replaces any running search: one query loop per client.
        searching_ = true;
        searchTarget_ = ToEnet(target);
        nextQueryMs_ = NowMs();
    });
    return true;
}

void Client::CancelHostSearch() {
    if (!Running()) return;
    Post([this] { searching_ = false; }, true);
}

bool Client::IsConnected() const {
    std::lock_guard lock(stateMutex_);
    return state_ == State::Connected;
}

bool Client::Connect(const Address& server, uint32_t timeoutMs) {
    if (!Running()) return false;
    uint32_t attempt = 0;
    {
        std::lock_guard lock(stateMutex_);
        if (state_ != State::Idle) {
            Log(2, "ZKNET: Connect while already connected");
            return false;
        }
        state_ = State::Connecting;
        result_ = Result::Pending;
        // The number tells a queued step whose call it serves. If call 1 gives up before its step
        // runs and call 2 starts, the step finds 1 against 2 and leaves the new attempt alone.
        attempt = ++attempt_;
    }
    Post(
        [this, server, attempt] {
            {
                std::lock_guard lock(stateMutex_);
                if (attempt != attempt_ || state_ != State::Connecting) return;
            }
            if (peer_) {
                // The host has a single peer slot, so an old peer must be freed before the new
                // connect can get one.
                enet_peer_reset(peer_);
                peer_ = nullptr;
            }
            ENetAddress address = ToEnet(server);
            peer_ = enet_host_connect(host_, &address, wire::kChannelCount, wire::ConnectToken(guid_));
            if (!peer_) {
                Log(1, "ZKNET: Cannot start a connection to %s", server.ToText().c_str());
                FailConnect();
            }
        },
        true);

    std::unique_lock lock(stateMutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    stateChanged_.wait_until(lock, deadline, [this] { return result_ != Result::Pending; });
    // The welcome is being handed over: that takes no longer than one callback.
    stateChanged_.wait(lock, [this] { return state_ != State::Completing; });
    // Both are tested because the session can end between the welcome and this thread waking up:
    // then the result is Succeeded but the state is Idle again.
    if (result_ == Result::Succeeded && state_ == State::Connected) return true;

    // From here a late welcome is dropped, as HandleControl expects Connecting. The cleanup below
    // shares the high-priority queue with the next Connect's step and so runs before it.
    state_ = State::Idle;
    lock.unlock();
    Post(
        [this] {
            if (peer_) {
                enet_peer_reset(peer_);
                peer_ = nullptr;
            }
        },
        true);
    return false;
}

void Client::FailConnect() {
    {
        std::lock_guard lock(stateMutex_);
        if (state_ != State::Connecting) return;
        result_ = Result::Failed;
    }
    stateChanged_.notify_all();
}

void Client::Close() {
    if (!Running()) return;
    {
        std::lock_guard lock(stateMutex_);
        // Changed here and not in the queued step, so Send refuses at once and a following Connect
        // finds Idle. No OnSessionEnd follows, since enet_peer_disconnect_now raises no event.
        if (state_ == State::Connected) state_ = State::Idle;
    }
    Post(
        [this] {
            searching_ = false;
            if (peer_) {
                enet_peer_disconnect_now(peer_, 0);
                peer_ = nullptr;
            }
        },
        true);
}

bool Client::SetClientInfo(const PlayerInfo& info) {
    std::vector<uint8_t> message = wire::EncodeInfo(wire::kClientInfo, info);
    if (message.empty()) {
        Log(1, "ZKNET: Client information too large (%zu name bytes, %zu data bytes)", info.name.size(),
            info.data.size());
        return false;
    }
    if (!IsConnected()) return false;
    Post([this, message = std::move(message)] {
        if (peer_ && !SendPacket(peer_, wire::kControlChannel, message, ENET_PACKET_FLAG_RELIABLE)) {
            Log(1, "ZKNET: Client information not sent");
        }
    });
    return true;
}

bool Client::Send(std::span<const uint8_t> data, const SendOptions& options) {
    if (!IsConnected()) return false;
    // The step may run right here under the host lock or later on the service thread, so it owns a
    // copy of the data and tests peer_ itself. True from Send means accepted, not delivered.
    Submit(
        [this, message = std::vector<uint8_t>(data.begin(), data.end()), options, queued = NowMs()] {
            if (!peer_) return;
            // Unsigned subtraction survives the clock's wrap: queued at 0xFFFFFFF0 and run at 0x10
            // is 32 ms. A timeout of 0 never expires.
            if (options.timeoutMs != 0 && NowMs() - queued > options.timeoutMs) return;
            SendPacket(peer_, PacketChannel(options), message, PacketFlags(options));
            if (options.sync) enet_host_flush(host_);
        },
        options.highPriority, options.sync);
    return true;
}

void Client::OnTick() {
    if (!searching_) return;
    const uint32_t now = NowMs();
    // The signed difference orders times across the wrap: with the query due at 0xFFFFFFFB and now
    // at 5 it is 10, so the query is sent.
    if (static_cast<int32_t>(now - nextQueryMs_) < 0) return;
    nextQueryMs_ = now + kSearchRetryMs;
    const std::vector<uint8_t> query = wire::EncodeQuery({guid_, now});
    ENetBuffer buffer{};
    buffer.data = const_cast<uint8_t*>(query.data());
    buffer.dataLength = query.size();
    if (enet_socket_send(host_->socket, &searchTarget_, &buffer, 1) < 0) {
        Log(2, "ZKNET: Host query to %s not sent", FromEnet(searchTarget_).ToText().c_str());
    }
}

bool Client::OnDatagram(std::span<const uint8_t> data, const ENetAddress& from) {
    if (!wire::IsReply(data)) {
        // False passes the datagram on to ENet; true ends its handling here.
        if (wire::LooksLikeEnet(data, host_->peerCount)) return false;
        ReportDroppedDatagram("datagram", from, data.size());
        return true;
    }
    std::optional<wire::Reply> reply = wire::DecodeReply(data);
    if (!reply) {
        ReportDroppedDatagram("host reply", from, data.size());
        return true;
    }
    if (reply->guid != guid_ || !searching_) return true;
    {
        // A connect is under way: the search is about to be cancelled, and the caller of
        // Connect may hold the lock that a host callback takes.
        std::lock_guard lock(stateMutex_);
        if (state_ == State::Connecting || state_ == State::Completing) return true;
    }
    HostReply found;
    found.sender = FromEnet(from);
    found.session = std::move(reply->session);
    found.responseData = std::move(reply->responseData);
    found.latencyMs = NowMs() - reply->token;
    callbacks_.OnHostFound(found);
    return true;
}

void Client::HandleControl(std::span<const uint8_t> message) {
    const uint8_t kind = message.empty() ? 0 : message[0];
    if (kind == wire::kWelcome) {
        std::optional<std::vector<uint8_t>> reply = wire::DecodeWelcome(message);
        {
            std::lock_guard lock(stateMutex_);
            if (!reply || state_ != State::Connecting) {
                Log(2, "ZKNET: Dropped an unexpected welcome (%zu bytes)", message.size());
                return;
            }
            // Completing keeps Connect waiting past its deadline while the callback runs, and the
            // lock is free meanwhile.
            state_ = State::Completing;
        }
        // The search has found what it was for; the caller cancels it too, but answers already
        // on their way would otherwise still be reported.
        searching_ = false;
        const bool accepted = callbacks_.OnConnectComplete(*reply);
        {
            std::lock_guard lock(stateMutex_);
            state_ = accepted ? State::Connected : State::Connecting;
            result_ = accepted ? Result::Succeeded : Result::Failed;
        }
        stateChanged_.notify_all();
        if (!accepted && peer_) {
            enet_peer_disconnect_now(peer_, 0);
            peer_ = nullptr;
        }
        return;
    }
    if (kind == wire::kServerInfo && IsConnected()) {
        if (std::optional<PlayerInfo> info = wire::DecodeInfo(wire::kServerInfo, message)) {
            callbacks_.OnServerInfo(*info);
            return;
        }
    }
    LogLimited(Limited::BadControl, "ZKNET: Dropped a bad control message (%zu bytes)", message.size());
}

void Client::OnEvent(ENetEvent& event) {
    // Events of a peer that a later step replaced or dropped must not touch the current attempt.
    if (event.peer != peer_) return;
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        // The handshake kept ENet's own limits; the session rides out longer silences.
        SetPeerTimeout(event.peer);
        break;  // the welcome completes the connect
    case ENET_EVENT_TYPE_DISCONNECT: {
        peer_ = nullptr;
        bool ended = false;
        {
            std::lock_guard lock(stateMutex_);
            if (state_ == State::Connecting) {
                result_ = Result::Failed;
            } else if (state_ == State::Connected) {
                state_ = State::Idle;
                ended = true;
            }
        }
        stateChanged_.notify_all();
        if (ended) callbacks_.OnSessionEnd();
        break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
        // The view is valid during this call only: ServiceHost destroys the packet afterwards, so
        // a callback that keeps the data must copy it.
        std::span<const uint8_t> data(event.packet->data, event.packet->dataLength);
        if (event.channelID == wire::kControlChannel) {
            HandleControl(data);
        } else if (IsConnected()) {
            callbacks_.OnReceive(data);
        }
        break;
    }
    default:
        break;
    }
}

uint32_t Client::PendingSendCount() const {
    // peer_ is not read here; the service thread publishes ENet's share through the atomic after
    // each pass.
    return static_cast<uint32_t>(OutboxSize()) + enetPending_.load();
}

void Client::OnPassDone() {
    enetPending_.store(peer_ ? static_cast<uint32_t>(enet_list_size(&peer_->outgoingCommands)) : 0u);
}

}  // namespace port::net
