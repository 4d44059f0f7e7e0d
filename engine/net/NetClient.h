#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/Mutex.h"
#include "engine/core/SharedString.h"
#include "engine/net/ClientMessageHandler.h"
#include "engine/net/ServerInfoRecord.h"
#include "port/net/Client.h"
#include "port/net/LineLimit.h"

namespace zk {

// One host found by the search.
struct NetHostInfo {
    port::net::SessionInfo appDesc;   // the host's session description as it answered
    port::net::Address senderAddress; // where it answered from: where Connect goes
    SharedString sessionName;
    std::vector<uint8_t> responseData;  // the server's own data
    int32_t players = 0;                // connected clients: current players - 1
    int32_t maxPlayers = 0;             // maximum - 1
    uint32_t latency = 0;               // round trip in milliseconds
    float age = 0.0f;                   // seconds since its last answer
    SharedString hostName;
};

// Every machine of a network game runs one client; the host connects its own to its server.
// Messages arrive on the network thread and wait in `queue` until Update dispatches them on the
// main thread to the first registered handler of their type byte.
class NetClient : private port::net::ClientCallbacks {
public:
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;
    static constexpr float kHostTimeout = 15.0f;

    NetClient();
    ~NetClient() override;
    NetClient(const NetClient&) = delete;
    NetClient& operator=(const NetClient&) = delete;

    void RegisterHandler(ClientMessageHandler* handler);
    void UnregisterHandler(ClientMessageHandler* handler);

    // Starts the search for hosts at hostName (empty: this machine) on the session port value
    // (its low 16 bits). sessionName is not used by the search. A running search is replaced.
    void EnumerateHosts(const SharedString& sessionName, const SharedString& hostName, uint32_t port);
    // The host list is read between Lock and Unlock; Lock brings in the answers that arrived.
    void Lock();
    void Unlock() { mutex.Unlock(); }

    // Connects to hosts[hostIndex] and returns once the server's reply has given this client
    // its id; the search is then cancelled and the host list emptied.
    bool Connect(int hostIndex);
    bool ConnectToFirstOpenHost();
    void Disconnect();

    // Publishes this player's name and data (the server sees localId in front of the data).
    void SetPlayerInfo(const SharedString& name, const uint8_t* data, uint32_t size);

    // Main thread: ages the hosts and dispatches the queued messages.
    void Update(float seconds);
    // The millisecond clock that paces the lines about bad messages (tests set their own).
    void SetLogClock(port::net::Endpoint::Clock clock);

    // One message to the server; false when it cannot be queued (not connected, empty).
    bool Send(const uint8_t* data, uint32_t size, float timeoutSeconds, bool sync, bool guaranteed,
              bool highPriority);
    uint32_t GetPendingSendCount() const;

    std::vector<ClientMessageHandler*> handlers;
    std::vector<std::vector<uint8_t>> queue;
    std::vector<NetHostInfo> hosts;
    SharedString serverName;
    std::vector<uint8_t> serverData;
    std::vector<NetPlayerRecord> players;
    Mutex mutex;  // recursive: handlers run under it and may send or (un)register
    uint32_t localId = kNoId;
    int32_t localIndex = -1;
    std::atomic<bool> connected{false};
    // Set when a connected session ended without this client's Disconnect: the host left, or
    // fell silent for the network's time-out. Cleared by the next Connect. A client that was
    // never connected has lost nothing.
    std::atomic<bool> sessionLost{false};

private:
    void OnHostFound(const port::net::HostReply& reply) override;
    bool OnConnectComplete(std::span<const uint8_t> replyData) override;
    void OnServerInfo(const port::net::PlayerInfo& info) override;
    void OnReceive(std::span<const uint8_t> data) override;
    void OnSessionEnd() override;

    // Answers to the search wait here, under a lock of their own, until the main thread takes
    // them into `hosts` (Lock, Update, Connect): the network thread must never wait for the
    // client mutex, which the front end holds while it connects.
    void MergeFoundHosts();
    std::mutex foundMutex_;
    std::vector<port::net::HostReply> found_;
    // Received messages wait the same way until Update takes them into `queue`.
    void TakeInbox();
    std::mutex inboxMutex_;
    std::vector<std::vector<uint8_t>> inbox_;
    // Let the main thread pass an empty list without its lock, which the network thread wants.
    std::atomic<bool> foundFilled_{false};
    std::atomic<bool> inboxFilled_{false};
    // A server can send empty messages at will: told at most once a second, the rest counted.
    std::atomic<port::net::Endpoint::Clock> logClock_{&port::net::NowMs};
    port::net::LineLimit emptyMessages_;

    std::unique_ptr<port::net::Client> port_;
};

// The host part of an address text: after the first "hostname=" up to the next ';' (or the
// end); "0.0.0.0" when there is none.
SharedString HostNameFromAddressText(const SharedString& text);

}  // namespace zk
