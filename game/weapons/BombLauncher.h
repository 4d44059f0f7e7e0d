#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {
class CollisionObject;
}

namespace zk::weapons {

// A fighter's bomb rack. Bombs start at the owner's reference point; the mounts only cycle.
class BombLauncher {
public:
    static constexpr float ReloadInterval = 8.0f;

    // The owner's collision object is what its bombs and their blasts never touch.
    BombLauncher(CollisionObject* owner, int32_t side, std::vector<Vector3> mounts);
    // Bombs still falling forget their launcher.
    ~BombLauncher();
    BombLauncher(const BombLauncher&) = delete;
    BombLauncher& operator=(const BombLauncher&) = delete;

    // The owner's per-frame step.
    void AdvanceReload(float dt) { reloadTimer += dt; }
    // Drops a bomb with the owner's velocity from the position. False, and nothing changes,
    // while reloading or when the world has no bomb manager.
    bool Fire(CollisionObject* target, const Vector3& ownerVelocity, const Vector3& position,
              const Quaternion& orientation, float life, int32_t kind);

    float reloadTimer = 0.0f;
    float reloadInterval = ReloadInterval;
    int32_t nextMount = 0;
    std::vector<Vector3> mounts;
    CollisionObject* owner = nullptr;  // not owned
    int32_t side = 0;
};

} // namespace zk::weapons
