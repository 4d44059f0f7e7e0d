/*
 * Builds a box from a range of vertices and tests it against spheres. The constructor keeps
 * running minima and maxima, then stores their midpoint and half their spread. The sphere test
 * turns those back into an interval per axis.
 */
#include "engine/physics/BoundingBox.h"

#include <algorithm>

namespace zk {

BoundingBox::BoundingBox(std::span<const Vector3> vertices, Range range)
{
    // An empty array or a range starting outside it has no vertex to start from.
    if (range.start < 0 || static_cast<size_t>(range.start) >= vertices.size())
        return;
    const size_t first = static_cast<size_t>(range.start);
    const size_t available = vertices.size() - first;
    // With 10 vertices, start 8 and count 5 this gives 2; a negative count is treated like 0 and
    // reads one vertex.
    const size_t count = range.count > 0 ? std::min(static_cast<size_t>(range.count), available) : 1;

    Vector3 low = vertices[first];
    Vector3 high = vertices[first];
    for (size_t i = first; i < first + count; ++i) {
        const Vector3& v = vertices[i];
        low = Vector3(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
        high = Vector3(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
    }
    centre = (low + high) * 0.5f;
    halfExtents = high - centre;
}

bool BoundingBox::TouchesSphere(const Vector3& c, float radius) const
{
    // Squared distance from p to the interval, 0 inside it: p = 5 with mid 0 and half 2 gives 9.
    // The three sums compare with the squared radius, without a root.
    auto axis = [](float p, float mid, float half) {
        const float low = mid - half;
        const float high = mid + half;
        if (p < low)
            return (p - low) * (p - low);
        if (p > high)
            return (p - high) * (p - high);
        return 0.0f;
    };
    const float d = axis(c.x, centre.x, halfExtents.x) + axis(c.y, centre.y, halfExtents.y) +
                    axis(c.z, centre.z, halfExtents.z);
    return d <= radius * radius;
}

} // namespace zk
