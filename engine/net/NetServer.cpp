/*
 * Hosts a session, gives each joining client a number, keeps the table of players and publishes it
 * to them, and dispatches received messages by their first byte. A player passes through three
 * steps: OnIndicateConnect sends its number, OnCreatePlayer adds an entry without an id, and
 * OnClientInfo fills in the id, name and data once the client sends them back. Messages go from
 * OnReceive into inbox_ under a lock of its own, and Update moves them to queue and calls the
 * handlers. The players, handlers and server data are guarded by mutex, which is locked again by
 * nested calls and so has to be recursive.
 */
#include "engine/net/NetServer.h"

#include <algorithm>

#include "engine/core/Debugger.h"
#include "engine/net/NetSession.h"
#include "engine/net/ServerInfoRecord.h"

namespace zk {

namespace {
uint32_t TimeoutMs(float seconds) {
    if (!(seconds > 0.0f)) return 0;
    const float ms = seconds * 1000.0f;
    return ms >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}
// Adds the host's own place: 8 players become a session maximum of 9, and NetClient subtracts the
// 1 again for display. A negative count gives 0.
uint32_t SessionMaximum(int maxPlayers) { return maxPlayers < 0 ? 0u : static_cast<uint32_t>(maxPlayers) + 1u; }
}  // namespace

NetServer::NetServer(const SharedString&, const SharedString& name, uint32_t port, int maxPlayers)
    : serverName(name) {
    ConnectNetLog();
    port_ = std::make_unique<port::net::Server>(kNetApplicationGuid, static_cast<port::net::ServerCallbacks&>(*this));
    port::net::SessionInfo session;
    session.name = std::string(name.View());
    session.maxPlayers = SessionMaximum(maxPlayers);
    // A failure to host is only logged; the constructor still completes.
    if (port_->Host(port::net::PortFromSessionValue(port), session)) {
        Debugger::Get().Log(1, "ZKNET: Server running");
    } else {
        Debugger::Get().Log(1, "ZKNET: Server connect failed");
    }
}

NetServer::~NetServer() {
    {
        // Released before Close, so callbacks that lock mutex, such as OnDestroyPlayer, can finish
        // while the session ends.
        MutexLock lock(mutex);
        for (ServerMessageHandler* h : handlers) h->server = nullptr;
        handlers.clear();
    }
    port_->Close();  // ends the session; no callback after this
    port_.reset();
}

void NetServer::RegisterHandler(ServerMessageHandler* handler) {
    if (!handler) return;
    MutexLock lock(mutex);
    handlers.push_back(handler);
    handler->server = this;
}

void NetServer::UnregisterHandler(ServerMessageHandler* handler) {
    MutexLock lock(mutex);
    auto it = std::find(handlers.begin(), handlers.end(), handler);
    if (it == handlers.end()) return;
    handlers.erase(it);
    handler->server = nullptr;
}

void NetServer::SetSession(const SharedString& name, int maxPlayers) {
    port_->SetSession(std::string(name.View()), SessionMaximum(maxPlayers));
}

void NetServer::SetServerInfo(const SharedString& name, const uint8_t* data, uint32_t size) {
    MutexLock lock(mutex);
    serverName = name;
    // Null data or a size of 0 gives an empty range and so clears the old data. The same bytes
    // answer host searches through OnEnumQuery.
    serverData.assign(data, data && size ? data + size : data);
    PublishServerInfo();
}

// Rebuilds the complete record from the current table each time, so callers change players or
// serverData first and then call this.
void NetServer::PublishServerInfo() {
    MutexLock lock(mutex);
    // A player whose client information has not arrived has no id yet: not published.
    std::vector<ServerInfoRecord::Entry> entries;
    for (const NetPlayerInfo& p : players) {
        if (!p.hasId) continue;
        const std::string_view name = p.name.View();
        // The entry's spans point into the player's own name and data, so mutex must stay held
        // until Build has copied them into the record.
        entries.push_back({p.id, std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()), p.data});
    }
    port::net::PlayerInfo info;
    info.name = std::string(serverName.View());
    info.data = ServerInfoRecord::Build(serverData, entries);
    if (!port_->SetServerInfo(info)) Debugger::Get().Log(1, "ZKNET: Server information not published");
}

// Returns a position in players, or -1. The position is valid only while mutex stays held, because
// a leaving player shifts the later ones.
int NetServer::FindPlayer(port::net::PlayerId dpnid) const {
    MutexLock lock(mutex);
    for (size_t i = 0; i < players.size(); ++i) {
        if (players[i].dpnid == dpnid) return static_cast<int>(i);
    }
    return -1;
}

void NetServer::Send(const uint8_t* data, uint32_t size, int playerId, float timeoutSeconds, bool sync,
                     bool guaranteed, bool highPriority) {
    if (!data || size == 0) return;
    MutexLock lock(mutex);
    port::net::SendOptions options;
    options.guaranteed = guaranteed;
    options.highPriority = highPriority;
    options.sync = sync;
    options.timeoutMs = TimeoutMs(timeoutSeconds);
    // playerId is the number a client received on connecting, not its position in players; -1
    // addresses everyone.
    if (playerId == -1) {
        port_->Send(port::net::kAllPlayers, std::span(data, size), options);
        return;
    }
    for (const NetPlayerInfo& p : players) {
        // A player whose client information is still to come cannot be addressed singly. An id
        // that matches nobody sends nothing and reports nothing.
        if (p.hasId && p.id == static_cast<uint32_t>(playerId)) {
            port_->Send(p.dpnid, std::span(data, size), options);
            return;
        }
    }
}

