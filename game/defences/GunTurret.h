#pragma once

#include "game/world/interfaces/GunTurretInterface.h"
#include "game/world/Target.h"

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"

#include <cstdint>
#include <memory>

namespace zk {
class Mesh;
class Sound;
}

namespace zk::weapons {
class MachineGun;
}

namespace zk::defences {

// A ground gun of the land zone: it faces the first living side-0 fighter within range at once
// and fires a light gun at it every half second with a random lead and a little spread. Below 0
// health it explodes once and is gone until the next mission reset.
class GunTurret : public zk::GunTurret {
public:
    static constexpr float FullHealth = 400.0f;
    static constexpr float ShotInterval = 0.5f;
    static constexpr float FiringPose = 0.1f;
    static constexpr float GunDamage = 15.0f;
    static constexpr int32_t Category = 0x50;

    GunTurret(const SharedString& name, float x, float y, float z);
    ~GunTurret() override;
    GunTurret(const GunTurret&) = delete;
    GunTurret& operator=(const GunTurret&) = delete;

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

    Mesh* baseMesh = nullptr;
    Mesh* firingMesh = nullptr;
    Vector3 pendingPosition;
    SharedString name;
    bool destroyed = false;
    std::unique_ptr<weapons::MachineGun> gun;
    float fireTimer = 0.0f;
    Sound* firingSound = nullptr;
    Vector3 targetPosition;
    std::unique_ptr<Target> target;

private:
    class ContactListener : public CollisionListener {
    public:
        ContactListener() { mask = MaskOnContact; }
        bool OnContact(CollisionObject*, CollisionObject*, Vector3*, Vector3*, float*) override { return true; }
    };
    ContactListener contacts_;
};

} // namespace zk::defences
