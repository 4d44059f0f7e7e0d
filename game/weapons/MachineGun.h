#pragma once

#include "game/world/interfaces/MachineGunInterface.h"

#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"

#include <cstdint>
#include <memory>

namespace zk {
class CollisionObject;
class CollisionRay;
class Mesh;
class Target;
} // namespace zk

namespace zk::weapons {

// The gun of a fighter (two each), a gun turret or a ship's mount. What a shot hits is decided
// by a long ray along the owner's nose, inside the physics step; the tracer it leaves with the
// world's tracer manager only shows the shot.
class MachineGun : public zk::MachineGun, public CollisionListener {
public:
    static constexpr float RayLength = 10000.0f;
    // The shortest time between two tracers of a fighter's gun and of a turret's or ship's.
    static constexpr float ShotInterval = 0.1f;
    static constexpr float AlongShotInterval = 0.025f;
    // A contact counts only this soon after the tracer, or in the physics step of the frame that
    // fired it however long that frame was (the step covers the whole frame).
    static constexpr float HitWindow = 0.1f;
    // The ray's pairs are skipped this long after the last shot.
    static constexpr float IdleAfter = 0.5f;
    static constexpr float RicochetInterval = 0.1f;
    static constexpr float DefaultDamage = 150.0f;
    // What a ground target (category 0x10) loses per listener of its object, before the damage.
    static constexpr float GroundTargetDamage = 150.0f;
    static constexpr float SoundNear = 10000.0f;
    static constexpr float SoundFar = 50000.0f;
    // Category bits of the game's collision objects.
    static constexpr int32_t RayCategory = 0x01;
    static constexpr int32_t GroundTargetCategory = 0x10;

    // The owner's body geometry (never hit by this gun) and the muzzle's place in its frame.
    MachineGun(CollisionObject* owner, const Vector3& mount);
    ~MachineGun() override;
    MachineGun(const MachineGun&) = delete;
    MachineGun& operator=(const MachineGun&) = delete;

    // On puts the hit ray into the physics world, off takes it out.
    void SetActive(bool on) override;
    // Once a frame per gun, firing or not: the timers advance by the frame time and the ray
    // starts at the owner's reference point along the orientation's -z.
    void Aim(const Vector3& position, const Quaternion& orientation);
    // A fighter's shot (the velocity and the gun's number play no part): a tracer from the mount
    // at most every ShotInterval; every call shows the muzzle flash.
    void FireShot(const Vector3& position, const Quaternion& orientation, const Vector3& velocity = Vector3(),
                  int32_t gunNumber = 0);
    // A turret's or ship's shot along a unit direction, from the owner's origin.
    void FireShotAlong(const Vector3& position, const Vector3& direction, int32_t unused = 1);
    // The muzzle flash of a frame in which the gun fired.
    void Render(const Vector3& position, const Matrix& rotation);

    // A pending shot may still hit: within HitWindow of the tracer or in its own frame's step.
    bool InHitWindow() const { return shotPending && (shotTimer < HitWindow || shotTimer <= aimFrameTime); }

    bool IgnoreCollision(CollisionObject* self, CollisionObject* other) override;
    // The hit; never makes a contact joint.
    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                   float* depth) override;

    CollisionRay* Ray() const { return ray_.get(); }
    Mesh* Muzzle() const { return muzzle_; }

    float soundTimer = 0.0f; // since the last ricochet sound
    float shotTimer = 1.0f;  // since the last tracer
    float aimFrameTime = 0.0f; // the frame time the last Aim added
    bool firing = false;     // until the muzzle flash is drawn
    bool shotPending = false;
    float damage = DefaultDamage; // a gun turret sets 15
    CollisionObject* owner = nullptr;
    Vector3 mount;
    bool active = false;

private:
    struct RayDeleter {
        void operator()(CollisionRay* ray) const;
    };
    void GroundHit(const Vector3& at) const;
    void Ricochet(const Vector3& at) const;
    // Live-target damage; false when a network kill could not be reported (the hit then ends).
    bool Damage(Target* target, CollisionObject* other);

    std::unique_ptr<CollisionRay, RayDeleter> ray_;
    Mesh* muzzle_ = nullptr;
};

} // namespace zk::weapons
