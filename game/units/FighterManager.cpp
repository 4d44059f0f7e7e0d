// The fighter manager: the types, the pool, the two side lists with their teams.
#include "game/units/FighterManager.h"

#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/units/FighterType.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"
#include "game/world/MeshBatch.h"
#include "game/world/World.h"

#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace zk::units {

namespace {

// Folds case byte by byte for the type lookup in TakeFighter. The cast to unsigned char is needed
// because toupper is undefined for negative values, which a plain char above 127 can be.
std::string Upper(const SharedString& s)
{
    std::string out(s.View());
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

FighterManager::FighterManager(World* world_, int32_t) : world(world_)
{
    if (GameAppServices* app = InstalledGameServices().app)
        localPlayerIndex = app->GetPlayerFighterSlot();
    // The order of this list counts: TakeFighter takes the first type whose name matches, so of
    // two types with the same name the earlier one is used.
    for (const SharedString& file : ListFiles(SharedString("Fighters\\*.ypf"), true))
        types.push_back(std::make_unique<FighterType>(file));
}

FighterManager::~FighterManager()
{
    // Removing member 0 until none is left empties each team while the fighters still exist, since
    // made_ is destroyed only after this body has run.
    for (Team* team : {&team0, &team1})
        while (!team->members.empty())
            team->RemoveMember(0);
    // TakeFighter adds the same centre at each hand-out, so the entries are counted first and one
    // removal is made for each. The points are addresses inside the fighters and would dangle if
    // they outlived made_.
    for (auto& f : made_) {
        const Vector3* centre = &f->boundingSphereCentre;
        const auto& points = MeshBatch::FocusPoints();
        for (auto n = std::count(points.begin(), points.end(), centre); n > 0; --n)
            MeshBatch::RemoveFocusPoint(centre);
    }
}

void FighterManager::Update(World*, Camera*, float)
{
    team0.Update();
    team1.Update();
}

zk::Fighter* FighterManager::GetPlayerFighter()
{
    const auto& side0 = sides.side[0];
    if (localPlayerIndex < 0 || static_cast<size_t>(localPlayerIndex) >= side0.size())
        return nullptr;
    return side0[static_cast<size_t>(localPlayerIndex)];
}

zk::Fighter* FighterManager::FindFighter(Target* target)
{
    // A lookup with find leaves the map as it is; operator[] would insert a null entry for each
    // unknown target.
    const auto at = fighterByTarget.find(target);
    return at != fighterByTarget.end() ? at->second : nullptr;
}

Fighter* FighterManager::SpawnFriend(const SharedString& requestName, const Vector3& position, int32_t mapKind)
{
    return Spawn(SpawnKind::Friend, requestName, position, mapKind);
}

Fighter* FighterManager::SpawnNetworkFighter(const SharedString& requestName, const Vector3& position,
                                             int32_t mapKind)
{
    return Spawn(SpawnKind::Network, requestName, position, mapKind);
}

Fighter* FighterManager::SpawnEnemy(const SharedString& requestName, const Vector3& position, int32_t mapKind)
{
    return Spawn(SpawnKind::Enemy, requestName, position, mapKind);
}

Fighter* FighterManager::Spawn(SpawnKind kind, const SharedString& requestName, const Vector3& position,
                               int32_t mapKind)
{
    // Callers give positions relative to the zone's centre. An x of 1500 becomes 91500 on an air
    // map and -88500 on a sea map, and stays 1500 on land.
    Vector3 at = position;
    if (mapKind == MapAir)
        at.x += ZoneOffset;
    else if (mapKind == MapSea)
        at.x -= ZoneOffset;
    Fighter* f = TakeFighter(requestName, at, mapKind);
    // The callers go on without a fighter; nothing of the lists, teams or map changes.
    if (f == nullptr)
        return nullptr;
    f->enemyMark = kind == SpawnKind::Enemy ? 1 : 0;
    for (auto& gun : f->guns)
        gun->SetActive(true);
    const size_t side = kind == SpawnKind::Enemy ? 1 : 0;
    // Fighter and member are appended in the same call, which keeps the two orders alike;
    // ReleaseList depends on that when it removes both from the front.
    sides.side[side].push_back(f);
    if (kind != SpawnKind::Network)
        (side == 0 ? team0 : team1).AddMember(at);
    world->AddObject(f);
    return f;
}

Fighter* FighterManager::TakeFighter(const SharedString& requestName, const Vector3& position, int32_t mapKind)
{
    Fighter* f = nullptr;
    // The pool is searched by exact name, the types without regard to case. A request for "FALCON"
    // therefore passes over a pooled "Falcon" and makes a new fighter of that type.
    const auto pooled = std::find_if(pool.begin(), pool.end(),
                                     [&](Fighter* p) { return p->type->requestName.View() == requestName.View(); });
    if (pooled != pool.end()) {
        f = *pooled;
        pool.erase(pooled);
    } else {
        const std::string wanted = Upper(requestName);
        const auto type = std::find_if(types.begin(), types.end(),
                                       [&](const auto& t) { return Upper(t->requestName) == wanted; });
        if (type == types.end()) {
            Debugger::Get().Printf("FighterType %s not found", requestName.CStr());
            return nullptr;
        }
        // The raw pointer stays valid when made_ grows, because only the unique_ptrs move and not
        // the fighters.
        made_.push_back(std::make_unique<Fighter>(type->get()));
        f = made_.back().get();
    }

    // On the sea the floor is where an aircraft ditches: the water line, where the sea is drawn
    // and the ships ride, not 200 above it.
    if (mapKind == MapAir)
        f->SetAltitudeBand(200.0f, 5000.0f);
    else if (mapKind == MapSea)
        f->SetAltitudeBand(0.0f, 5000.0f);
    else if (mapKind == MapLand)
        f->SetAltitudeBand(-7100.0f, 15000.0f);
    // A pooled aircraft forgets the name its last caller gave it (the mission's "Player" among
    // them, whose death a mission's triggers take for the player's): callers name their own.
    f->name = SharedString();
    f->SetPosition(position);
    f->target->body.Enable();
    f->target->body.AddToWorld();
    f->rocketLauncher->running = 0.0f;
    f->seeker->Place(position);
    f->seeker->AddToWorld();
    MeshBatch::AddFocusPoint(&f->boundingSphereCentre);
    f->deathPending = 1;
    // The key is the target's address, which stays the same through pooling; ReleaseList erases
    // the entry again, so FindFighter finds only fighters in play.
    fighterByTarget[f->target.get()] = f;
    f->ResetFromType();
    f->target->SetHealth(1000.0f, nullptr, false);
    // Every kind of target, as the guns' weapon selects it.
    f->seeker->sideFilter = 2;
    return f;
}

void FighterManager::ReleaseList(std::vector<Fighter*>& list, Team& team)
{
    const bool network = IsNetworkGame();
    // Works from the front until the list is empty, so the list and the team's members shrink in
    // step. The fighter is not destroyed: it leaves the world, is reset and goes to the pool for
    // TakeFighter to hand out again.
    while (!list.empty()) {
        Fighter* f = list.front();
        if (network)
            f->SetFlownHere(false);
        world->RemoveObject(f);
        f->netId = -1;
        f->target->SetHealth(1000.0f, nullptr, false);
        f->target->body.RemoveFromWorld();
        f->target->body.Disable();
        f->seeker->RemoveFromWorld();
        for (auto& gun : f->guns)
            gun->SetActive(false);
        f->Respawn();
        f->ResetFromType();
        // Members follow their fighters' order, so member 0 is f's.
        if (!team.members.empty())
            team.RemoveMember(0);
        list.erase(list.begin());
        pool.push_back(f);
        fighterByTarget.erase(f->target.get());
    }
}

void FighterManager::ReleaseAllFighters()
{
    ReleaseList(sides.side[0], team0);
    ReleaseList(sides.side[1], team1);
    // Runs after both lists are emptied, so it covers the fighters just released as well as those
    // already idle. No pooled fighter keeps a network id or the flown-here flag into the next
    // mission.
    for (Fighter* f : pool) {
        f->netId = -1;
        f->SetFlownHere(false);
    }
}

void InstallFighterManagerCreator(GameServices& services)
{
    services.fighterManager = [](World* world, int32_t count) {
        return std::make_unique<FighterManager>(world, count);
    };
}

} // namespace zk::units
