#pragma once

#include "game/world/DeckCover.h"
#include "game/world/GroundMesh.h"
#include "game/world/MeshBatch.h"
#include "game/world/RouteGroup.h"
#include "game/world/SkyDome.h"
#include "game/world/Waypoint.h"
#include "game/world/WaypointSet.h"
#include "game/world/WorldBase.h"

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"
#include "engine/net/ReplicationManager.h"
#include "engine/physics/BoundingBox.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/SurfaceParams.h"

#include <map>
#include <memory>
#include <vector>

namespace zk {

class CollisionBox;
class CollisionHandle;
class Fighter;
class FileStream;
class GunTurret;
class OceanSurface;
class ReflectionPass;
class SamSite;
class Ship;
class SkyBox;
class Sound;
class SpriteRenderer;
class TextureHandle;
class WorldObjectCollider;
class WorldObjectTarget;
struct FocusSphere;
struct WorldMapContents;

// Hands a sound back to the audio device that made it: the device keeps its sounds and frees
// them itself, so a plain delete would free one twice.
struct DeviceSoundDeleter {
    void operator()(Sound* sound) const;
};

// One entry of the map's ground sound table.
struct GroundSound {
    SharedString name;
    int32_t value = 0;
    std::unique_ptr<Sound, DeviceSoundDeleter> sound;  // null for an empty name
};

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

    // The world map, read once by the loading tasks.
    static constexpr const char* MapFile = "Maps\\World.NQW";
    static constexpr const char* MapName = "World.NQW";

    // Makes the program-wide objects (through the installed creators where the units and the
    // application define them), each once per process, then reads the placement file and builds
    // the defences.
    World();
    ~World();

    // The frame: sixteen update steps, then the render in its fixed order.
    void Update(Camera* camera, FocusSphere* focus);
    void Render(Camera* camera);

    // Every object back to its starting state before a mission is read.
    void ResetForMission();
    // Every placed map object into the scene, in array order (once, for the first land mission).
    void AddPlacedObjects();
    // The terrain's render objects made again (after loading, after a ground option change).
    void RebuildGround();
    // Every listed fighter's target body out of the physics world; then the list is empty.
    void ClearFighterList();

    // Ships of the running mission.
    void SpawnShip(const char* typeName, const char* name, int32_t side, const Vector3* from, const Vector3* to,
                   float speed);
    // The ship of that name on that side, or null.
    Ship* FindShip(const char* name, int32_t side);
    void ReleaseShips();
    // Every ship's update, then one ship in turn checks its engage range.
    void UpdateShips(Camera* camera, FocusSphere* focus);

    // The cockpit radar's marks of the living defences around the player's fighter.
    void DrawDefenceRadar(TextureHandle* dot, TextureHandle* edge, float x, float y, float radius, float scale);
    // The same through the given sprite renderer (the one form above uses the engine's).
    void DrawDefenceRadar(SpriteRenderer* renderer, TextureHandle* dot, TextureHandle* edge, float x, float y,
                          float radius, float scale);

    // The map loading tasks, run one call at a time in this order; true when a task is finished.
    using LoadTask = bool (*)(World* world);
    static const std::vector<LoadTask>& LoadTasks();
    static bool LoadHeaderTask(World* world);
    static bool LoadTexturesTask(World* world);
    static bool LoadGroundTask(World* world);
    static bool LoadObjectsTask(World* world);
    static bool EmptyTask(World* world);
    static bool FinishLoadingTask(World* world);
    bool LoadHeader();
    bool LoadTextures();
    bool LoadGround();
    bool LoadObjects();
    bool FinishLoading();
    // True once a map task failed: the stream is closed and every later task does nothing.
    bool MapFailed() const { return mapFailed; }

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

    // The world's own state, in the order it is built.
    std::unique_ptr<FileStream> mapStream;
    std::vector<std::unique_ptr<TextureHandle>> textures;
    int32_t texturesLoaded = 0;
    std::unique_ptr<SkyBox> skyBox;
    SkyDome skyDome;
    // Where the dome's opaque lower layer surely covers the view this frame.
    DeckCover deckCover;
    ReplicationManager replication;
    bool crosshairEnabled = true;
    // Called after each step of Render with the step's name, and by the in-game screen after the
    // cockpit display, when set: a benchmark's way to see what each step costs (it waits for the
    // device there). Not set in play.
    void (*renderStepDone)(const char* step) = nullptr;
    std::vector<Fighter*> fighters;
    bool crosshairView = false;
    bool placedObjectsAdded = false;
    std::unique_ptr<OceanSurface> oceans[2];
    std::unique_ptr<ReflectionPass> reflection;
    std::vector<Waypoint> waypoints;
    // Debug drawing sets; the world draws only the second.
    WaypointSet waypointSets[3];
    std::vector<RouteGroup> routeGroups;
    GroundMesh ground;
    MeshBatch meshBatch;

    std::vector<DefencePlacement> defencePlacements;
    std::vector<std::unique_ptr<SamSite>> samSites;
    std::vector<std::unique_ptr<GunTurret>> gunTurrets;
    CollisionTriMesh groundCollision;
    std::unique_ptr<CollisionHandle> groundHandle;
    SurfaceParams groundSurface;
    std::vector<GroundSound> groundSounds;
    std::vector<int32_t> triangleValues;
    std::vector<Ship*> ships;
    std::map<SharedString, Ship*> shipsByName;
    int32_t shipCheckIndex = 0;

    // What the map loading keeps between its tasks and owns afterwards.
    bool mapFailed = false;
    std::unique_ptr<WorldMapContents> mapContents;  // the checked file, until the objects are in
    BoundingBox collisionBounds;                    // of the ground collision vertices
    std::unique_ptr<CollisionGroup> mapGroup;       // the placed objects' collision boxes
    std::unique_ptr<WorldObjectTarget> objectTarget;
    std::vector<std::unique_ptr<CollisionBox>> objectBoxes;
    std::vector<std::unique_ptr<WorldObjectCollider>> colliders;

private:
    enum class DefenceFileState { Absent, Damaged, Read };

    void CreateGlobals();
    // Damaged when the file does not hold what its count declares.
    DefenceFileState ReadDefenceEntries();
};

} // namespace zk
