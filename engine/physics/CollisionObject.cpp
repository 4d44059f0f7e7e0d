/*
 * Ties an engine object to its ODE geom and guards changes to that geom while a collide pass runs.
 * The setters check their input, then offer the change to the world's Defer; a true result means
 * it was queued and the same setter runs again later. Release detaches the object from world and
 * group before the geoms go. Where there is no global world, changes apply at once. PlaceOnWay
 * serves swept objects during a step and reads the way the world has recorded.
 */
#include "engine/physics/CollisionObject.h"

#include "engine/core/Debugger.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/OdeSupport.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cmath>

namespace zk {

CollisionObject::~CollisionObject() { Release(); }

void* CollisionObject::operator new(std::size_t size) { return ::operator new(size); }

void CollisionObject::operator delete(void* memory)
{
    // The destructor has already run here. A true answer means the world has taken over the
    // memory, so freeing it as well would release it twice.
    if (!PhysicsWorld::KeepUntilPassesEnd(memory))
        ::operator delete(memory);
}

void CollisionObject::Release(std::function<void()> after)
{
    // A derived destructor may have released already, as the triangle mesh does; the base
    // destructor's second call then ends here. A callback passed without a geom still runs.
    if (!geom) {
        if (after)
            after();
        return;
    }
    PhysicsWorld* world = PhysicsWorld::Global();
    if (world) {
        world->Forget(this);
        world->RemoveObjectNow(this);
    }
    if (group_) {
        std::erase(group_->inner_, this);
        group_ = nullptr;
    }
    dGeomID doomed = geom;
    dGeomID doomedSweep = sweep_;
    geom = nullptr;
    sweep_ = nullptr;
    // Captures the handles by value and not this, because it may run after the object has been
    // destroyed.
    auto destroy = [doomed, doomedSweep, after = std::move(after)] {
        dGeomDestroy(doomed);
        if (doomedSweep)
            dGeomDestroy(doomedSweep);
        if (after)
            after();
    };
    if (world && world->InCollidePass()) {
        // Destruction waits for the end of the pass, but a disabled geom takes no part in further
        // collision tests until then. The work is queued under no object, since this one is going
        // away.
        dGeomDisable(doomed);
        if (doomedSweep)
            dGeomDisable(doomedSweep);
        world->Defer(nullptr, std::move(destroy));
        return;
    }
    destroy();
}

void CollisionObject::Bind(dGeomID newGeom)
{
    geom = newGeom;
    dGeomSetData(geom, this);
}

void CollisionObject::SetPosition(const Vector3& p)
{
    // A group's space has no position of its own.
    if (!geom || dGeomIsSpace(geom))
        return;
    // Checked before deferring, so a bad value is reported at the call that passed it and never
    // enters the queue.
    if (!ode::IsFinite(p)) {
        Debugger::Get().Log(1, "CollisionObject: non-finite position ignored");
        return;
    }
    PhysicsWorld* world = PhysicsWorld::Global();
    if (world && world->Defer(this, [this, p] { SetPosition(p); }))
        return;
    dGeomSetPosition(geom, p.x, p.y, p.z);
}

void CollisionObject::SetRotation(const Quaternion& q)
{
    if (!geom || dGeomIsSpace(geom))
        return;
    if (!ode::IsUsableRotation(q)) {
        Debugger::Get().Log(1, "CollisionObject: zero or non-finite rotation ignored");
        return;
    }
    PhysicsWorld* world = PhysicsWorld::Global();
    if (world && world->Defer(this, [this, q] { SetRotation(q); }))
        return;
    dQuaternion oq;
    ode::ToOde(q, oq);
    dMatrix3 r;
    dRfromQ(r, oq);
    dGeomSetRotation(geom, r);
}

Vector3& CollisionObject::GetPosition(Vector3& out) const
{
    if (!geom || dGeomIsSpace(geom))
        return out = Vector3();
    return out = ode::ToVector3(dGeomGetPosition(geom));
}

void CollisionObject::AddToWorld()
{
    if (PhysicsWorld* world = PhysicsWorld::Global())
        world->AddObject(this);
}

void CollisionObject::RemoveFromWorld()
{
    if (PhysicsWorld* world = PhysicsWorld::Global())
        world->RemoveObject(this);
}

bool CollisionObject::PlaceOnWay(const CollisionObject* other, const Vector3& contact, Vector3& out) const
{
    if (!sweeping_)
        return false;
    const PhysicsWorld* world = PhysicsWorld::Global();
    // The world supplies a start that depends on the other object; without a world the recorded
    // start is used.
    const Vector3 from = world ? world->WayStartFor(this, other) : wayFrom_;
    const Vector3 way = wayTo_ - from;
    const float length = std::sqrt(way.Dot(way));
    if (length > 0.0f && other && other->geom && !dGeomIsSpace(other->geom) && dGeomIsEnabled(other->geom)) {
        // A triangle mesh's listeners see this object as the one whose ray it is.
        dGeomID ray = dCreateRay(nullptr, length);
        dGeomSetData(ray, const_cast<CollisionObject*>(this));
        dGeomRaySet(ray, from.x, from.y, from.z, way.x / length, way.y / length, way.z / length);
        // Only one contact is requested, so on a mesh the ray must report its nearest hit rather
        // than whichever triangle comes first.
        dGeomRaySetClosestHit(ray, 1);
        dContactGeom hit{};
        const int found = dCollide(ray, other->geom, 1, &hit, sizeof(dContactGeom));
        dGeomDestroy(ray);
        if (found > 0) {
            const float radius = dGeomGetClass(geom) == dSphereClass ? float(dGeomSphereGetRadius(geom)) : 0.0f;
            // For a ray, depth is the distance from its start to the hit. On a way 10 long with a
            // hit at 6 and radius 1, along is 5 and the result is the midpoint. A hit nearer than
            // the radius clamps to the start.
            const float along = std::clamp(float(hit.depth) - radius, 0.0f, length);
            out = from + way * (along / length);
            return true;
        }
    }
    const float squared = way.Dot(way);
    // Projects the contact onto the way: for a way of (10, 0, 0) and a contact offset of (4, 3,
    // 0), t is 40 / 100 = 0.4. A way of zero length gives its start.
    const float t = squared > 0.0f ? std::clamp((contact - from).Dot(way) / squared, 0.0f, 1.0f) : 0.0f;
    out = from + way * t;
    return true;
}

RigidBody* CollisionObject::GetRigidBody() const
{
    if (ownerBody)
        return ownerBody;
    if (!geom || dGeomIsSpace(geom))
        return nullptr;
    if (dBodyID b = dGeomGetBody(geom))
        return static_cast<RigidBody*>(dBodyGetData(b));
    return nullptr;
}

void CollisionObject::AddListener(CollisionListener* listener) { listeners.push_back(listener); }

// Null is accepted and leaves the handle empty. The handle has no destructor of its own, so
// dropping it leaves the object awake and in the world.
CollisionHandle::CollisionHandle(CollisionObject* object_) : object(object_)
{
    if (!object)
        return;
    object->SetFlag(CollisionFlags::Awake, true);
    object->AddToWorld();
}

void CollisionHandle::SetSurface(SurfaceParams* surface)
{
    // Only the pointer is stored, so the surface must outlive its use by the object.
    if (object)
        object->surface = surface;
}

} // namespace zk
