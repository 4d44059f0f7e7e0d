#pragma once

#include "engine/core/Vector3.h"

#include <cstdint>

namespace zk {

// The three zones of the map, side by side along x; a mission plays in one of them.
enum MapKind : int32_t { MapAir = 0, MapLand = 1, MapSea = 2 };

// The cockpit's zone border and the flight update's mid-border, both from the zone's centre.
constexpr float ZoneEdge = 45000.0f;
constexpr float ZoneEdgeMid = 47500.0f;

// The second argument of World::Update: the player's position with radius 5000.
struct FocusSphere {
    Vector3 centre;
    float radius = 0.0f;
};

} // namespace zk
