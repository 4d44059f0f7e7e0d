/*
 * Runs the client end of a session: it collects answers to a host search, connects to one of the
 * hosts, and exchanges messages whose first byte selects a handler. Search answers and received
 * messages arrive through callbacks that only store them in found_ and inbox_, each under a small
 * lock of its own. The main thread later moves them into hosts and queue, which belong to mutex,
 * and Update dispatches from there. Where both locks are needed, mutex is taken before the small
 * one. SetPlayerInfo belongs after Connect, because it sends the id that the connect reply
 * delivers.
 */
#include "engine/net/NetClient.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Debugger.h"
#include "engine/net/NetSession.h"

namespace zk {

namespace {
// Converts seconds to whole milliseconds, so 1.5 gives 1500. Zero, negative and NaN inputs all
// fail the first test and give 0. A product too large for 32 bits, such as 5000000 seconds, is
// held at 0xFFFFFFFF, because converting an out-of-range float to an integer is undefined.
uint32_t TimeoutMs(float seconds) {
    if (!(seconds > 0.0f)) return 0;
    const float ms = seconds * 1000.0f;
    return ms >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}
}  // namespace

SharedString HostNameFromAddressText(const SharedString& text) {
    const std::string_view t = text.View();
    const std::string_view key = "hostname=";
    const size_t at = t.find(key);
    if (at == std::string_view::npos) return SharedString("0.0.0.0");
    // In "x;hostname=alpha;port=5" the key is found at 2, so the name starts at 11, ends before
    // the ';' at 16 and comes out as "alpha".
    const size_t start = at + key.size();
    const size_t end = t.find(';', start);
    return SharedString(t.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

NetClient::NetClient() {
    ConnectNetLog();
    port_ = std::make_unique<port::net::Client>(kNetApplicationGuid, static_cast<port::net::ClientCallbacks&>(*this));
}

NetClient::~NetClient() {
    {
        // The lock is released before the port is stopped, so a callback that needs it, such as
        // OnServerInfo, can still finish. Handlers are not owned here and may outlive the client;
        // their null pointer is what makes ChatClient::Send return early.
        MutexLock lock(mutex);
        for (ClientMessageHandler* h : handlers) h->client = nullptr;
        handlers.clear();
    }
    port_.reset();  // stops the network thread: no callback after this
}

// The caller keeps ownership and must unregister a handler before destroying it, since Update
// calls through the stored pointer. Register it once: UnregisterHandler erases a single entry.
void NetClient::RegisterHandler(ClientMessageHandler* handler) {
    if (!handler) return;
    MutexLock lock(mutex);
    handlers.push_back(handler);
    handler->client = this;
}

void NetClient::UnregisterHandler(ClientMessageHandler* handler) {
    MutexLock lock(mutex);
    auto it = std::find(handlers.begin(), handlers.end(), handler);
    // A handler that is not in the list keeps its client pointer, which may belong to another
    // NetClient.
    if (it == handlers.end()) return;
    handlers.erase(it);
    handler->client = nullptr;
}

void NetClient::EnumerateHosts(const SharedString&, const SharedString& hostName, uint32_t port) {
    {
        MutexLock lock(mutex);
        hosts.clear();
        std::lock_guard foundLock(foundMutex_);
        // Answers to the previous search may still be waiting here and would otherwise enter the
        // new list at the next merge.
        found_.clear();
    }
    Debugger& log = Debugger::Get();
    if (!port_->IsValid()) log.Log(1, "ZKCLIENT: Failed init");
    port::net::Address target;
    if (!port::net::ResolveAddress(std::string(hostName.View()), port::net::PortFromSessionValue(port), target)) {
        log.Log(1, "ZKCLIENT: Failed hostname init");
        return;
    }
    if (!port_->StartHostSearch(target)) {
        log.Log(1, "ZKCLIENT: Failed enum");
        return;
    }
    log.Log(1, "ZKCLIENT: Enumerating...");
}

bool NetClient::Connect(int hostIndex) {
    port::net::Address address;
    {
        MutexLock lock(mutex);
        MergeFoundHosts();
        if (hostIndex < 0 || static_cast<size_t>(hostIndex) >= hosts.size()) return false;
        // The address is copied out because the index means nothing once the lock is released and
        // the list can change.
        address = hosts[static_cast<size_t>(hostIndex)].senderAddress;
    }
    // On failure the search and the host list are left as they are, so the caller can try another
    // host.
    if (!port_->Connect(address)) return false;
    port_->CancelHostSearch();
    {
        MutexLock lock(mutex);
        hosts.clear();
        std::lock_guard foundLock(foundMutex_);
        found_.clear();
    }
    sessionLost = false;
    connected = true;
    return true;
}

bool NetClient::ConnectToFirstOpenHost() {
    int index = -1;
    {
        MutexLock lock(mutex);
        MergeFoundHosts();
        for (size_t i = 0; i < hosts.size(); ++i) {
            // players excludes the host's own entry, so 0 means that no client has joined yet.
            if (hosts[i].players == 0) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    // Connect merges new answers again, but a merge only updates entries in place or appends them,
    // so it does not shift this index.
    return index >= 0 && Connect(index);
}

void NetClient::Disconnect() {
    port_->Close();
    connected = false;
}

void NetClient::SetPlayerInfo(const SharedString& name, const uint8_t* data, uint32_t size) {
    port::net::PlayerInfo info;
    info.name = std::string(name.View());
    // The id takes the first four bytes, where NetServer::OnClientInfo reads it back; the caller's
    // data follows. Null or empty data sends the id alone.
    PutU32(info.data, localId);
    if (data && size) info.data.insert(info.data.end(), data, data + size);
    if (!port_->SetClientInfo(info)) Debugger::Get().Log(2, "ZKCLIENT: Player info not sent");
}

void NetClient::SetLogClock(port::net::Endpoint::Clock clock) {
    logClock_.store(clock ? clock : &port::net::NowMs);
    port_->SetLogClock(clock);
}

void NetClient::Update(float seconds) {
    if (const uint32_t held = emptyMessages_.TakeOverdue(logClock_.load()())) {
        Debugger::Get().Log(1, "ZKCLIENT: Dropped %u more empty messages since the last line", held);
    }
    MutexLock lock(mutex);
    // Runs backwards because erasing moves the later entries down, and those have already been
    // aged. A host at exactly 15 seconds stays; one that goes from 14.9 to 15.1 is removed.
    for (size_t i = hosts.size(); i-- > 0;) {
        hosts[i].age += seconds;
        if (hosts[i].age > kHostTimeout) hosts.erase(hosts.begin() + static_cast<std::ptrdiff_t>(i));
    }
    MergeFoundHosts();  // an answer restarts its host's age at 0
    TakeInbox();
    // Handlers may send, register or unregister handlers: the queue is taken whole first, and
    // each message looks its handler up afresh, so one removed by an earlier message is not
    // called.
    std::vector<std::vector<uint8_t>> messages;
    messages.swap(queue);
    if (messages.empty()) return;
    // What the handlers send in reply goes out together at the end.
    port_->HoldFlushes();
    for (const std::vector<uint8_t>& m : messages) {
        // m[0] exists because OnReceive never queues an empty message. Handlers are called with
        // mutex held.
        auto h = std::find_if(handlers.begin(), handlers.end(),
                              [&](const ClientMessageHandler* x) { return x->type == m[0]; });
        // A message whose type has no handler at this moment is dropped, not kept for a later one.
        if (h == handlers.end()) continue;
        (*h)->HandleMessage(m.data() + 1, static_cast<uint32_t>(m.size() - 1));
    }
    port_->ReleaseFlushes();
}

void NetClient::TakeInbox() {
    // Reading the flag too early only delays a message to the next Update. It is cleared under the
    // same lock that OnReceive holds while setting it, so no message can slip in between the
    // emptying and the clearing.
    if (!inboxFilled_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(inboxMutex_);
    for (std::vector<uint8_t>& m : inbox_) queue.push_back(std::move(m));
    inbox_.clear();
    inboxFilled_.store(false, std::memory_order_relaxed);
}

bool NetClient::Send(const uint8_t* data, uint32_t size, float timeoutSeconds, bool sync, bool guaranteed,
                     bool highPriority) {
    // A message needs at least its type byte.
    if (!data || size == 0) return false;
    port::net::SendOptions options;
    options.guaranteed = guaranteed;
    options.highPriority = highPriority;
    options.sync = sync;
    options.timeoutMs = TimeoutMs(timeoutSeconds);
    return port_->Send(std::span(data, size), options);
}

uint32_t NetClient::GetPendingSendCount() const { return port_->PendingSendCount(); }

void NetClient::OnHostFound(const port::net::HostReply& reply) {
    std::lock_guard lock(foundMutex_);
    // One waiting answer per sender: the newest.
    auto waiting = std::find_if(found_.begin(), found_.end(),
                                [&](const port::net::HostReply& r) { return r.sender == reply.sender; });
    if (waiting != found_.end()) {
        *waiting = reply;
    } else {
        found_.push_back(reply);
    }
    foundFilled_.store(true, std::memory_order_release);
}

void NetClient::Lock() {
    mutex.Lock();
    MergeFoundHosts();
}

void NetClient::MergeFoundHosts() {
    if (!foundFilled_.load(std::memory_order_acquire)) return;
    std::vector<port::net::HostReply> answers;
    {
        // The waiting answers are swapped out so that this lock is held only briefly and the
        // network thread can go on adding new ones during the merge.
        std::lock_guard lock(foundMutex_);
        answers.swap(found_);
        foundFilled_.store(false, std::memory_order_relaxed);
    }
    MutexLock lock(mutex);
    for (const port::net::HostReply& reply : answers) {
        auto it = std::find_if(hosts.begin(), hosts.end(),
                               [&](const NetHostInfo& h) { return h.senderAddress == reply.sender; });
        if (it == hosts.end()) {
            hosts.emplace_back();
            // emplace_back may move the whole vector, so the iterator is taken again.
            it = hosts.end() - 1;
            it->senderAddress = reply.sender;
        }
        it->appDesc = reply.session;
        it->sessionName = SharedString(std::string_view(reply.session.name));
        it->responseData = reply.responseData;
        // The session counts the host as a player: 3 current players are shown as 2 clients. The
        // maximum is reduced the same way, undoing the 1 that the server added.
        it->players = static_cast<int32_t>(reply.session.currentPlayers) - 1;
        it->maxPlayers = static_cast<int32_t>(reply.session.maxPlayers) - 1;
        it->latency = reply.latencyMs;
        const SharedString text(std::string_view(reply.sender.ToText()));
        Debugger::Get().Log(1, "ZKCLIENT: Found host %s", text.CStr());
        it->hostName = HostNameFromAddressText(text);
        it->age = 0.0f;
    }
}

bool NetClient::OnConnectComplete(std::span<const uint8_t> replyData) {
    // An empty reply is accepted and leaves localId unchanged; one of 1 to 3 bytes cannot hold an
    // id and is refused.
    if (replyData.empty()) return true;
    if (replyData.size() < 4) {
        Debugger::Get().Log(1, "ZKCLIENT: Dropped a short connect reply (%zu bytes)", replyData.size());
        return false;
    }
    localId = GetU32(replyData.data());
    return true;
}

void NetClient::OnServerInfo(const port::net::PlayerInfo& info) {
    MutexLock lock(mutex);
    std::vector<uint8_t> data;
    std::vector<NetPlayerRecord> table;
    // Parsing goes into local vectors, so a bad record leaves the previous name, data and table in
    // place.
    if (!ServerInfoRecord::Parse(info.data, data, table)) {
        Debugger::Get().Log(1, "ZKCLIENT: Dropped a bad server information (%zu bytes)", info.data.size());
        return;
    }
    serverName = SharedString(std::string_view(info.name));
    serverData = std::move(data);
    players = std::move(table);
    for (size_t i = 0; i < players.size(); ++i) {
        // The position must be looked up by id, since the server leaves out players without one
        // and positions shift when somebody leaves.
        if (players[i].id == localId) {
            localIndex = static_cast<int32_t>(i);
            break;
        }
    }
}

void NetClient::OnReceive(std::span<const uint8_t> data) {
    if (data.empty()) {
        uint32_t held = 0;
        if (!emptyMessages_.Admit(logClock_.load()(), held)) return;
        if (held != 0) {
            Debugger::Get().Log(1, "ZKCLIENT: Dropped an empty message, and %u more since the last line", held);
        } else {
            Debugger::Get().Log(1, "ZKCLIENT: Dropped an empty message");
        }
        return;
    }
    // The span is the network layer's memory and the message waits until Update, so it is copied,
    // before the lock is taken to keep that lock short.
    std::vector<uint8_t> message(data.begin(), data.end());
    std::lock_guard lock(inboxMutex_);
    inbox_.push_back(std::move(message));
    inboxFilled_.store(true, std::memory_order_release);
}

void NetClient::OnSessionEnd() {
    connected = false;
    sessionLost = true;
}

}  // namespace zk
