#include "game/world/World.h"

#include "game/world/OceanSurface.h"
#include "game/world/ReflectionPass.h"
#include "game/world/SkyBox.h"
#include "game/world/WorldMapContents.h"
#include "game/world/WorldObjectCollider.h"
#include "game/world/WorldObjectTarget.h"

#include "engine/audio/Sound.h"
#include "engine/render/Texture.h"
#include "engine/physics/CollisionObject.h"

#include "game/world/Crosshair.h"
#include "game/world/FighterManager.h"
#include "game/world/GameServices.h"
#include "game/world/GunTurret.h"
#include "game/world/MapKind.h"
#include "game/world/MissionRunner.h"
#include "game/world/SamSite.h"
#include "game/world/WeaponManagers.h"

#include "engine/base/Engine.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/core/Random.h"

#include <cmath>

namespace zk {

namespace {

// A name's length field and the three coordinates: the least an entry can take.
constexpr int32_t MinimumEntryBytes = 4 + 12;

template <class T, class Create, class... Args>
void MakeOnce(std::unique_ptr<T>& slot, const Create& create, Args... args)
{
    if (!slot && create)
        slot = create(args...);
}

} // namespace

World::World()
    : ground(Engine::Instance() ? Engine::Instance()->renderFacility.get() : nullptr),
      meshBatch(Engine::Instance() ? Engine::Instance()->renderFacility.get() : nullptr)
{
    const GameServices& services = InstalledGameServices();
    GameGlobals& globals = Globals();
    MakeOnce(globals.missionRunner, services.missionRunner, this);
    physicsWorld->SetGravity(Vector3(0.0f, -275.0f, 0.0f));
    CreateGlobals();
    LoadDefencePlacement();
}

World::~World() = default;

void World::CreateGlobals()
{
    const GameServices& services = InstalledGameServices();
    GameGlobals& globals = Globals();
    MakeOnce(globals.fighterManager, services.fighterManager, this, 10);
    MakeOnce(globals.tracerManager, services.tracerManager);
    MakeOnce(globals.rocketManager, services.rocketManager, 30);
    MakeOnce(globals.bombManager, services.bombManager, 30);
    MakeOnce(globals.samRocketManager, services.samRocketManager, 30);
    MakeOnce(globals.crosshair, services.crosshair);
}

Vector3 World::GetZoneOrigin()
{
    MissionRunner* runner = Globals().missionRunner.get();
    const int32_t kind = runner ? runner->GetMapKind() : MapLand;
    switch (kind) {
    case MapAir:
        return Vector3(90000.0f, 0.0f, 0.0f);
    case MapSea:
        return Vector3(-90000.0f, 0.0f, 0.0f);
    default:
        return Vector3(0.0f, 0.0f, 0.0f);
    }
}

World::DefenceFileState World::ReadDefenceEntries()
{
    FileStream file(DefenceFile);
    // Too short to hold an entry (or missing): the game simply runs without defences.
    if (file.Size() < 10)
        return DefenceFileState::Absent;
    const int32_t count = file.ReadInt();
    if (count < 0 || count > file.Remaining() / MinimumEntryBytes)
        return DefenceFileState::Damaged;
    defencePlacements.resize(static_cast<size_t>(count));
    std::vector<float> coordinates(3);
    for (DefencePlacement& entry : defencePlacements) {
        entry.name = file.ReadEncodedString();
        if (file.ReadPastEnd() || file.Remaining() < 12)
            return DefenceFileState::Damaged;
        ReadArray(file, coordinates, 0, 3);
        // The file's second coordinate is the world's z, its third the height.
        entry.position = Vector3(coordinates[0], coordinates[2], coordinates[1]);
    }
    return file.ReadPastEnd() ? DefenceFileState::Damaged : DefenceFileState::Read;
}

void World::LoadDefencePlacement()
{
    Debugger& log = Debugger::Get();
    switch (ReadDefenceEntries()) {
    case DefenceFileState::Absent:
        return;
    case DefenceFileState::Damaged:
        defencePlacements.clear();
        log.Log(1, "%s is damaged: no gun turrets or SAM sites", DefenceFile);
        return;
    case DefenceFileState::Read:
        break;
    }
    log.Log(3, "TOTAL COUNT  %d", static_cast<int>(defencePlacements.size()));

    std::vector<bool> inside(defencePlacements.size(), false);
    for (size_t i = 0; i < defencePlacements.size(); ++i) {
        const Vector3 d = defencePlacements[i].position - DefenceExclusionCentre();
        const float distance = std::sqrt(d.Dot(d));
        if (distance < DefenceExclusionRadius) {
            inside[i] = true;
            log.Log(3, "SAM %d TO CLOSE AT DISTANCE %.0f dist", static_cast<int>(i), static_cast<double>(distance));
        }
    }
    std::vector<DefencePlacement> kept;
    for (size_t i = 0; i < defencePlacements.size(); ++i) {
        if (inside[i])
            log.Log(3, "SAM OBSOLETE INDEX %d DELETED", static_cast<int>(i));
        else
            kept.push_back(defencePlacements[i]);
    }
    defencePlacements = std::move(kept);
    const size_t n = defencePlacements.size();
    log.Log(3, "TOTAL COUNT  %d", static_cast<int>(n));

    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
        k += (Random::Next() % 2 == 0) ? 1 : 0;

    const GameServices& services = InstalledGameServices();
    for (size_t i = 0; i < n; ++i) {
        const DefencePlacement& entry = defencePlacements[i];
        if (i < k) {
            if (services.samSite)
                if (auto unit = services.samSite(entry.name, entry.position))
                    samSites.push_back(std::move(unit));
        } else if (services.gunTurret) {
            if (auto unit = services.gunTurret(entry.name, entry.position))
                gunTurrets.push_back(std::move(unit));
        }
    }
    log.Log(3, "SAMS COUNT  %d", static_cast<int>(k));
    log.Log(3, "GUNS COUNT  %d", static_cast<int>(n - k));
}

void World::PlaceDefences()
{
    Debugger& log = Debugger::Get();
    for (auto& sam : samSites) {
        if (sam->placed) {
            log.Log(3, "Error in placing SAM!!");
            continue;
        }
        sam->placed = true;
        sam->Place();
        AddObject(sam.get());
    }
    for (auto& turret : gunTurrets) {
        if (turret->placed) {
            log.Log(3, "Error in placing GUNTURRET!!");
            continue;
        }
        turret->placed = true;
        turret->Place();
        AddObject(turret.get());
    }
}

void World::PlaceRouteUnits()
{
    for (RouteGroup& group : routeGroups) {
        if (group.candidates.empty())
            continue;
        const size_t n = group.candidates.size();
        for (RouteUnit* unit : group.units) {
            const size_t r = static_cast<size_t>(Random::Next()) % n;
            unit->PlaceOnWaypoint(&waypoints[static_cast<size_t>(group.candidates[r])]);
        }
        for (RouteUnit* unit : group.units) {
            RemoveObject(unit);
            AddObject(unit);
            unit->resetFlag = 0;
        }
    }
}

} // namespace zk
