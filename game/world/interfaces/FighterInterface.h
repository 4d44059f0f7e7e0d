#pragma once

#include "game/world/GameEntity.h"

#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {

class RigidBody;

// What the fire trail reads of an aircraft's type: the points, in the aircraft's own frame, behind
// which the trail of flames starts.
struct FighterTrail {
    std::vector<Vector3> trailPoints;
};

// The aircraft, as the world and its effects read it. The crosshair, the clouds and the radar read
// the pose of its target's rigid body; the world draws it with Render (World, Camera).
class Fighter : public GameEntity {
public:
    // Set in the aircraft's collision box's userValue while a flare of its burns: rockets homing
    // on it are drawn off.
    static constexpr int32_t FlareBurning = 0x04;
    // The rigid body of its target.
    virtual RigidBody* GetTargetBody() = 0;
    // True only in a network game and only for a fighter not flown on this machine: its health
    // is then left to the machine that flies it.
    virtual bool IsHealthRemote() = 0;
    // 4 after construction, at most 10.
    virtual float GetThrottle() const = 0;
    virtual const FighterTrail* GetTrail() const = 0;
    // The engine value and its maximum, taken from the type on respawn.
    virtual float GetEngineValue() const = 0;
    virtual float GetEngineMaximum() const = 0;

    // What the seeker and the rockets tell or ask of an aircraft; nothing until it says otherwise.
    // An enemy seeker holds it / a guided rocket or SAM rocket homes on it (each shown 0.2 s).
    virtual void OnRadarLocked() {}
    virtual void OnMissileLocked() {}
    // The aircraft the local player flies: not enemy-marked and flown on this machine.
    virtual bool IsPlayersOwn() const { return false; }
    // Its replication id in a network game; -1 without one.
    virtual int32_t GetNetId() const { return -1; }
    // A network game's kill message: a weapon of the shooter (by replication id) has killed it.
    virtual void SendKillBy(int32_t shooterId, int32_t victimId)
    {
        (void)shooterId;
        (void)victimId;
    }
    // Whether its target seeker holds a target now (the player's crosshair shows the lock mark).
    virtual bool IsSeekerLocked() const { return false; }
};

} // namespace zk
