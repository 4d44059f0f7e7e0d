/*
 * Carries the fighters' share of a network game: single actions such as shots and respawns, and
 * the state record of pose, velocities, throttle and health. A Send method hands a small message
 * to this machine's client; on the host, HandleServerMessage checks that it concerns the sender's
 * own aircraft and sends it on, and HandleClientMessage carries it out on the aircraft its id
 * names. Kills change the host's score table instead, which is then sent whole. States pass
 * through StateRelay and end in Deserialize, and both refuse unusable floats. DropLines limits how
 * often the host's handlers log a refusal.
 */
#include "game/units/FighterNetwork.h"

#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/world/GameAppServices.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/GameServices.h"

#include "engine/core/Debugger.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ReplicationManager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zk::units {

namespace {

namespace msg = FighterMessage;

// Offsets in the fighter message, type byte included.
constexpr uint32_t IdAt = 4;
// With the type in byte 0, the kind in byte 1 and the id from byte 4, bytes 2 and 3 are padding,
// which the senders' zeroed arrays send as 0.
constexpr uint32_t ArgumentAt = 8;
constexpr uint32_t RowsAt = 4;
// Two values a player, kills then deaths: player 2 has values 4 and 5.
constexpr uint32_t ScoreValues = 2 * msg::Players;

// The state record's floats: position 0-2, quaternion 3-6, velocities 7-12, throttle, health.
constexpr uint32_t StateFloats = FighterStateSize / 4;
// Float i starts at byte 4 * i of the record, so the quaternion fills bytes 12 to 27.
constexpr uint32_t QuaternionAt = 3;

// Writes the lowest byte first whatever the machine's byte order: 258 becomes 2, 1, 0, 0 and -1
// becomes four bytes of 255.
void PutI32(uint8_t* at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetI32(const uint8_t* at)
{
    uint32_t v = 0;
    // Each byte is widened to uint32_t before the shift; as a promoted int, a byte of 128 or more
    // would overflow when shifted by 24.
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(at[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// Sends the bit pattern rather than a converted number: 1.0f has the bits 0x3F800000 and goes out
// as 00 00 80 3F.
void PutF32(uint8_t* at, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutI32(at, static_cast<int32_t>(bits));
}

// Any four bytes give a float, NaN and infinity included, so values from the network need
// StateIsSound before use.
float GetF32(const uint8_t* at)
{
    const auto bits = static_cast<uint32_t>(GetI32(at));
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The message size of a kind, type byte included; 0 for a kind no one sends.
uint32_t SizeOfKind(uint8_t kind)
{
    // Weapon and Kill carry a second integer after the id, hence the longer size. Both handlers
    // compare this result with the payload size plus one, so a new kind is refused until it has a
    // case here.
    switch (kind) {
    case msg::Respawn:
    case msg::Guns:
    case msg::Bomb:
    case msg::Flare:
        return msg::ShortSize;
    case msg::Weapon:
    case msg::Kill:
        return msg::LongSize;
    case msg::ScoreTable:
        return msg::TableSize;
    default:
        return 0;
    }
}

// The kinds the host passes on unchanged. Kill is left out because the host turns it into scores.
bool IsAction(uint8_t kind)
{
    return kind == msg::Respawn || kind == msg::Guns || kind == msg::Weapon || kind == msg::Bomb || kind == msg::Flare;
}

// This machine's network client: the in-game screen's; null outside a network game.
NetClient* GameClient()
{
    return InstalledNetClient();
}

int32_t* Scores()
{
    GameAppServices* app = InstalledGameServices().app;
    return app != nullptr ? app->GetScoreTable() : nullptr;
}

void SendToHost(const uint8_t* message, uint32_t size)
{
    // Without a client nothing is sent, so the Send methods need no check of their own for a
    // network game.
    if (NetClient* client = GameClient())
        client->Send(message, size, 0.0f, false, true, true);
}

void SendShort(uint8_t kind, int32_t id)
{
    std::array<uint8_t, msg::ShortSize> message{};
    message[0] = msg::Type;
    message[1] = kind;
    PutI32(&message[IdAt], id);
    SendToHost(message.data(), msg::ShortSize);
}

void SendLong(uint8_t kind, int32_t id, int32_t argument)
{
    std::array<uint8_t, msg::LongSize> message{};
    message[0] = msg::Type;
    message[1] = kind;
    PutI32(&message[IdAt], id);
    PutI32(&message[ArgumentAt], argument);
    SendToHost(message.data(), msg::LongSize);
}

// Whether the floats of a state record can be applied: all finite, the quaternion not zero.
// Writes the reason for a refusal.
bool StateIsSound(const uint8_t* record, const char** reason)
{
    // This test has to come first: a NaN compares unequal to zero and would pass the quaternion
    // test below.
    for (uint32_t i = 0; i < StateFloats; ++i) {
        if (!std::isfinite(GetF32(record + 4 * i))) {
            *reason = "a value that is not finite";
            return false;
        }
    }
    // One component other than zero is enough. With all four zero, Deserialize would divide by a
    // length of zero.
    for (uint32_t i = QuaternionAt; i < QuaternionAt + 4; ++i) {
        if (GetF32(record + 4 * i) != 0.0f)
            return true;
    }
    *reason = "a zero orientation";
    return false;
}

}  // namespace

// Spends one token for a log line and returns false when none is left. The first call only starts
// the clock, so time before it earns nothing.
bool DropLines::Take(uint32_t now)
{
    if (!started_) {
        started_ = true;
        refilledMs_ = now;
    }
    // The unsigned difference stays right when the 32-bit clock wraps: from 4294967291 to 5 it
    // gives 10.
    const uint32_t refills = (now - refilledMs_) / RefillMs;
    if (refills > 0) {
        // A long pause is capped at Burst before the addition, so the sum cannot overflow.
        tokens_ = refills >= Burst ? Burst : std::min(Burst, tokens_ + refills);
        // Moves on by whole periods and not to now, so the remainder is kept: after two and a half
        // periods two tokens are added and the half counts towards the third.
        refilledMs_ += refills * RefillMs;
    }
    if (tokens_ == 0)
        return false;
    --tokens_;
    return true;
}

namespace {
uint32_t SteadyMs()
{
    using namespace std::chrono;
    // The steady clock is not moved by changes to the system time. The cast keeps the low 32 bits,
    // which wrap after about 49.7 days; Take allows for that.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

void DropLines::Write(const char* format, ...)
{
    // A line without a token is only counted, and the count is added to the next line that gets
    // through.
    if (!Take(SteadyMs())) {
        ++held_;
        return;
    }
    char line[512];
    va_list args;
    va_start(args, format);
    // A longer text is cut at 511 characters and still ends in a zero.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (held_ != 0) {
        Debugger::Get().Log(1, "%s, and %u more since the last line", line, held_);
        held_ = 0;
    } else {
        Debugger::Get().Log(1, "%s", line);
    }
}

// Reports held-back lines when no further Write comes to carry their count. The count is tested
// first so that a call with nothing to tell spends no token.
void DropLines::TellOverdue()
{
    if (held_ == 0 || !Take(SteadyMs()))
        return;
    Debugger::Get().Log(1, "Fighter network: dropped %u more messages since the last line", held_);
    held_ = 0;
}

int32_t MatchRoster::AircraftOf(const NetServer* server, int playerIndex) const
{
    if (playerIndex < 0)
        return -1;
    // Without a list of match ids the session index itself is the aircraft's index.
    if (playerIds.empty())
        return playerIndex;
    if (server == nullptr)
        return -1;
    // The lock is held to the end of the function, since player refers into the server's table and
    // its id is read in the loop below.
    MutexLock lock(server->mutex);
    if (static_cast<size_t>(playerIndex) >= server->players.size())
        return -1;
    const NetPlayerInfo& player = server->players[static_cast<size_t>(playerIndex)];
    if (!player.hasId)
        return -1;
    // The place in playerIds is the aircraft's index. With ids 7, 9 and 12, once 9 has left,
    // session index 1 holds id 12 and the result is 2.
    for (size_t i = 0; i < playerIds.size(); ++i) {
        if (playerIds[i] == player.id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void FighterClientPart::HandleMessage(const uint8_t* payload, uint32_t size) { fighter.HandleClientMessage(payload, size); }

void FighterServerPart::HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size)
{
    fighter.HandleServerMessage(playerIndex, payload, size);
}

uint32_t FighterStatePart::Serialize(uint8_t* buffer, uint32_t capacity) { return fighter.Serialize(buffer, capacity); }

void FighterStatePart::Deserialize(const uint8_t* data, uint32_t size) { fighter.Deserialize(data, size); }

StateRelay::StateRelay(ReplicationManager& m) : manager(m) { type = ReplicationManager::kMessageType; }

void StateRelay::HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size)
{
    // A state message is the 4-byte aircraft id followed by the record.
    constexpr uint32_t Whole = 4 + FighterStateSize;
    if (size != Whole) {
        dropLines.Write("Fighter state: dropped %u bytes from player %d (a state is %u)", size, playerIndex,
                        Whole);
        return;
    }
    const auto id = static_cast<uint32_t>(GetI32(payload));
    const int32_t own = roster.AircraftOf(server, playerIndex);
    // The own < 0 test is needed although the ids are compared: -1 cast to unsigned is 4294967295,
    // which a message could carry as its id.
    if (own < 0 || id != static_cast<uint32_t>(own)) {
        dropLines.Write("Fighter state: dropped the state of aircraft %u from player %d", id, playerIndex);
        return;
    }
    const char* reason = "";
    if (!StateIsSound(payload + 4, &reason)) {
        dropLines.Write("Fighter state: dropped a state with %s from player %d", reason, playerIndex);
        return;
    }
    // The manager's own relay does the sending; it is lent this handler's server for the call only.
    ReplicationManager::ServerPart& relay = manager.serverHandler;
    NetServer* const kept = relay.server;
    relay.server = server;
    relay.HandleMessage(playerIndex, payload, size);
    relay.server = kept;
}

void Fighter::SendRespawn() { SendShort(msg::Respawn, netId); }

void Fighter::SendGunFire()
{
    // A badly damaged aircraft's guns are silent (FireGuns refuses them too).
    if (GetHealth(false) < 15.0f)
        return;
    SendShort(msg::Guns, netId);
}

void Fighter::SendFireWeapon(int32_t weapon) { SendLong(msg::Weapon, netId, weapon); }

void Fighter::SendDropBomb() { SendShort(msg::Bomb, netId); }

void Fighter::SendFlare() { SendShort(msg::Flare, netId); }

// The id field holds the shooter here, not the sender as in the other messages, and the argument
// holds this aircraft as the victim. A shooter of -1 stands for a death without one.
void Fighter::SendKill(int32_t shooterId)
{
    // A weapon's kill and a later crash are one death: once this is set, the crash sends nothing.
    killReported = 1;
    SendLong(msg::Kill, shooterId, netId);
}

void Fighter::HandleClientMessage(const uint8_t* payload, uint32_t size)
{
    if (size == 0) {
        Debugger::Get().Log(1, "Fighter message: dropped an empty message from the host");
        return;
    }
    const uint8_t kind = payload[0];
    const uint32_t expected = SizeOfKind(kind);
    if (expected == 0) {
        Debugger::Get().Log(1, "Fighter message: dropped unknown kind 0x%02x from the host", kind);
        return;
    }
    // The payload is the message less its type byte.
    if (size + 1 != expected) {
        Debugger::Get().Log(1, "Fighter message: dropped kind 0x%02x of %u bytes from the host (it has %u)", kind,
                            size + 1, expected);
        return;
    }
    if (kind == msg::Kill)
        return;  // the host's business only
    if (kind == msg::ScoreTable) {
        int32_t* table = Scores();
        if (table == nullptr) {
            Debugger::Get().Log(1, "Fighter message: dropped a score table from the host (no table here)");
            return;
        }
        // Overwrites every value instead of adding to it, so a table that was missed is made good
        // by the next. The - 1 allows for the type byte, which the payload lacks.
        for (uint32_t i = 0; i < ScoreValues; ++i)
            table[i] = GetI32(payload + RowsAt - 1 + 4 * i);
        return;
    }

    // The id is an index into side 0's list, so a fighter's netId has to equal its place there on
    // each machine.
    const int32_t id = GetI32(payload + IdAt - 1);
    // The cast also gives null when there is no manager or it is of another class, and the message
    // is then dropped below.
    auto* manager = dynamic_cast<FighterManager*>(Globals().fighterManager.get());
    const std::vector<Fighter*>* list = manager != nullptr ? &manager->sides.side[0] : nullptr;
    if (list == nullptr || id < 0 || static_cast<size_t>(id) >= list->size()) {
        Debugger::Get().Log(1, "Fighter message: dropped kind 0x%02x for unknown aircraft %d from the host", kind, id);
        return;
    }
    Fighter& aircraft = *(*list)[static_cast<size_t>(id)];
    switch (kind) {
    case msg::Respawn:
        aircraft.Respawn();
        break;
    case msg::Guns:
        aircraft.FireGuns(0);
        break;
    case msg::Weapon:
        aircraft.FireWeapon(GetI32(payload + ArgumentAt - 1));
        break;
    case msg::Bomb:
        aircraft.FireWeapon(3);
        break;
    case msg::Flare:
        aircraft.DropFlare();
        break;
    default:
        break;
    }
}

void Fighter::HandleServerMessage(int32_t playerIndex, const uint8_t* payload, uint32_t size)
{
    if (size == 0) {
        serverPart.dropLines.Write("Fighter message: dropped an empty message from player %d", playerIndex);
        return;
    }
    // Kind and size are checked before a field is read, so the reads of id and argument below stay
    // inside the payload.
    const uint8_t kind = payload[0];
    if (!IsAction(kind) && kind != msg::Kill) {
        // Score tables come from the host alone.
        serverPart.dropLines.Write("Fighter message: dropped kind 0x%02x from player %d", kind, playerIndex);
        return;
    }
    const uint32_t expected = SizeOfKind(kind);
    if (size + 1 != expected) {
        serverPart.dropLines.Write("Fighter message: dropped kind 0x%02x of %u bytes from player %d (it has %u)", kind,
                                   size + 1, playerIndex, expected);
        return;
    }
    NetServer* host = serverPart.server;
    // The sender's aircraft: its place in the match, not in the session's table, which closes up
    // when a player leaves.
    const int32_t own = serverPart.roster != nullptr ? serverPart.roster->AircraftOf(host, playerIndex) : playerIndex;

    if (IsAction(kind)) {
        // A peer acts only for its own aircraft.
        const int32_t id = GetI32(payload + IdAt - 1);
        if (own < 0 || id != own) {
            serverPart.dropLines.Write("Fighter message: dropped kind 0x%02x for aircraft %d from player %d", kind, id,
                                       playerIndex);
            return;
        }
        // Its respawn: its next death counts again.
        if (MatchRoster* roster = serverPart.roster; kind == msg::Respawn && roster != nullptr &&
                                                     static_cast<size_t>(own) < roster->down.size())
            roster->down[static_cast<size_t>(own)] = 0;
        // The respawn above is noted even without a server; only the sending needs one.
        if (host == nullptr)
            return;
        // The type byte is put back in front of the payload, and the send is cut to the kind's own
        // size, so the rest of the longer buffer does not go out.
        std::array<uint8_t, msg::LongSize> message{};
        message[0] = msg::Type;
        std::memcpy(&message[1], payload, size);
        host->Send(message.data(), expected, -1, 0.0f, false, true, true);
        return;
    }

    // A kill report: only the victim's own machine reports its death.
    const int32_t shooter = GetI32(payload + IdAt - 1);
    const int32_t victim = GetI32(payload + ArgumentAt - 1);
    // Both ids come from the message and index the score table, so they must lie within its rows;
    // the shooter may also be -1.
    const auto isRow = [](int32_t i) { return i >= 0 && i < static_cast<int32_t>(msg::Players); };
    if (own < 0 || victim != own || !isRow(victim) || (shooter != -1 && !isRow(shooter))) {
        serverPart.dropLines.Write("Fighter message: dropped the kill of %d by %d from player %d", victim, shooter,
                                   playerIndex);
        return;
    }
    MatchRoster* roster = serverPart.roster;
    uint8_t* down = roster != nullptr && static_cast<size_t>(victim) < roster->down.size()
                        ? &roster->down[static_cast<size_t>(victim)]
                        : nullptr;
    // Each life counts once: the mark is set when a death is scored and cleared by the victim's
    // respawn message. A second report in between changes nothing.
    if (down != nullptr && *down != 0) {
        serverPart.dropLines.Write("Fighter message: dropped the kill of %d by %d from player %d (counted already, "
                                   "not respawned since)",
                                   victim, shooter, playerIndex);
        return;
    }
    int32_t* table = Scores();
    if (table == nullptr) {
        serverPart.dropLines.Write("Fighter message: dropped the kill of %d by %d from player %d (no score table)",
                                   victim, shooter, playerIndex);
        return;
    }
    // A crash or a death by one's own hand costs a kill.
    if (shooter != -1)
        table[2 * shooter] += 1;
    else
        table[2 * victim] -= 1;
    // When 2 shoots down 0, table[4] and table[1] each go up by one. When 0 crashes, table[0] goes
    // down by one and table[1] still goes up.
    table[2 * victim + 1] += 1;
    // Set only after the scores have changed, so a report dropped for want of a table does not use
    // up this death.
    if (down != nullptr)
        *down = 1;
    if (host == nullptr)
        return;
    std::array<uint8_t, msg::TableSize> message{};
    message[0] = msg::Type;
    message[1] = msg::ScoreTable;
    for (uint32_t i = 0; i < ScoreValues; ++i)
        PutI32(&message[RowsAt + 4 * i], table[i]);
    host->Send(message.data(), msg::TableSize, -1, 0.0f, false, true, true);
}

uint32_t Fighter::Serialize(uint8_t* buffer, uint32_t capacity)
{
    // The needed size is returned even when nothing is written, so a caller must compare the
    // result with its capacity before using the buffer.
    if (buffer == nullptr || capacity < FighterStateSize)
        return FighterStateSize;
    const RigidBody& body = target->body;
    Vector3 p;
    body.GetPosition(p);
    Quaternion q;
    body.GetOrientation(q);
    const Vector3 v = body.GetLinearVelocity();
    const Vector3 w = body.GetAngularVelocity();
    // The order is the wire format: Deserialize reads the same positions, with throttle at 13 and
    // health at 14, so both must change together.
    const std::array<float, StateFloats> values = {
        p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z, throttle, target->GetHealth(nullptr)};
    for (uint32_t i = 0; i < StateFloats; ++i)
        PutF32(buffer + 4 * i, values[i]);
    return FighterStateSize;
}

void Fighter::Deserialize(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size < FighterStateSize) {
        Debugger::Get().Log(1, "Fighter state: dropped %u bytes for aircraft %d (a state is %u)", size, netId,
                            FighterStateSize);
        return;
    }
    const char* reason = "";
    // Checked before the body is touched, so a refused record leaves the aircraft wholly as it
    // was.
    if (!StateIsSound(data, &reason)) {
        Debugger::Get().Log(1, "Fighter state: dropped a state with %s for aircraft %d", reason, netId);
        return;
    }
    std::array<float, StateFloats> f{};
    for (uint32_t i = 0; i < StateFloats; ++i)
        f[i] = GetF32(data + 4 * i);
    // Normalised in double: the squares of large or tiny finite floats stay in range there.
    const double qx = f[3], qy = f[4], qz = f[5], qw = f[6];
    // A quaternion of 0, 0, 0, 2 has length 2 and becomes 0, 0, 0, 1. The length cannot be zero
    // here, as StateIsSound has refused that case.
    const double length = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    const Quaternion q(static_cast<float>(qx / length), static_cast<float>(qy / length),
                       static_cast<float>(qz / length), static_cast<float>(qw / length));
    RigidBody& body = target->body;
    body.SetPosition(Vector3(f[0], f[1], f[2]));
    body.SetOrientation(q);
    body.SetLinearVelocity(Vector3(f[7], f[8], f[9]));
    body.SetAngularVelocity(Vector3(f[10], f[11], f[12]));
    // A correction from the network is drawn where it puts the aircraft, not swept there.
    body.ResetDrawnPose();
    throttle = f[13];
    target->SetHealth(f[14], nullptr, true);
}

void Fighter::JoinReplication(ReplicationManager& manager)
{
    manager.Add(&statePart);
    // Read only after the part has joined the manager. The Send methods write this id, and the
    // host compares it with the sender's place in the match.
    netId = static_cast<int32_t>(statePart.id);
}

// Keeps two flags in step: the fighter's own mark and the one that has its state sent at every
// update. Changing only one would part who flies the aircraft from who sends its state.
void Fighter::SetFlownHere(bool here)
{
    if (here) {
        replicationFlags |= FlownHere;
        statePart.flags |= ReplicatedObject::kSendEveryUpdate;
    } else {
        // The complement is computed as an int, so it is cast back to the width of the flags.
        replicationFlags &= static_cast<uint8_t>(~FlownHere);
        statePart.flags &= static_cast<uint8_t>(~ReplicatedObject::kSendEveryUpdate);
    }
}

}  // namespace zk::units
