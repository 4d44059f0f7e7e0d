#pragma once

#include "engine/core/Vector3.h"

namespace zk {

// A plane as a normal and a distance: the points x on it satisfy dot(normal, x) = d. Camera
// frustum planes and user clip planes share the type.
struct Plane {
    Vector3 normal;
    float d = 0.0f;

    static Plane FromPointNormal(const Vector3& point, const Vector3& normal)
    {
        Plane p;
        p.normal = normal;
        p.d = point.Dot(normal);
        return p;
    }
};

static_assert(sizeof(Plane) == 16);

} // namespace zk
