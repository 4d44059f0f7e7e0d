#pragma once

#include "engine/core/Vector3.h"

#include <cstdint>

namespace zk {

class CollisionObject;

// Receives the collision events of the objects that list it. A callback is called only when
// its bit is set in `mask`; a derived listener sets the mask in its constructor. Callbacks run
// inside the physics step on the main thread; moves, resizes, additions and removals asked for
// from inside them take effect after the collide pass.
class CollisionListener {
public:
    enum : uint32_t {
        MaskIgnoreCollision = 0x01,
        MaskOnTouch = 0x02,
        MaskOnContact = 0x04,
        MaskOnTriangles = 0x08,
        MaskAcceptTriangle = 0x10,
        MaskAcceptRayTriangle = 0x20,
    };

    virtual ~CollisionListener() = default;

    // False drops the triangle of `mesh` for this pair.
    virtual bool AcceptTriangle(CollisionObject* mesh, CollisionObject* other, int triangle);
    // True skips the pair before any contact is made.
    virtual bool IgnoreCollision(CollisionObject* self, CollisionObject* other);
    // False drops the triangle hit by the ray at (u, v).
    virtual bool AcceptRayTriangle(CollisionObject* mesh, CollisionObject* ray, int triangle, float u,
                                   float v);
    // The triangles of a mesh that a pair touches.
    virtual void OnTriangles(const int32_t* triangles, int count);
    // One contact point. Position, normal and depth may be changed; the joint uses the changed
    // values. Every listener of both objects must return true for the joint to be made.
    virtual bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position,
                           Vector3* normal, float* depth);
    // Once per colliding pair and step, before its contacts.
    virtual void OnTouch(CollisionObject* self, CollisionObject* other);

    uint32_t mask = 0;
};

} // namespace zk
