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
};

} // namespace zk
