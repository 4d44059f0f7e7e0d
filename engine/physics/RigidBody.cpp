/*
 * Ties one ODE body to the collision object it owns, and keeps the reference point callers use
 * apart from the body's origin, which ODE takes as the centre of mass. The two differ by the mass
 * offset turned by the body's rotation, so positions pass through PlaceBody on the way in and
 * GetPosition on the way out. Changes that would move a geom are queued by the world during a
 * collide pass. BeginDrawnStep and EndDrawnStep bracket a world step and record the motion from
 * which the drawn pose is blended. Without a body, setters do nothing or only store their value,
 * and getters return defaults.
 */
#include "engine/physics/RigidBody.h"

#include "engine/core/Debugger.h"
#include "engine/physics/OdeSupport.h"
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

namespace zk {

namespace {

// R · v for the body's rotation R.
Vector3 ToWorld(dBodyID body, const Vector3& v)
{
    // Rotates only; the body's position is not added.
    dVector3 out;
    dBodyVectorToWorld(body, v.x, v.y, v.z, out);
    return ode::ToVector3(out);
}

// Looks at the mass and the whole inertia array, but not at the centre of mass.
bool Finite(const dMass& m)
{
    if (!std::isfinite(m.mass))
        return false;
    for (dReal v : m.I)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

// With no global world, only the object is stored and the body stays null. A geom that is itself a
// space is not attached, since ODE lets no space have a body.
RigidBody::RigidBody(CollisionObject* object)
{
    world_ = PhysicsWorld::Global();
    if (!world_) {
        Debugger::Get().Log(1, "RigidBody: no physics world to create the body in");
        collisionObject = object;
        return;
    }
    body = dBodyCreate(world_->world);
    world_->bodies.push_back(this);
    if (!object)
        return;
    collisionObject = object;
    if (object->geom && !dGeomIsSpace(object->geom))
        dGeomSetBody(object->geom, body);
    dBodySetData(body, this);
}

// Leaves the world's list and drops queued requests first, because those requests hold this
// pointer. The object is owned and goes before the ODE body its geom may be attached to.
RigidBody::~RigidBody()
{
    if (world_) {
        auto& list = world_->bodies;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        world_->Forget(this);
    }
    // The object's destructor takes it out of the world and destroys its geom.
    delete collisionObject;
    collisionObject = nullptr;
    if (body)
        dBodyDestroy(body);
    body = nullptr;
}

void* RigidBody::operator new(std::size_t size) { return ::operator new(size); }

// Runs after the destructor. During a collide pass the world keeps the memory, so that no new
// allocation can reuse the address before the pass ends.
void RigidBody::operator delete(void* memory)
{
    if (!PhysicsWorld::KeepUntilPassesEnd(memory))
        ::operator delete(memory);
}

// Afterwards the instance behaves as one without a body, and its destructor no longer touches the
// world. The world's list is left as it is, so clearing it is up to the caller.
void RigidBody::DetachFromWorld()
{
    if (collisionObject && collisionObject->geom && !dGeomIsSpace(collisionObject->geom))
        dGeomSetBody(collisionObject->geom, nullptr);
    if (body)
        dBodyDestroy(body);
    body = nullptr;
    world_ = nullptr;
}

void RigidBody::AddToWorld()
{
    if (!collisionObject || !body)
        return;
    world_->AddRigidBody(this);
    if (collisionObject->HasFlag(CollisionFlags::Awake))
        dBodyEnable(body);
}

void RigidBody::RemoveFromWorld()
{
    if (!collisionObject || !body)
        return;
    if (collisionObject->HasFlag(CollisionFlags::Awake)) {
        dBodyDisable(body);
        // With the flag cleared, a later AddToWorld will not wake the body; Enable has to be
        // called for that.
        collisionObject->SetFlag(CollisionFlags::Awake, false);
    }
    world_->RemoveRigidBody(this);
}

// Sets the flag along with ODE's state, because AddToWorld reads the flag to decide whether to
// wake the body.
void RigidBody::Enable()
{
    if (!collisionObject || !body)
        return;
    dBodyEnable(body);
    collisionObject->SetFlag(CollisionFlags::Awake, true);
}

void RigidBody::Disable()
{
    if (!collisionObject || !body)
        return;
    dBodyDisable(body);
    collisionObject->SetFlag(CollisionFlags::Awake, false);
}

// Asks ODE rather than the Awake flag, so the two can differ, for instance once ODE has
// auto-disabled a resting body.
bool RigidBody::IsEnabled() const { return body && dBodyIsEnabled(body); }

void RigidBody::SetGhost(bool ghost)
{
    if (collisionObject)
        collisionObject->SetFlag(CollisionFlags::Ghost, ghost);
}

void RigidBody::SetKinematic()
{
    if (collisionObject)
        collisionObject->SetFlag(CollisionFlags::Kinematic, true);
}

void RigidBody::ClearKinematic()
{
    if (collisionObject)
        collisionObject->SetFlag(CollisionFlags::Kinematic, false);
}

void RigidBody::SetSurface(SurfaceParams* surface)
{
    if (collisionObject)
        collisionObject->surface = surface;
}

// Needs a body, and uses its present rotation. Unrotated, reference (10,0,0) with offset (0,0,2)
// puts the body at (10,0,2).
void RigidBody::PlaceBody(const Vector3& reference, const Vector3& offset)
{
    const Vector3 p = reference + ToWorld(body, offset);
    dBodySetPosition(body, p.x, p.y, p.z);
}

void RigidBody::SetPosition(const Vector3& reference)
{
    if (!body)
        return;
    if (!ode::IsFinite(reference)) {
        Debugger::Get().Log(1, "RigidBody: non-finite position ignored");
        return;
    }
    // The queued call enters this method again after the pass, when Defer returns false and the
    // position is set.
    if (world_->Defer(this, [this, reference] { SetPosition(reference); }))
        return;
    PlaceBody(reference, massOffset);
}

// Drops the blend, so the body is drawn at its pose until a step ends. Called within a step, the
// mark makes EndDrawnStep discard that step's motion as well.
void RigidBody::ResetDrawnPose()
{
    drawnStepped_ = false;
    stepMotion_ = Vector3();
    if (world_ && world_->stepping_ > 0.0f)
        placedInStep_ = true;
}

void RigidBody::BeginDrawnStep(uint64_t step)
{
    if (!body)
        return;
    GetPosition(stepFrom_);
    GetOrientation(stepFromTurn_);
    stepBegun_ = step;
    placedInStep_ = false;
}

void RigidBody::EndDrawnStep(uint64_t step)
{
    if (!body)
        return;
    Vector3 now;
    GetPosition(now);
    // A body made, or put in place, during the step is drawn where it stands.
    if (stepBegun_ != step || placedInStep_) {
        stepMotion_ = Vector3();
        GetOrientation(stepFromTurn_);
        placedInStep_ = false;
    } else {
        // Kept as a difference, so a SetPosition between steps shifts the drawn position along
        // with the body.
        stepMotion_ = now - stepFrom_;
    }
    drawnStepped_ = true;
}

// If a step moved the body from x = 10 to 14 and the fraction is 0.25, it is drawn at 14 - 4 *
// 0.75 = 11.
Vector3 RigidBody::GetDrawnPosition() const
{
    Vector3 p;
    GetPosition(p);
    if (!drawnStepped_ || !world_)
        return p;
    // The pose itself stands one step on from the one before; the drawing is `fraction` along.
    return p - stepMotion_ * (1.0f - world_->DrawnFraction());
}

Quaternion RigidBody::GetDrawnOrientation() const
{
    Quaternion q;
    GetOrientation(q);
    if (!drawnStepped_ || !world_)
        return q;
    Quaternion out;
    return stepFromTurn_.Slerp(out, q, world_->DrawnFraction());
}

Vector3& RigidBody::GetPosition(Vector3& out) const
{
    if (!body)
        return out = Vector3();
    return out = ode::ToVector3(dBodyGetPosition(body)) - ToWorld(body, massOffset);
}

void RigidBody::SetMassOffset(const Vector3& offset)
{
    if (!ode::IsFinite(offset)) {
        Debugger::Get().Log(1, "RigidBody: non-finite mass offset ignored");
        return;
    }
    if (!body) {
        massOffset = offset;
        return;
    }
    if (world_->Defer(this, [this, offset] { SetMassOffset(offset); }))
        return;
    // The reference must be read while the old offset still holds; read later, it would come out
    // shifted by the change of offset.
    Vector3 reference;
    GetPosition(reference);
    massOffset = offset;
    PlaceBody(reference, offset);
}

// Turns the body about its centre of mass, so with a mass offset the reference point moves. To set
// both, set the orientation first, then the position.
void RigidBody::SetOrientation(const Quaternion& orientation)
{
    if (!body)
        return;
    if (!ode::IsUsableRotation(orientation)) {
        Debugger::Get().Log(1, "RigidBody: zero or non-finite orientation ignored");
        return;
    }
    if (world_->Defer(this, [this, orientation] { SetOrientation(orientation); }))
        return;
    dQuaternion q;
    ode::ToOde(orientation, q);
    dBodySetQuaternion(body, q);
    // Set outside a step, the orientation comes from the frame, not from the step: drawn as set.
    if (world_->stepping_ <= 0.0f)
        stepFromTurn_ = orientation;
}

Quaternion& RigidBody::GetOrientation(Quaternion& out) const
{
    if (!body)
        return out = Quaternion();
    return out = ode::FromOde(dBodyGetQuaternion(body));
}

// Not queued during a collide pass, as a velocity moves no geom until the world steps.
void RigidBody::SetLinearVelocity(const Vector3& v)
{
    if (!body)
        return;
    if (!ode::IsFinite(v)) {
        Debugger::Get().Log(1, "RigidBody: non-finite linear velocity ignored");
        return;
    }
    dBodySetLinearVel(body, v.x, v.y, v.z);
}

void RigidBody::SetAngularVelocity(const Vector3& v)
{
    if (!body)
        return;
    if (!ode::IsFinite(v)) {
        Debugger::Get().Log(1, "RigidBody: non-finite angular velocity ignored");
        return;
    }
    dBodySetAngularVel(body, v.x, v.y, v.z);
}

Vector3 RigidBody::GetLinearVelocity() const
{
    return body ? ode::ToVector3(dBodyGetLinearVel(body)) : Vector3();
}

Vector3 RigidBody::GetAngularVelocity() const
{
    return body ? ode::ToVector3(dBodyGetAngularVel(body)) : Vector3();
}

bool RigidBody::ApplyMass(const dMass& mass)
{
    // ODE aborts on a mass it finds invalid; refuse it here instead.
    if (!Finite(mass) || !dMassCheck(&mass)) {
        Debugger::Get().Log(1, "RigidBody: invalid mass %g ignored", static_cast<double>(mass.mass));
        return false;
    }
    dBodySetMass(body, &mass);
    return true;
}

// Scales the inertia with the mass: going from 2 to 6 triples it. ApplyMass refuses a total of
// zero or less, and the old mass stays.
void RigidBody::SetMass(float total)
{
    if (!body)
        return;
    dMass m;
    dBodyGetMass(body, &m);
    dMassAdjust(&m, total);
    ApplyMass(m);
}

// Repeated calls add up, and an opposite offset does not undo the first: mass 2 moved by 3 along x
// adds 18 to I22 and I33 either way.
void RigidBody::TranslateMass(const Vector3& offset)
{
    if (!body)
        return;
    dMass m;
    dBodyGetMass(body, &m);
    if (!Finite(m) || !dMassCheck(&m)) {
        Debugger::Get().Log(1, "RigidBody: cannot translate an invalid mass");
        return;
    }
    // The parallel-axis change of the inertia is kept; the centre stays at the body origin
    // because ODE refuses any other.
    dMassTranslate(&m, offset.x, offset.y, offset.z);
    m.c[0] = m.c[1] = m.c[2] = 0;
    ApplyMass(m);
}

// Replaces the diagonal only, discarding what TranslateMass added there. Mass 10 and radius 2 give
// 16.
void RigidBody::SetSphereInertia(float radius)
{
    if (!body)
        return;
    dMass m;
    dBodyGetMass(body, &m);
    const dReal i = 0.4 * m.mass * static_cast<dReal>(radius) * radius;
    m.I[0] = i;  // I11
    m.I[5] = i;  // I22
    m.I[10] = i; // I33
    ApplyMass(m);
}

// Takes half extents. Mass 12 with h = (1,2,3) has edges 2, 4 and 6, giving 52, 40 and 20.
void RigidBody::SetBoxInertia(const Vector3& h)
{
    if (!body)
        return;
    dMass m;
    dBodyGetMass(body, &m);
    const dReal lx = 2.0 * h.x, ly = 2.0 * h.y, lz = 2.0 * h.z;
    m.I[0] = m.mass / 12.0 * (ly * ly + lz * lz);
    m.I[5] = m.mass / 12.0 * (lx * lx + lz * lz);
    m.I[10] = m.mass / 12.0 * (lx * lx + ly * ly);
    ApplyMass(m);
}

} // namespace zk