uint32_t NetServer::GetPendingSendCount() const {
    {
        MutexLock lock(mutex);
        if (players.empty()) return 0;
    }
    return port_->MaxPendingSendCount();
}

void NetServer::TakeInbox() {
    if (!inboxFilled_.load(std::memory_order_acquire)) return;
    std::lock_guard inboxLock(inboxMutex_);
    for (Queued& m : inbox_) queue.push_back(std::move(m));
    inbox_.clear();
    // Cleared while inboxMutex_ is held, as OnReceive sets it under that lock; otherwise a message
    // added in between could wait unnoticed until the next one arrived.
    inboxFilled_.store(false, std::memory_order_relaxed);
}

void NetServer::SetLogClock(port::net::Endpoint::Clock clock) {
    logClock_.store(clock ? clock : &port::net::NowMs);
    port_->SetLogClock(clock);
}

void NetServer::Update() {
    if (const uint32_t held = emptyMessages_.TakeOverdue(logClock_.load()())) {
        Debugger::Get().Log(1, "ZKNET: Dropped %u more empty messages since the last line", held);
    }
    MutexLock lock(mutex);
    TakeInbox();
    // Handlers may send, register or unregister handlers: the queue is taken whole first, and
    // each message looks its handler up afresh, so one removed by an earlier message is not
    // called.
    std::vector<Queued> messages;
    messages.swap(queue);
    if (messages.empty()) return;
    // What the handlers send in reply goes out together at the end.
    port_->HoldFlushes();
    for (const Queued& m : messages) {
        auto h = std::find_if(handlers.begin(), handlers.end(),
                              [&](const ServerMessageHandler* x) { return x->type == m.data[0]; });
        // The sender's position is looked up only at dispatch, so a handler receives -1 for a
        // player who has left since sending.
        if (h == handlers.end()) continue;
        (*h)->HandleMessage(FindPlayer(m.sender), m.data.data() + 1, static_cast<uint32_t>(m.data.size() - 1));
    }
    port_->ReleaseFlushes();
}

std::vector<uint8_t> NetServer::OnEnumQuery() {
    MutexLock lock(mutex);
    return serverData;
}

std::vector<uint8_t> NetServer::OnIndicateConnect(port::net::PlayerId) {
    // Holds back the next connection until OnConnectReplyReturned has raised the number, so two
    // clients joining together do not get the same one. The client stores these four bytes as its
    // localId.
    connectLock.Wait();
    std::vector<uint8_t> reply;
    PutU32(reply, connectReply);
    return reply;
}

void NetServer::OnConnectReplyReturned(port::net::PlayerId) {
    // The increment must come before the signal, or the waiting connection could read the old
    // number.
    ++connectReply;
    connectLock.Signal();
}

void NetServer::OnCreatePlayer(port::net::PlayerId id) {
    MutexLock lock(mutex);
    NetPlayerInfo p;
    p.dpnid = id;
    // Nothing is published yet, since the entry has no id and would be left out anyway.
    players.push_back(std::move(p));
}

void NetServer::OnDestroyPlayer(port::net::PlayerId id) {
    MutexLock lock(mutex);
    const int index = FindPlayer(id);
    if (index >= 0) players.erase(players.begin() + index);
    PublishServerInfo();
}

void NetServer::OnClientInfo(port::net::PlayerId id, const port::net::PlayerInfo& info) {
    MutexLock lock(mutex);
    const int index = FindPlayer(id);
    if (index >= 0) {
        // A message too short for the id leaves the player's entry unchanged and publishes
        // nothing.
        if (info.data.size() < 4) {
            Debugger::Get().Log(1, "ZKNET: Dropped a short client information from player %u (%zu bytes)", id,
                                info.data.size());
            return;
        }
        NetPlayerInfo& p = players[static_cast<size_t>(index)];
        p.id = GetU32(info.data.data());
        p.hasId = true;
        p.name = SharedString(std::string_view(info.name));
        // The rest after the id is the player's own data: a 10-byte message gives 6 bytes here.
        p.data.assign(info.data.begin() + 4, info.data.end());
    }
    PublishServerInfo();
}

void NetServer::OnReceive(port::net::PlayerId id, std::span<const uint8_t> data) {
    if (data.empty()) {
        uint32_t held = 0;
        if (!emptyMessages_.Admit(logClock_.load()(), held)) return;
        if (held != 0) {
            Debugger::Get().Log(1, "ZKNET: Dropped an empty message from player %u, and %u more since the last line",
                                id, held);
        } else {
            Debugger::Get().Log(1, "ZKNET: Dropped an empty message from player %u", id);
        }
        return;
    }
    // Stores the network id rather than a position, because positions can shift before Update
    // runs.
    Queued message{id, std::vector<uint8_t>(data.begin(), data.end())};
    std::lock_guard lock(inboxMutex_);
    inbox_.push_back(std::move(message));
    inboxFilled_.store(true, std::memory_order_release);
}

}  // namespace zk
