#pragma once

#include "game/world/interfaces/SamSiteInterface.h"
#include "game/world/Target.h"

#include "engine/core/Quaternion.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"

#include <cstdint>
#include <memory>

namespace zk {
class Mesh;
}

namespace zk::weapons {
class SamRocketLauncher;
}

namespace zk::units {
class Fighter;
}

namespace zk::defences {

// A SAM launcher of the land zone: it turns smoothly toward the first living side-0 fighter
// within range and launches a homing rocket, as the launcher's reload allows, at one more than
// 30 degrees above its horizon once its missile lock on it has held for LockSeconds. Built with
// 600 health, 400 after every mission reset.
class SamSite : public zk::SamSite {
public:
    static constexpr float BuiltHealth = 600.0f;
    static constexpr float ResetHealth = 400.0f;
    // sin(30 degrees): the least elevation of a fighter it launches at.
    static constexpr float LaunchElevation = 0.5f;
    static constexpr float TurnRate = 5.0f;
    static constexpr float RocketLife = 5.0f;
    static constexpr int32_t RocketKind = 2;
    static constexpr int32_t Category = 0x50;
    // How long the fighter is warned of the lock before the launch.
    static constexpr float LockSeconds = 1.0f;

    SamSite(const SharedString& name, float x, float y, float z);
    ~SamSite() override;
    SamSite(const SamSite&) = delete;
    SamSite& operator=(const SamSite&) = delete;

    void Place() override;
    void Reset() override;
    Target* GetTarget() override { return target.get(); }

    uint32_t Update(WorldBase* world, Camera* camera) override;
    int QueryVisibility(WorldBase* world, Camera* camera) override;
    void Render(WorldBase* world, Camera* camera) override;
    void OnAdding(WorldBase*) override {}
    void OnAdded(WorldBase*) override {}
    void OnRemoving(WorldBase*) override {}
    void OnRemoved(WorldBase*) override {}

    Mesh* mesh = nullptr;
    Vector3 pendingPosition;
    SharedString name;
    std::unique_ptr<weapons::SamRocketLauncher> launcher;
    Vector3 targetPosition;
    bool destroyed = false;
    std::unique_ptr<Target> target;
    // The fighter the missile lock holds (null with none) and how long it has held.
    Target* lockedOn = nullptr;
    float lockTime = 0.0f;
    // The fighter whose missile-lock mark this frame's update set (the lock it is warned of),
    // null with none.
    Target* markedOn = nullptr;

private:
    // The site's orientation turned from `from` toward the fighter over dt.
    static Quaternion TurnToward(const Quaternion& from, const Vector3& toTarget, float dt);
    void HoldLock(units::Fighter& fighter, const Vector3& from, const Quaternion& along, float dt);

    class ContactListener : public CollisionListener {
    public:
        ContactListener() { mask = MaskOnContact; }
        bool OnContact(CollisionObject*, CollisionObject*, Vector3*, Vector3*, float*) override { return true; }
    };
    ContactListener contacts_;
};

} // namespace zk::defences
