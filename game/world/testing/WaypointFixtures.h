#pragma once
// A waypoint set made in one call, for tests and pictures: waypoints at the positions, each pair
// of indices linked both ways.

#include "game/world/WaypointSet.h"

#include <utility>
#include <vector>

namespace zk::testing {

inline void FillWaypointSet(WaypointSet& set, const std::vector<Vector3>& positions,
                            const std::vector<std::pair<int, int>>& mutualLinks, int32_t level = 0)
{
    set.Allocate(static_cast<int32_t>(positions.size()));
    for (size_t i = 0; i < positions.size(); ++i) {
        set[static_cast<int32_t>(i)].position = positions[i];
        set[static_cast<int32_t>(i)].level = level;
    }
    for (const auto& [a, b] : mutualLinks) {
        set[a].links.push_back(&set[b]);
        set[b].links.push_back(&set[a]);
    }
}

} // namespace zk::testing
