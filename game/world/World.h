#pragma once

#include "game/world/RouteGroup.h"
#include "game/world/Waypoint.h"
#include "game/world/WaypointSet.h"
#include "game/world/WorldBase.h"

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <memory>
#include <vector>

namespace zk {

class GunTurret;
class SamSite;

// One entry of the turret and SAM placement file, in world axes.
struct DefencePlacement {
    Vector3 position{0.0f, 0.0f, 0.0f};
    SharedString name;
};

// The game world of the in-game screen: one object, built once and kept for the whole run.
class World : public WorldBase {
public:
    // The placement file of the ground defences.
    static constexpr const char* DefenceFile = "Misc\\turrets.gtf";
    // No defence stands closer than this to the exclusion centre.
    static constexpr float DefenceExclusionRadius = 5000.0f;
    static Vector3 DefenceExclusionCentre() { return Vector3(13126.1f, -6410.1f, -24114.4f); }

    // Makes the program-wide objects through the installed creators (each once per process),
    // then reads the placement file and builds the defences.
    World();
    ~World();

    // (90000, 0, 0) for Air, (0, 0, 0) for Land, (-90000, 0, 0) for Sea, from the running
    // mission's map kind; (0, 0, 0) for any other kind and without a mission runner.
    static Vector3 GetZoneOrigin();

    // Reads the placement file, drops the entries inside the exclusion zone and builds a SAM
    // site or a gun turret for each of the rest. A damaged file gives no defences at all.
    void LoadDefencePlacement();
    // Puts every built unit not yet placed into the world.
    void PlaceDefences();

    // The route step of the mission reset: every unit of every route group onto a waypoint
    // drawn from its group's candidates, then out of the scene and in again with its flag
    // cleared. A group without candidates is skipped and its units stay where they are.
    void PlaceRouteUnits();

    std::vector<Waypoint> waypoints;
    // Debug drawing sets; the world draws only the second.
    WaypointSet waypointSets[3];
    std::vector<RouteGroup> routeGroups;

    std::vector<DefencePlacement> defencePlacements;
    std::vector<std::unique_ptr<SamSite>> samSites;
    std::vector<std::unique_ptr<GunTurret>> gunTurrets;

private:
    enum class DefenceFileState { Absent, Damaged, Read };

    void CreateGlobals();
    // Damaged when the file does not hold what its count declares.
    DefenceFileState ReadDefenceEntries();
};

} // namespace zk
