#include "game/units/FighterNetwork.h"

#include "game/units/Fighter.h"

#include "engine/net/ReplicationManager.h"

namespace zk::units {

void FighterClientPart::HandleMessage(const uint8_t* payload, uint32_t size) { fighter.HandleClientMessage(payload, size); }

void FighterServerPart::HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size)
{
    fighter.HandleServerMessage(playerIndex, payload, size);
}

uint32_t FighterStatePart::Serialize(uint8_t* buffer, uint32_t capacity) { return fighter.Serialize(buffer, capacity); }

void FighterStatePart::Deserialize(const uint8_t* data, uint32_t size) { fighter.Deserialize(data, size); }

StateRelay::StateRelay(ReplicationManager& m) : manager(m) { type = ReplicationManager::kMessageType; }

void StateRelay::HandleMessage(int, const uint8_t*, uint32_t) {}

void Fighter::SendRespawn() {}
void Fighter::SendGunFire() {}
void Fighter::SendFireWeapon(int32_t) {}
void Fighter::SendDropBomb() {}
void Fighter::SendFlare() {}
void Fighter::HandleClientMessage(const uint8_t*, uint32_t) {}
void Fighter::HandleServerMessage(int32_t, const uint8_t*, uint32_t) {}
uint32_t Fighter::Serialize(uint8_t*, uint32_t) { return FighterStateSize; }
void Fighter::Deserialize(const uint8_t*, uint32_t) {}

void Fighter::JoinReplication(ReplicationManager& manager)
{
    manager.Add(&statePart);
    netId = static_cast<int32_t>(statePart.id);
}

}  // namespace zk::units
