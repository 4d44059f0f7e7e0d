#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/ClientMessageHandler.h"
#include "engine/net/ReplicatedObject.h"
#include "engine/net/ServerMessageHandler.h"

namespace zk {

// Keeps replicated objects in step: every Update sends the state of each object flagged for it
// to the server as a type-1 message {1, id, state}; the host's server relays it to every other
// player, and each client applies it to the object with the same id.
class ReplicationManager {
public:
    static constexpr uint8_t kMessageType = 1;
    static constexpr uint32_t kHeaderSize = 5;
    static constexpr float kStartInterval = 0.05f;
    static constexpr float kMinInterval = 0.025f;
    static constexpr float kIntervalStep = 0.0001f;
    // No state is larger than this; a Serialize asking for more is a broken object.
    static constexpr uint32_t kMaxStateSize = 64 * 1024;

    class ClientPart : public ClientMessageHandler {
    public:
        explicit ClientPart(ReplicationManager& m) : manager(m) { type = kMessageType; }
        void HandleMessage(const uint8_t* payload, uint32_t size) override;
        ReplicationManager& manager;
    };
    class ServerPart : public ServerMessageHandler {
    public:
        explicit ServerPart(ReplicationManager& m) : manager(m) { type = kMessageType; }
        void HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) override;
        ReplicationManager& manager;
    };

    ReplicationManager();
    // Unregisters its handlers from the client and the server that still hold them.
    ~ReplicationManager();
    ReplicationManager(const ReplicationManager&) = delete;
    ReplicationManager& operator=(const ReplicationManager&) = delete;

    void Add(ReplicatedObject* object);
    void Remove(ReplicatedObject* object);
    // Empties the list and restarts the ids at 0 (each network game starts afresh).
    void Reset();
    void Update(float seconds);

    ClientPart clientHandler{*this};
    ServerPart serverHandler{*this};
    std::vector<ReplicatedObject*> objects;
    std::vector<uint8_t> sendBuffer;
    float interval = kStartInterval;
    uint32_t nextId = 0;
};

}  // namespace zk
