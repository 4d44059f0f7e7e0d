#pragma once

#include "game/world/GameEntity.h"

namespace zk {

class Target;

// A ground gun of the land zone. Made with its name and pending position (through the creator
// the game installs); the World sets `placed` before it calls Place.
class GunTurret : public GameEntity {
public:
    // To the pending position: position changed, body moved, collision object committed.
    virtual void Place() = 0;
    // Fired flag cleared, target health 400.
    virtual void Reset() = 0;

    // Its health record (the cockpit radar shows only living units).
    virtual Target* GetTarget() = 0;

    bool placed = false;
};

} // namespace zk
