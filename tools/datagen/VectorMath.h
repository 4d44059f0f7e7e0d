#pragma once

#include "engine/core/Vector3.h"

#include <cmath>

namespace zk::datagen {

// The geometry the areas build their meshes and normals with.

inline Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A zero vector (the normal of a degenerate face) counts as up.
inline Vector3 Normalised(const Vector3& v)
{
    const float length = std::sqrt(v.Dot(v));
    return length > 0.0f ? v * (1.0f / length) : Vector3(0.0f, 1.0f, 0.0f);
}

}  // namespace zk::datagen
