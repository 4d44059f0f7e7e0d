/*
 * Copies object state between machines by id. Update serializes the flagged objects one after
 * another into a shared send buffer and gives each message to the client; ServerPart passes a
 * received message on to the other players, and ClientPart applies it to the local object with
 * that id. Ids follow the order of Add, so every machine must add its objects in the same order
 * for a state to reach its counterpart. The count of pending sends steers interval, from which
 * both send paths take their timeout.
 */
#include "engine/net/ReplicationManager.h"

#include <algorithm>
#include <vector>

#include "engine/core/Debugger.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/NetSession.h"

namespace zk {

ReplicationManager::ReplicationManager() : sendBuffer(32, 0) {}

ReplicationManager::~ReplicationManager() {
    // The handlers are members of this object, so a registration that outlived it would leave a
    // dangling pointer behind.
    if (NetClient* client = clientHandler.client) client->UnregisterHandler(&clientHandler);
    if (NetServer* server = serverHandler.server) server->UnregisterHandler(&serverHandler);
}

void ReplicationManager::Add(ReplicatedObject* object) {
    objects.push_back(object);
    object->id = nextId++;
}

// Leaves nextId alone: the remaining objects keep their ids, and a removed id is not handed out
// again before Reset.
void ReplicationManager::Remove(ReplicatedObject* object) {
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it != objects.end()) objects.erase(it);
}

void ReplicationManager::Reset() {
    objects.clear();
    nextId = 0;
}

void ReplicationManager::Update(float) {
    NetClient* client = clientHandler.client;
    if (client) {
        for (ReplicatedObject* object : objects) {
            if (!(object->flags & ReplicatedObject::kSendEveryUpdate)) continue;
            // Cleared before Serialize, so a kSendOnce object gets a single attempt even if it
            // then has nothing to send: flags 0x0C become 0x08, and setting kSendEveryUpdate again
            // asks for another.
            if (object->flags & ReplicatedObject::kSendOnce) object->flags &= ~ReplicatedObject::kSendEveryUpdate;
            uint32_t capacity = static_cast<uint32_t>(sendBuffer.size()) - kHeaderSize;
            uint32_t size = object->Serialize(sendBuffer.data() + kHeaderSize, capacity);
            bool tooLarge = false;
            // A 100-byte state is first offered 27 bytes, then 100 in a buffer resized to 105. The
            // loop repeats because the size may change between calls.
            while (size > capacity) {
                // Tested before the resize, so that size + kHeaderSize cannot wrap around.
                if (size > kMaxStateSize) {
                    tooLarge = true;
                    break;
                }
                sendBuffer.resize(size + kHeaderSize);
                capacity = size;
                size = object->Serialize(sendBuffer.data() + kHeaderSize, capacity);
            }
            if (tooLarge) {
                Debugger::Get().Log(1, "ZKNET: Replicated object %u asks for %u bytes; not sent", object->id, size);
                continue;
            }
            if (size == 0) continue;
            sendBuffer[0] = kMessageType;
            for (int i = 0; i < 4; ++i) sendBuffer[1 + i] = static_cast<uint8_t>(object->id >> (8 * i));
            client->Send(sendBuffer.data(), size + kHeaderSize, 4.0f * interval, false, false, false);
        }
    }

    bool haveCount = false;
    uint32_t pending = 0;
    if (NetServer* server = serverHandler.server) {
        pending = server->GetPendingSendCount();
        haveCount = true;
    } else if (client) {
        pending = client->GetPendingSendCount();
        haveCount = true;
    }
    // From 5 to 15 pending sends the interval holds still, which keeps it from swinging at a
    // single threshold.
    if (haveCount && pending > 15) {
        interval += kIntervalStep;
    } else if (!haveCount || pending < 5) {
        interval = std::max(interval - kIntervalStep, kMinInterval);
    }
}

void ReplicationManager::ClientPart::HandleMessage(const uint8_t* payload, uint32_t size) {
    if (size < 4) {
        Debugger::Get().Log(1, "ZKNET: Dropped a short replication message (%u bytes)", size);
        return;
    }
    const uint32_t id = GetU32(payload);
    // An id without a local object is ignored silently; a payload of exactly 4 bytes delivers an
    // empty state.
    for (ReplicatedObject* object : manager.objects) {
        if (object->id == id) {
            object->Deserialize(payload + 4, size - 4);
            return;
        }
    }
}

void ReplicationManager::ServerPart::HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) {
    if (!server) return;
    if (size < 4) {
        Debugger::Get().Log(1, "ZKNET: Dropped a short replication message (%u bytes)", size);
        return;
    }
    // The payload comes without its type byte, which the receiving clients need to pick a handler,
    // so it is put back in front.
    std::vector<uint8_t> message(size + 1);
    message[0] = kMessageType;
    std::copy(payload, payload + size, message.begin() + 1);
    const float timeout = 4.0f * manager.interval;
    MutexLock lock(server->mutex);
    // Ids are collected first: a send must not see the table change under it.
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < server->players.size(); ++i) {
        const NetPlayerInfo& p = server->players[i];
        // Without an id, or with the one id that means "everyone", a player cannot be addressed.
        if (static_cast<int>(i) == playerIndex || !p.hasId || p.id == NetClient::kNoId) continue;
        ids.push_back(p.id);
    }
    for (uint32_t id : ids) {
        server->Send(message.data(), static_cast<uint32_t>(message.size()), static_cast<int>(id), timeout, false,
                     false, false);
    }
}

}  // namespace zk
