/*
 * Sweeps a long box ahead of its owner and remembers the last live object it touched. Once in the
 * world, the step follower moves the box after each physics step, and contacts arrive through the
 * listener at OnContact, which sets the target and restarts the timer. Tick ages that timer and
 * drops the target when it grows too old. Leaving the world or destroying the seeker stops the
 * following.
 */
#include "game/weapons/TargetSeeker.h"

#include "game/weapons/RocketTargets.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameServices.h"

#include "engine/core/Matrix.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>

namespace zk::weapons {

TargetSeeker::TargetSeeker(CollisionObject* owner_)
    : owner(owner_), box_(std::make_unique<CollisionBox>(Vector3(Width, Width, Reach)))
{
    collisionListener.mask = CollisionListener::MaskOnTouch | CollisionListener::MaskOnContact;
    box_->userValue = 0x01;
    box_->flags = CollisionFlags::Kinematic | CollisionFlags::Ghost | CollisionFlags::AlwaysCollide;
    box_->AddListener(&listener_);
    if (owner != nullptr)
        box_->filter.push_back(owner);
}

TargetSeeker::~TargetSeeker()
{
    // The physics world may outlive the seeker: it must not step a listener that is gone.
    StopFollowing();
}

void TargetSeeker::AddToWorld()
{
    box_->AddToWorld();
    if (PhysicsWorld* physics = PhysicsWorld::Global()) {
        auto& listeners = physics->stepListeners;
        // A second AddToWorld must not list the follower twice, or it would place the box twice
        // per step.
        if (std::find(listeners.begin(), listeners.end(), &follower_) == listeners.end())
            listeners.push_back(&follower_);
    }
}

void TargetSeeker::RemoveFromWorld()
{
    box_->RemoveFromWorld();
    StopFollowing();
}

void TargetSeeker::StopFollowing()
{
    if (PhysicsWorld* physics = PhysicsWorld::Global()) {
        auto& listeners = physics->stepListeners;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), &follower_), listeners.end());
    }
}

void TargetSeeker::Place(const Vector3& ownerPosition)
{
    Quaternion q;
    if (RigidBody* body = owner != nullptr ? owner->GetRigidBody() : nullptr)
        body->GetOrientation(q);
    Matrix r;
    q.ToMatrix(r);
    Vector3 ahead;
    // The nose is local -z. Half of 10000 puts the centre 5000 ahead, so the box runs from the
    // owner to its full reach.
    r.TransformNormal(ahead, Vector3(0.0f, 0.0f, -Reach / 2));
    box_->SetPosition(ownerPosition + ahead);
}

void TargetSeeker::SetRotation(const Quaternion& orientation) { box_->SetRotation(orientation); }

void TargetSeeker::FollowOwner()
{
    RigidBody* body = owner != nullptr ? owner->GetRigidBody() : nullptr;
    if (body == nullptr)
        return;
    Vector3 p;
    body->GetPosition(p);
    Quaternion q;
    body->GetOrientation(q);
    Place(p);
    SetRotation(q);
}

void TargetSeeker::Tick(Camera*, float seconds)
{
    timer += seconds;
    if (timer > MemorySeconds)
        target = nullptr;
}

bool TargetSeeker::OnContact(CollisionObject*, CollisionObject* other, Vector3*, Vector3*, float*)
{
    const Touched t = Inspect(other);
    if (!t.hasBody)
        return true;
    // A projectile or any body of no unit counts as no fighter.
    if ((sideFilter == 0 && !t.Fighter()) || (sideFilter == 1 && t.Fighter()))
        return true;
    // A rocket or blast sphere that passes the filter, as at setting 2, clears the remembered
    // target but leaves the timer running.
    if (!t.Live()) {
        target = nullptr;
        return true;
    }
    timer = 0.0f;
    target = other;
    // Live means Inspect found a Target, so t.target is not null here; a unit the manager does not
    // know as a fighter is remembered without being told.
    if (FighterManager* fighters = Globals().fighterManager.get())
        if (Fighter* fighter = fighters->FindFighter(t.target))
            fighter->OnRadarLocked();
    return true;
}

} // namespace zk::weapons
