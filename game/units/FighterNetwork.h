#pragma once

#include "engine/net/ClientMessageHandler.h"
#include "engine/net/ReplicatedObject.h"
#include "engine/net/ServerInfoRecord.h"
#include "engine/net/ServerMessageHandler.h"

#include <cstdint>
#include <vector>

namespace zk {
class NetServer;
class ReplicationManager;
}

namespace zk::units {

class Fighter;

// The fighter messages (type 51): kinds and sizes on the wire, type byte included.
namespace FighterMessage {
constexpr uint8_t Type = 51;
constexpr uint8_t Respawn = 0x22;
constexpr uint8_t Guns = 0x66;
constexpr uint8_t Weapon = 0x77;
constexpr uint8_t Bomb = 0x55;
constexpr uint8_t Flare = 0x88;
constexpr uint8_t Kill = 0x99;
constexpr uint8_t ScoreTable = 0x11;
constexpr uint32_t ShortSize = 8;
constexpr uint32_t LongSize = 12;
constexpr uint32_t TableSize = 68;
constexpr uint32_t Players = 8;
}  // namespace FighterMessage

// The replicated state of one aircraft: 60 bytes of float32.
constexpr uint32_t FighterStateSize = 60;

// The match's players in aircraft order: the session ids (each member's client id) that the
// player table held when the match was set up. Aircraft i stays player playerIds[i]'s for the
// whole match, while the session's table closes up when a player leaves.
struct MatchRoster {
    std::vector<uint32_t> playerIds;
    // Each aircraft's pilot as the table held it at the set-up (name and lobby data): the score
    // rows keep their names when the pilot, or another one, has left.
    std::vector<NetPlayerRecord> pilots;
    // The aircraft of the sender at playerIndex of the server's table, or -1 (an unknown sender,
    // or one that joined after the set-up). Before a match is set up the roster is empty and
    // table order is aircraft order.
    int32_t AircraftOf(const NetServer* server, int playerIndex) const;
    // Per aircraft: its death has been counted and it has not flown again since (its respawn
    // not yet relayed). A member's machine reports each death once, before its respawn, on one
    // ordered channel, so a further report meanwhile is out of turn and counts nothing. Empty
    // before the set-up: no report is judged so.
    std::vector<uint8_t> down;
};

// The host's lines about the fighter messages and states it drops, which any member can provoke
// at will: the first Burst lines are written as they come, then one a second (tokens refill at
// that pace), each telling how many were held back since the line before; TellOverdue tells a
// count held back once its second is over.
class DropLines {
public:
    static constexpr uint32_t Burst = 32;
    static constexpr uint32_t RefillMs = 1000;

    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void TellOverdue();

private:
    bool Take(uint32_t now);

    bool started_ = false;
    uint32_t tokens_ = Burst;
    uint32_t refilledMs_ = 0;
    uint32_t held_ = 0;
};

// A fighter's client handler (type 51): acts on the aircraft the message names.
class FighterClientPart : public ClientMessageHandler {
public:
    explicit FighterClientPart(Fighter& f) : fighter(f) { type = FighterMessage::Type; }
    void HandleMessage(const uint8_t* payload, uint32_t size) override;
    Fighter& fighter;
};

// A fighter's server handler (type 51, host only): relays actions, keeps the score table.
class FighterServerPart : public ServerMessageHandler {
public:
    explicit FighterServerPart(Fighter& f) : fighter(f) { type = FighterMessage::Type; }
    void HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) override;
    Fighter& fighter;
    // Whose aircraft each sender flies (not owned; none: table order).
    MatchRoster* roster = nullptr;
    DropLines dropLines;
};

// The fighter's replicated state.
class FighterStatePart : public ReplicatedObject {
public:
    explicit FighterStatePart(Fighter& f) : fighter(f) {}
    uint32_t Serialize(uint8_t* buffer, uint32_t capacity) override;
    void Deserialize(const uint8_t* data, uint32_t size) override;
    Fighter& fighter;
};

// The host's relay of replicated states (type 1), registered in place of the replication
// manager's own server part: a peer may only send its own aircraft's state, whole and finite.
class StateRelay : public ServerMessageHandler {
public:
    explicit StateRelay(ReplicationManager& m);
    void HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) override;
    ReplicationManager& manager;
    // Whose aircraft each sender flies; the host's fighter handler reads it too.
    MatchRoster roster;
    DropLines dropLines;
};

}  // namespace zk::units
