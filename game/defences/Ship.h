#pragma once

#include "game/world/interfaces/ShipInterface.h"
#include "game/world/Target.h"

#include "engine/core/Quaternion.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"
#include "engine/physics/SurfaceParams.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class CollisionObject;
class Mesh;
class Sound;
}

namespace zk::weapons {
class MachineGun;
}

namespace zk::defences {

class ShipType;

// A ship of the running mission: it sails a straight course, bobs on the swell, shoots at side 0
// with its first gun, and once its health is gone it explodes, tips over and sinks. Ships are
// pooled by type and live until process exit.
class Ship : public zk::Ship {
public:
    static constexpr float SinkCountdown = 20.0f;
    static constexpr float ShotInterval = 0.25f;
    static constexpr float Mass = 2000000.0f;
    static constexpr float RamDamage = 100.0f;
    static constexpr int32_t KillKind = 3;

    struct GunMount {
        std::unique_ptr<weapons::MachineGun> gun;
        Vector3 position;
        Quaternion rotation;
        // Where the gun points this frame.
        Quaternion aim;
    };

    // A pooled ship of the type reset for play, or a new one; null (logged) when the type's file
    // was rejected. Types are read once and cached by name.
    static Ship* Create(const SharedString& typeName, const SharedString& name, int32_t side);
    // The cached type of that name, read on first use.
    static ShipType* FindType(const SharedString& typeName);
    // Drops every type and ship (tests only; the game keeps them until exit).
    static void DestroyAllForTests();

    Ship(ShipType* type, const SharedString& typeName);
    ~Ship() override;
    Ship(const Ship&) = delete;
    Ship& operator=(const Ship&) = delete;

    // zk::Ship
    int32_t GetSide() const override { return side; }
    int GetGunMountCount() const override { return static_cast<int>(mounts.size()); }
    zk::MachineGun* GetGunMountGun(int index) override;
    RigidBody* GetTargetBody() override { return &target->body; }
    void PlaceOnCourse(Vector3 from, Vector3 to) override;
    void SetSpeed(float value) override { speed = value; }
    void CheckEngageRange(std::vector<zk::Ship*>&) override {}
    void ReturnToPool() override;

    // Scene object.
    uint32_t Update(WorldBase* world, Camera* camera) override;
    int QueryVisibility(WorldBase* world, Camera* camera) override;
    void Render(WorldBase* world, Camera* camera) override;
    void OnAdding(WorldBase*) override {}
    void OnAdded(WorldBase* world) override;
    void OnRemoving(WorldBase* world) override;
    void OnRemoved(WorldBase*) override {}
    void PostPhysicsUpdate() override;

    Vector3& GetPosition(Vector3& out) const;
    // A contact with a unit costs it RamDamage; the ship explodes when its own health is gone.
    bool OnContact(CollisionObject* other);
    void Explode();
    void UpdateGuns(float dt);

    Vector3 sphereCentre;
    float sphereRadius = 0.0f;
    ShipType* type = nullptr;
    float spawnTime = 0.0f;
    float sinkCountdown = SinkCountdown;
    Sound* engineSound = nullptr;
    Sound* sinkingSound = nullptr;
    Mesh* mesh = nullptr;
    float explosionTimer = 0.0f;
    Vector3 boxCentre;
    CollisionObject* collisionBox = nullptr; // owned by the target's body
    SurfaceParams surface;
    Vector3 courseStart;
    Vector3 destination;
    float speed = 0.0f;
    Quaternion heading;
    float gunTimer = 0.0f;
    bool sinking = false;
    Quaternion tipped;
    Quaternion upright;
    std::unique_ptr<Target> target;
    std::vector<GunMount> mounts;
    SharedString name;
    int32_t side = 0;

private:
    class ContactListener : public CollisionListener {
    public:
        explicit ContactListener(Ship* owner) : owner_(owner) { mask = MaskOnTouch | MaskOnContact; }
        bool OnContact(CollisionObject*, CollisionObject* other, Vector3*, Vector3*, float*) override
        {
            return owner_->OnContact(other);
        }

    private:
        Ship* owner_;
    };

    void Init(ShipType* type, const SharedString& typeName);

    ContactListener contacts_{this};
    uint32_t lastFrame_ = 0;
};

} // namespace zk::defences
