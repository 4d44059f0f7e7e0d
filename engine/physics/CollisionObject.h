#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/SurfaceParams.h"

#include <ode/ode.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zk {

class CollisionGroup;
class CollisionListener;
class RigidBody;

// What a body or geom belongs to, so game code finds the unit or projectile behind a contact
// without guessing from addresses.
enum class OwnerKind : uint8_t {
    None = 0,
    Target,     // a hittable unit's record
    Projectile, // a rocket, SAM rocket or bomb
    Other,
};

struct OwnerTag {
    OwnerKind kind = OwnerKind::None;
    void* object = nullptr;

    // The owner as T when it is of that kind, else null.
    template <class T>
    T* As(OwnerKind wanted) const
    {
        return kind == wanted ? static_cast<T*>(object) : nullptr;
    }
};

// Behaviour flags of a collision object.
struct CollisionFlags {
    enum : uint8_t {
        Awake = 0x01,         // active; follows the enabled state of its rigid body
        IncludeFilter = 0x02, // `filter` lists the only objects it collides with
        Ghost = 0x04,         // reports to nobody and pushes nobody
        Kinematic = 0x08,     // contacts never push its body
        AlwaysTested = 0x10,  // makes a pair eligible without being awake or having a body
        Heavy = 0x20,         // against a non-heavy body only the other one is pushed
        AlwaysCollide = 0x40, // skips the activity and ghost tests
    };
};

// One ODE geom with what the engine adds to it: listeners, a filter list, a surface and flags.
// The geom's user data points back to this object.
class CollisionObject {
public:
    virtual ~CollisionObject();
    // Deleting inside a collide pass, also from the object's own callback, is safe: the object
    // is destroyed at once and its memory released when the pass ends.
    static void operator delete(void* memory);
    // The allocation that pairs with that release (the global one), so that the two match.
    static void* operator new(std::size_t size);
    CollisionObject(const CollisionObject&) = delete;
    CollisionObject& operator=(const CollisionObject&) = delete;

    // Moves and turns the geom (its body too when bound). Inside a collide pass the change is
    // queued and applied after it. A non-finite position or a zero or non-finite rotation is
    // logged and ignored.
    void SetPosition(const Vector3& position);
    void SetRotation(const Quaternion& rotation);
    Vector3& GetPosition(Vector3& out) const;

    // Adds to or removes from the global physics world; harmless when already in or out.
    void AddToWorld();
    void RemoveFromWorld();

    // ownerBody when set, else the body the geom is bound to, else null.
    RigidBody* GetRigidBody() const;
    // Appends; no duplicate check. Listeners are not owned.
    void AddListener(CollisionListener* listener);

    // A swept object is tested in each step along the whole way it went since the step before, as
    // a capsule of its radius from where it stood then to where it stands, not only where it
    // stands: a projectile that moves farther in one step than it and its target are wide still
    // meets what lies on its way. Only spheres sweep (CollisionSphere::SetSwept). Its way starts
    // anew whenever it enters the world.
    bool IsSwept() const { return sweep_ != nullptr; }
    // Inside a step that tests it along its way, for a contact with `other` at `contact`: where on
    // that way, relative to `other` as it stands, it stood when it first touched it (the way's line
    // cast at it, backed off by the sphere's radius; when the line misses, the point of the way
    // nearest to the contact), and true. Otherwise false.
    bool PlaceOnWay(const CollisionObject* other, const Vector3& contact, Vector3& out) const;

    bool HasFlag(uint8_t flag) const { return (flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

    dGeomID geom = nullptr;

    RigidBody* ownerBody = nullptr;
    int32_t userValue = 0; // for the owning game object; the physics never reads it
    OwnerTag owner;
    std::vector<CollisionListener*> listeners;
    std::vector<CollisionObject*> filter; // not owned; the owner appends directly
    SurfaceParams* surface = &DefaultSurface();
    uint8_t flags = 0; // CollisionFlags
    // The kinds of object (PhysicsWorld::SetKindOf) this one meets, for an object whose listeners
    // ignore every other kind: the space drops its pairs with the rest before anybody hears of
    // them. AllKinds meets everything, also objects of no kind.
    static constexpr uint32_t AllKinds = ~0u;
    uint32_t meets = AllKinds;

protected:
    CollisionObject() = default;
    // Points the geom's user data at this object (every shape constructor calls it).
    void Bind(dGeomID newGeom);
    // Leaves the world and any group, then destroys the geom and, after it, `after` (what the
    // geom reads: shapes whose geom needs something of theirs hand it over here). Inside a collide
    // pass ODE may still be reading both, from the very collider whose callback deleted the
    // object: the geom is switched off at once and both go when the pass ends.
    void Release(std::function<void()> after = {});

    // The capsule a swept object is tested with; its user data points at this object too. Owned.
    dGeomID sweep_ = nullptr;

private:
    friend class CollisionGroup;
    friend class PhysicsWorld;
    CollisionGroup* group_ = nullptr; // the group whose space holds the geom
    uint64_t listOrder_ = 0;          // when the world last listed it; orders its pairs
    // The ODE category and collide bits its geom carries (ODE's defaults: it meets everything).
    unsigned long categoryBits_ = ~0ul;
    unsigned long collideBits_ = ~0ul;
    // A swept object's way: where it stood at the last step that tested it (known once it has been
    // tested since it entered the world), and whether the running step tests it along its way.
    Vector3 wayFrom_;
    Vector3 wayTo_;
    bool wayKnown_ = false;
    bool sweeping_ = false;
};

// A one-pointer holder: taking an object wakes it and adds it to the global physics world.
class CollisionHandle {
public:
    CollisionHandle() = default;
    explicit CollisionHandle(CollisionObject* object);
    void SetSurface(SurfaceParams* surface);

    CollisionObject* object = nullptr; // not owned
};

} // namespace zk
