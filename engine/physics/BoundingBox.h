#pragma once

#include "engine/core/Range.h"
#include "engine/core/Vector3.h"

#include <span>

namespace zk {

// Axis-aligned box: centre and half extents.
struct BoundingBox {
    Vector3 centre;
    Vector3 halfExtents;

    BoundingBox() = default;
    BoundingBox(const Vector3& centre_, const Vector3& halfExtents_)
        : centre(centre_), halfExtents(halfExtents_)
    {
    }
    // The box around vertices[first .. first + count - 1]. A count of 0 or 1 gives the single
    // vertex vertices[first] with zero extents; a range reaching past the array is cut at its
    // end, and a first index outside it gives the zero box at the origin.
    BoundingBox(std::span<const Vector3> vertices, Range range);

    // Whether the sphere touches or overlaps the box (a sphere just touching a face counts).
    bool TouchesSphere(const Vector3& centre, float radius) const;
};

} // namespace zk
