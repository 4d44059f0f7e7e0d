#pragma once

#include "game/world/Waypoint.h"

#include <cstdint>
#include <memory>

namespace zk {

class Material;
class Shader;

// An owning array of waypoints, drawn as white debug lines: a vertical marker on each waypoint
// and a line along each of its links, in the current world space.
class WaypointSet {
public:
    // Line states shared by every set, made by the first set built while the engine has a render
    // facility and kept from then on.
    static Shader* lineShader;
    static Material* lineMaterial;

    WaypointSet();
    WaypointSet(const WaypointSet&) = delete;
    WaypointSet& operator=(const WaypointSet&) = delete;

    // Replaces the waypoints with count new ones at the origin, level 0, without links. Their
    // addresses hold until the next Allocate or Clear, so links may point at them.
    void Allocate(int32_t count);
    // Destroys every waypoint; the set is empty.
    void Clear();
    // Sets the line material and shader, then draws every waypoint's marker and links.
    void DebugDraw();

    Waypoint& operator[](int32_t index) { return waypoints[static_cast<size_t>(index)]; }

    // The line states belong to the facility that made them: a program or test that replaces the
    // engine's render facility forgets them, and the next set makes them on the new one.
    static void ForgetLineStates();

    std::unique_ptr<Waypoint[]> waypoints;
    int32_t count = 0;
};

} // namespace zk
