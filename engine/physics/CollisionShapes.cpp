#include "engine/physics/CollisionShapes.h"

#include "engine/core/Debugger.h"
#include "engine/physics/CollisionListener.h"
#include "engine/physics/OdeSupport.h"
#include "engine/physics/PhysicsWorld.h"

namespace zk {

namespace {

CollisionObject* ObjectOf(dGeomID g) { return static_cast<CollisionObject*>(dGeomGetData(g)); }

// A listener may delete the mesh or the object it meets: after that nothing of either is read,
// and the collider (which runs on, its geoms kept until the pass ends) gets no more triangles.
bool Gone(const CollisionObject* self, const CollisionObject* that)
{
    const PhysicsWorld* world = PhysicsWorld::Global();
    return world && (world->IsDestroyed(self) || world->IsDestroyed(that));
}

// Listeners are read by index: a callback may append to the list.
int TriangleCallback(dGeomID mesh, dGeomID other, int triangle)
{
    CollisionObject* self = ObjectOf(mesh);
    CollisionObject* that = ObjectOf(other);
    if (Gone(self, that))
        return 0;
    for (size_t i = 0; i < self->listeners.size(); ++i) {
        CollisionListener* l = self->listeners[i];
        if (!(l->mask & CollisionListener::MaskAcceptTriangle))
            continue;
        if (!l->AcceptTriangle(self, that, triangle) || Gone(self, that))
            return 0;
    }
    return 1;
}

void TriangleArrayCallback(dGeomID mesh, dGeomID other, const int* triangles, int count)
{
    CollisionObject* self = ObjectOf(mesh);
    CollisionObject* that = ObjectOf(other);
    if (Gone(self, that))
        return;
    for (size_t i = 0; i < self->listeners.size(); ++i) {
        CollisionListener* l = self->listeners[i];
        if (!(l->mask & CollisionListener::MaskOnTriangles))
            continue;
        l->OnTriangles(triangles, count);
        if (Gone(self, that))
            return;
    }
}

int RayTriangleCallback(dGeomID mesh, dGeomID ray, int triangle, dReal u, dReal v)
{
    CollisionObject* self = ObjectOf(mesh);
    CollisionObject* that = ObjectOf(ray);
    if (Gone(self, that))
        return 0;
    for (size_t i = 0; i < self->listeners.size(); ++i) {
        CollisionListener* l = self->listeners[i];
        if (!(l->mask & CollisionListener::MaskAcceptRayTriangle))
            continue;
        if (!l->AcceptRayTriangle(self, that, triangle, static_cast<float>(u), static_cast<float>(v)) ||
            Gone(self, that))
            return 0;
    }
    return 1;
}

// Resizes change the geom's bounds, so inside a collide pass they wait like moves do.
bool Deferred(CollisionObject* object, std::function<void()> apply, CollisionObject* other = nullptr)
{
    PhysicsWorld* world = PhysicsWorld::Global();
    return world && world->Defer(object, std::move(apply), other);
}

// ODE aborts on a negative or not-a-number size; an infinite one it takes.
bool ValidSize(float size) { return size >= 0.0f; }

bool ValidBounds(const BoundingBox& b)
{
    return ode::IsFinite(b.centre) && ode::IsFinite(b.halfExtents) && b.halfExtents.x >= 0.0f &&
           b.halfExtents.y >= 0.0f && b.halfExtents.z >= 0.0f;
}

} // namespace

CollisionSphere::CollisionSphere(float radius)
{
    ode::EnsureInitialised();
    if (!ValidSize(radius)) {
        Debugger::Get().Log(1, "CollisionSphere: invalid radius %g, made with 0", static_cast<double>(radius));
        radius = 0.0f;
    }
    Bind(dCreateSphere(nullptr, radius));
}

void CollisionSphere::SetRadius(float radius)
{
    if (!ValidSize(radius)) {
        Debugger::Get().Log(1, "CollisionSphere: invalid radius %g ignored", static_cast<double>(radius));
        return;
    }
    if (Deferred(this, [this, radius] { SetRadius(radius); }))
        return;
    dGeomSphereSetRadius(geom, radius);
}

void CollisionSphere::SetSwept(bool on)
{
    if (!geom || on == IsSwept())
        return;
    if (Deferred(this, [this, on] { SetSwept(on); }))
        return;
    if (on) {
        // Sized and placed by each step that tests the way.
        sweep_ = dCreateCapsule(nullptr, dGeomSphereGetRadius(geom), 0);
        dGeomSetData(sweep_, this);
        return;
    }
    dGeomDestroy(sweep_);
    sweep_ = nullptr;
}

CollisionBox::CollisionBox(const Vector3& size)
{
    ode::EnsureInitialised();
    Vector3 sides = size;
    if (!ValidSize(size.x) || !ValidSize(size.y) || !ValidSize(size.z)) {
        Debugger::Get().Log(1, "CollisionBox: invalid size (%g, %g, %g), made with 0",
                            static_cast<double>(size.x), static_cast<double>(size.y),
                            static_cast<double>(size.z));
        sides = Vector3();
    }
    Bind(dCreateBox(nullptr, sides.x, sides.y, sides.z));
}

CollisionRay::CollisionRay(float length)
{
    ode::EnsureInitialised();
    Bind(dCreateRay(nullptr, length));
}

void CollisionRay::SetLength(float length)
{
    if (Deferred(this, [this, length] { SetLength(length); }))
        return;
    dGeomRaySetLength(geom, length);
}

void CollisionRay::Set(const Vector3& start, const Vector3& direction)
{
    // ODE aborts on a start that is not finite and on a direction it cannot normalise.
    if (!ode::IsFinite(start) || !ode::IsFinite(direction) ||
        (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f)) {
        Debugger::Get().Log(1, "CollisionRay: non-finite start or zero or non-finite direction ignored");
        return;
    }
    if (Deferred(this, [this, start, direction] { Set(start, direction); }))
        return;
    dGeomRaySet(geom, start.x, start.y, start.z, direction.x, direction.y, direction.z);
}

CollisionTriMesh::CollisionTriMesh()
{
    ode::EnsureInitialised();
    data_ = dGeomTriMeshDataCreate();
    Bind(dCreateTriMesh(nullptr, data_, &TriangleCallback, &TriangleArrayCallback,
                        &RayTriangleCallback));
    // Nothing to collide with until it is built.
    dGeomDisable(geom);
}

CollisionTriMesh::~CollisionTriMesh()
{
    // The geom reads the mesh data, so the geom goes first, then the data, then the arrays.
    Release([data = data_, vertices = std::move(builtVertices_), indices = std::move(builtIndices_)] {
        dGeomTriMeshDataDestroy(data);
    });
    data_ = nullptr;
}

bool CollisionTriMesh::Build()
{
    if (indices_.size() % 3 != 0) {
        Debugger::Get().Log(1, "CollisionTriMesh: %zu indices do not make whole triangles",
                            indices_.size());
        return false;
    }
    for (int32_t index : indices_) {
        if (index < 0 || static_cast<size_t>(index) >= vertices_.size()) {
            Debugger::Get().Log(1, "CollisionTriMesh: index %d outside %zu vertices", index,
                                vertices_.size());
            return false;
        }
    }
    if (Deferred(this, [this] { Build(); }))
        return true;
    // ODE refuses to build from no arrays: an empty mesh is switched off instead, and the
    // previous build stays untouched (and unused) behind it.
    if (vertices_.empty() || indices_.empty()) {
        dGeomDisable(geom);
        return true;
    }
    builtVertices_ = vertices_;
    builtIndices_ = indices_;
    static_assert(sizeof(Vector3) == 12 && sizeof(dTriIndex) == 4);
    dGeomTriMeshDataBuildSingle(data_, builtVertices_.data(), 12, static_cast<int>(builtVertices_.size()),
                                builtIndices_.data(), static_cast<int>(builtIndices_.size()), 12);
    // Re-binding makes the geom drop the bounds and caches of the previous build.
    dGeomTriMeshSetData(geom, data_);
    dGeomEnable(geom);
    return true;
}

int CollisionGroup::ComputeDepth(const BoundingBox& bounds, float cellSize)
{
    float size = bounds.halfExtents.x <= bounds.halfExtents.z ? bounds.halfExtents.x : bounds.halfExtents.z;
    int depth = 1;
    while (size > cellSize && depth < MaxDepth) {
        size *= 0.5f;
        ++depth;
    }
    return depth;
}

CollisionGroup::CollisionGroup(const BoundingBox& requested, float cellSize)
{
    ode::EnsureInitialised();
    BoundingBox bounds = requested;
    if (!ValidBounds(bounds)) {
        Debugger::Get().Log(1, "CollisionGroup: non-finite or negative bounds, made with an empty box");
        bounds = BoundingBox(Vector3(), Vector3());
    }
    depth_ = ComputeDepth(bounds, cellSize);
    Debugger::Get().Log(1, "CollisionGroup depth = %d", depth_);
    const dVector3 centre = {bounds.centre.x, bounds.centre.y, bounds.centre.z, 0};
    const dVector3 extents = {bounds.halfExtents.x, bounds.halfExtents.y, bounds.halfExtents.z, 0};
    space_ = dQuadTreeSpaceCreate(nullptr, centre, extents, depth_);
    // The inner objects own their geoms.
    dSpaceSetCleanup(space_, 0);
    SetFlag(CollisionFlags::AlwaysTested, true);
    Bind(reinterpret_cast<dGeomID>(space_));
}

CollisionGroup::~CollisionGroup()
{
    if (PhysicsWorld* world = PhysicsWorld::Global()) {
        world->Forget(this);
        world->RemoveObjectNow(this);
    }
    if (group_) {
        std::erase(group_->inner_, this);
        group_ = nullptr;
    }
    // Inner objects may outlive the group: let go of their geoms before the space goes.
    for (CollisionObject* object : inner_) {
        dSpaceRemove(space_, object->geom);
        object->group_ = nullptr;
    }
    inner_.clear();
    dSpaceDestroy(space_);
    space_ = nullptr;
    geom = nullptr;
}

void CollisionGroup::Add(CollisionObject* object)
{
    if (!object || !object->geom || object == this)
        return;
    if (Deferred(this, [this, object] { Add(object); }, object))
        return;
    if (dGeomGetSpace(object->geom) == space_)
        return;
    // ODE aborts on a geom in two spaces; the group stands for its objects in the world.
    if (dGeomGetSpace(object->geom)) {
        Debugger::Get().Log(1, "CollisionGroup: object is already in a space");
        return;
    }
    dSpaceAdd(space_, object->geom);
    object->group_ = this;
    inner_.push_back(object);
}

} // namespace zk
