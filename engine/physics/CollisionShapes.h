#pragma once

#include "engine/physics/BoundingBox.h"
#include "engine/physics/CollisionObject.h"

#include <cstdint>
#include <vector>

namespace zk {

// Sizes ODE aborts on (negative or not a number) are logged: the constructors make the shape
// with size 0, the setters keep the previous size.
class CollisionSphere : public CollisionObject {
public:
    explicit CollisionSphere(float radius);
    void SetRadius(float radius);
    // On: tested along its way in each step (CollisionObject::IsSwept). Inside a collide pass
    // the change waits for its end.
    void SetSwept(bool on);
};

class CollisionBox : public CollisionObject {
public:
    // Full side lengths along x, y and z.
    explicit CollisionBox(const Vector3& size);
};

class CollisionRay : public CollisionObject {
public:
    explicit CollisionRay(float length);
    void SetLength(float length);
    // Origin and direction of the ray. A non-finite start or a zero or non-finite direction is
    // logged and ignored.
    void Set(const Vector3& start, const Vector3& direction);
};

// A triangle mesh. Fill Vertices() and Indices() (three per triangle), then Build().
// Its listeners' AcceptTriangle, OnTriangles and AcceptRayTriangle filter the triangles.
class CollisionTriMesh : public CollisionObject {
public:
    CollisionTriMesh();
    ~CollisionTriMesh() override;

    std::vector<Vector3>& Vertices() { return vertices_; }
    std::vector<int32_t>& Indices() { return indices_; }
    // Hands both arrays to ODE. An index count that is not a multiple of three or an index
    // outside the vertex array is logged and rejected, and the mesh keeps what it had.
    bool Build();

private:
    std::vector<Vector3> vertices_;
    std::vector<int32_t> indices_;
    // What ODE last built from; ODE reads it in place, so it stays until the next Build.
    std::vector<Vector3> builtVertices_;
    std::vector<int32_t> builtIndices_;
    dTriMeshDataID data_ = nullptr;
};

// A group of collision objects in a quadtree space of their own. The group stands for them in
// the physics world: colliding it reports contacts against the inner objects, with their
// listeners, surfaces and bodies. Inner objects are not sent through the pair filters again.
class CollisionGroup : public CollisionObject {
public:
    // Deepest quadtree the group builds, however wide the bounds are against the cell size.
    static constexpr int MaxDepth = 8;

    // Non-finite or negative bounds are logged and replaced by an empty box at the origin.
    CollisionGroup(const BoundingBox& bounds, float cellSize);
    ~CollisionGroup() override;

    // Puts the object's geom into the group's space. Do not also add it to the world.
    void Add(CollisionObject* object);

    int Depth() const { return depth_; }
    dSpaceID Space() const { return space_; }

    // Quadtree depth for the bounds and cell size, clamped to MaxDepth.
    static int ComputeDepth(const BoundingBox& bounds, float cellSize);

private:
    friend class CollisionObject;
    dSpaceID space_ = nullptr;
    int depth_ = 1;
    std::vector<CollisionObject*> inner_; // ODE cannot list a quadtree space's geoms
};

} // namespace zk
