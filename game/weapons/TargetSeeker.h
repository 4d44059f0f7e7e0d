#pragma once

#include "game/world/GameEntity.h"

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"
#include "engine/physics/StepListener.h"

#include <cstdint>
#include <memory>

namespace zk {
class Camera;
class CollisionBox;
class CollisionObject;
}

namespace zk::weapons {

// A fighter's radar: a long thin ghost box held ahead of the nose. Whatever live unit the box
// touches becomes the remembered target, which the fighter's rockets and bombs are launched at;
// a fighter touched is told that it is radar-locked. It finds and remembers, it decides nothing.
class TargetSeeker : public GameEntity {
public:
    // Full side lengths of the box: 16 across, 10000 along the nose.
    static constexpr float Width = 16.0f;
    static constexpr float Reach = 10000.0f;
    static constexpr float LockSeconds = 0.1f;
    static constexpr float MemorySeconds = 5.5f;
    static constexpr float NeverTouched = 100000000.0f;

    // The owner's collision object is the box's only filter entry: it never finds its own fighter.
    explicit TargetSeeker(CollisionObject* owner);
    ~TargetSeeker() override;
    TargetSeeker(const TargetSeeker&) = delete;
    TargetSeeker& operator=(const TargetSeeker&) = delete;

    // The box joins the physics world when its fighter is spawned and leaves when it is pooled;
    // while in it, it follows the owner's body after every physics step.
    void AddToWorld();
    void RemoveFromWorld();

    // Each frame: the box's centre 5000 ahead of the owner's position (along the owner body's
    // nose), then its rotation, so that it spans from the owner to 10000 ahead.
    void Place(const Vector3& ownerPosition);
    void SetRotation(const Quaternion& orientation);
    // Place and SetRotation at the owner body's position and orientation.
    void FollowOwner();
    // Adds the time; past 5.5 s without an accepted contact the target is forgotten.
    void Tick(Camera* camera, float seconds);

    // The physics step's contact of the box with another object; the box is a ghost, so no
    // joint is ever made of it.
    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                   float* depth);

    bool IsLocked() const { return timer < LockSeconds; }
    CollisionObject* GetTarget() const { return target; }
    bool Holds(const CollisionObject* o) const { return o != nullptr && target == o; }
    CollisionBox* Box() const { return box_.get(); }

    CollisionObject* owner;
    // 0 fighters only, 1 everything but fighters, 2 every kind (what the game sets).
    int32_t sideFilter = 2;
    // Seconds since the last accepted contact.
    float timer = NeverTouched;
    // The object the box last accepted; none at first and after the memory runs out.
    CollisionObject* target = nullptr;

private:
    class Listener : public CollisionListener {
    public:
        explicit Listener(TargetSeeker* seeker) : seeker_(seeker)
        {
            mask = MaskOnTouch | MaskOnContact;
        }
        bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                       float* depth) override
        {
            return seeker_->OnContact(self, other, position, normal, depth);
        }

    private:
        TargetSeeker* seeker_;
    };

    // A frame of several physics steps would test them all with the box where the frame put it:
    // a turning owner's box would jump across what lies between two frames' placements, found
    // in short frames and missed in long ones. Placed after each step, it is where the owner is
    // for the next step's contacts at any frame rate.
    class StepFollower : public StepListener {
    public:
        explicit StepFollower(TargetSeeker* seeker) : seeker_(seeker) {}
        void OnStep(float) override { seeker_->FollowOwner(); }

    private:
        TargetSeeker* seeker_;
    };

    void StopFollowing();

    Listener listener_{this};
    StepFollower follower_{this};
    std::unique_ptr<CollisionBox> box_;
};

} // namespace zk::weapons
