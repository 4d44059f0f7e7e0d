#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CollisionObject.h"

#include <ode/ode.h>

#include <cstddef>
#include <cstdint>

namespace zk {

class PhysicsWorld;

// A dynamic body in the global physics world, bound to one collision object that gives it its
// shape, listeners and surface. The position the game sees is a reference point that sits
// `massOffset` (in body axes) away from the centre of mass that ODE integrates.
class RigidBody {
public:
    // Creates the ODE body in the global world and lists it there. With an object, the body
    // owns it and the object's geom is bound to the body.
    explicit RigidBody(CollisionObject* object);
    virtual ~RigidBody();
    // As for collision objects: deleting inside a collide pass is safe, the memory is released
    // when the pass ends.
    static void operator delete(void* memory);
    // The allocation that pairs with that release (the global one), so that the two match.
    static void* operator new(std::size_t size);
    RigidBody(const RigidBody&) = delete;
    RigidBody& operator=(const RigidBody&) = delete;

    // Collision in or out of the world; harmless when already in or out.
    void AddToWorld();
    void RemoveFromWorld();

    // Integrated again / frozen (it can still be placed). Immediate, also inside callbacks.
    void Enable();
    void Disable();

    void SetGhost(bool ghost);
    void SetKinematic();
    void ClearKinematic();
    void SetSurface(SurfaceParams* surface);

    // Pose of the reference point. Moves asked for inside a collide pass are applied after it.
    // Non-finite positions, offsets and velocities and zero or non-finite orientations are
    // logged and ignored here and below, since ODE aborts on them.
    void SetPosition(const Vector3& reference);
    Vector3& GetPosition(Vector3& out) const;
    void SetMassOffset(const Vector3& offset);
    void SetOrientation(const Quaternion& orientation);
    Quaternion& GetOrientation(Quaternion& out) const;

    // World axes; immediate.
    void SetLinearVelocity(const Vector3& velocity);
    void SetAngularVelocity(const Vector3& velocity);
    Vector3 GetLinearVelocity() const;
    Vector3 GetAngularVelocity() const;

    // Mass changes. An invalid result (mass not positive, inertia not positive definite) is
    // logged and not applied, since ODE would abort on it.
    void SetMass(float total);
    // Moves the mass by the vector: the inertia takes the parallel-axis change while the centre
    // of mass stays at the body's origin, where ODE requires it.
    void TranslateMass(const Vector3& offset);
    void SetSphereInertia(float radius);
    void SetBoxInertia(const Vector3& halfExtents);

    bool IsEnabled() const;

    // Where the body is drawn: the world steps in fixed steps, a frame ends between two, and the
    // body is drawn at the blend of its poses after the last two steps by the fraction of a step
    // the world carries (PhysicsWorld::DrawnFraction), so that its motion on screen is even at any
    // frame rate. Only drawing, and what follows the drawing (the camera, the HUD), reads it; the
    // simulation reads the pose itself. A move outside a step (a per-frame correction) carries the
    // drawn pose along with it; an orientation set outside a step is drawn as set.
    Vector3 GetDrawnPosition() const;
    Quaternion GetDrawnOrientation() const;
    // The body was put where it is at once (a respawn, a placement, a correction from the
    // network): drawn there from now on, not swept there from where it was.
    void ResetDrawnPose();

    Vector3 massOffset;
    CollisionObject* collisionObject = nullptr; // owned
    dBodyID body = nullptr;
    OwnerTag owner;

private:
    friend class PhysicsWorld;
    // The world is going away before the body: drop the ODE body it owns.
    void DetachFromWorld();
    bool ApplyMass(const dMass& mass);
    void PlaceBody(const Vector3& reference, const Vector3& offset);
    // The world's step begins and ends: the pose before it, and what the step moved the body.
    void BeginDrawnStep(uint64_t step);
    void EndDrawnStep(uint64_t step);

    PhysicsWorld* world_ = nullptr;
    Vector3 stepFrom_;         // the reference point's place when the last step began
    Vector3 stepMotion_;       // how far the last step moved it
    Quaternion stepFromTurn_;  // the orientation when the last step began
    uint64_t stepBegun_ = 0;   // the world's step that BeginDrawnStep saw, 0 for none
    bool drawnStepped_ = false; // a step has been recorded since the body was last put in place
    bool placedInStep_ = false; // put in place during the step being taken
};

// The body of rockets, SAM rockets and bombs. The weapons read and set the four fields.
class ProjectileBody : public RigidBody {
public:
    explicit ProjectileBody(CollisionObject* object) : RigidBody(object) {}

    int32_t marker = 1;     // always 1: ship contacts tell projectiles from units by it
    int32_t side = 0;       // set by a launch
    int32_t weaponCode = 0; // set by a launch (2 to 5); a hit test reads it where a unit has its state
    int32_t spare = 0;
};

} // namespace zk
