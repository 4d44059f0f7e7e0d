#pragma once

#include "engine/base/SceneObject.h"

#include <cstdint>
#include <vector>

namespace zk {

class Waypoint;

// A scene object that moves along waypoints.
class RouteUnit : public SceneObject {
public:
    // Progress cleared, the waypoint current, the unit (and what it carries) moved onto it.
    void PlaceOnWaypoint(Waypoint* waypoint);

    int32_t progress[2] = {0, 0};
    Waypoint* currentWaypoint = nullptr;
    // Carried along: it takes the unit's position (and changed flag) whenever the unit is placed.
    SceneObject* attachment = nullptr;
    uint8_t resetFlag = 0;
};

// Ground units with the waypoints they may start at (indices into the World's waypoints).
struct RouteGroup {
    std::vector<int32_t> candidates;
    std::vector<RouteUnit*> units;
};

} // namespace zk
