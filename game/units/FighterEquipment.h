#pragma once

#include "game/weapons/BombLauncher.h"
#include "game/weapons/MachineGun.h"
#include "game/weapons/RocketManager.h"
#include "game/weapons/TargetSeeker.h"

#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {
class CollisionObject;
class Mesh;
}

namespace zk::units {

// A fighter's gun, with what the fighter's type gives it besides the mount (the model, a type
// flag, a range and a spread); the gun itself uses none of them.
class FighterGun : public weapons::MachineGun {
public:
    FighterGun(CollisionObject* owner, Mesh* model, int32_t typeFlag, const Vector3& mount, float range,
               float spread)
        : MachineGun(owner, mount), model(model), typeFlag(typeFlag), range(range), spread(spread)
    {
    }

    Mesh* model;
    int32_t typeFlag;
    float range;
    float spread;
};

// The fighter's rocket rack. Its running value is the reload clock, which a respawn outside a
// network game clears again.
class FighterRocketLauncher : public weapons::RocketLauncher {
public:
    FighterRocketLauncher(CollisionObject* owner, int32_t side, std::vector<Vector3> mounts)
        : RocketLauncher(owner, side, std::move(mounts))
    {
    }

    float& running = reloadTimer;
};

using FighterBombLauncher = weapons::BombLauncher;

// The fighter's radar. `remembered` names the seeker's target as the pilots read it.
class FighterSeeker : public weapons::TargetSeeker {
public:
    using TargetSeeker::TargetSeeker;

    CollisionObject*& remembered = target;
};

} // namespace zk::units
