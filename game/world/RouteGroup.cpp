/*
 * Puts a route unit at the start of a waypoint, taking any attachment along; the waypoint must not
 * be null.
 */
#include "game/world/RouteGroup.h"

#include "game/world/Waypoint.h"

namespace zk {

void RouteUnit::PlaceOnWaypoint(Waypoint* waypoint)
{
    progress[0] = 0;
    progress[1] = 0;
    currentWaypoint = waypoint;
    position = waypoint->position;
    position.changed = 1;
    if (attachment) {
        attachment->position = position;
        attachment->position.changed = position.changed;
    }
}

} // namespace zk
