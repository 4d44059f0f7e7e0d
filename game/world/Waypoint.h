#pragma once

#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {

// A point of the ground routes with the points it leads to. A link both ways is stored at both
// ends; the linked waypoints are not owned.
class Waypoint {
public:
    Vector3 GetPosition() const { return position; }

    Vector3 position{0.0f, 0.0f, 0.0f};
    std::vector<Waypoint*> links;
    // Height step of the debug marker: the marker is 20 x (level + 1) high.
    int32_t level = 0;
};

} // namespace zk
