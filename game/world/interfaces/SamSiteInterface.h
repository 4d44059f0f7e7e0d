#pragma once

#include "game/world/GameEntity.h"

namespace zk {

class Target;

// A SAM launcher of the land zone; made and placed like a gun turret.
class SamSite : public GameEntity {
public:
    virtual void Place() = 0;
    // Launch flag cleared, target health 400.
    virtual void Reset() = 0;

    // Its health record (the cockpit radar shows only living units).
    virtual Target* GetTarget() = 0;

    bool placed = false;
};

} // namespace zk
