/*
 * Runs the in-game world: it updates the shared effects, weapons and fighters along with its own
 * ground, objects and ships, then draws them in an order that depends on the map kind. Update
 * comes before Render in a frame, since it gathers the ground patches and objects that Render
 * draws. The constructor fills the program-wide slots behind Globals(), and the frame code tests
 * those slots because some may stay empty. ResetForMission returns the world to its starting state
 * between missions. Defences are built from a file at construction and enter the scene through
 * PlaceDefences.
 */
#include "game/world/World.h"

#include "game/world/OceanSurface.h"
#include "game/world/ReflectionPass.h"
#include "game/world/SkyBox.h"
#include "game/world/WorldMapContents.h"
#include "game/world/WorldObjectCollider.h"
#include "game/world/WorldObjectTarget.h"

#include "engine/render/Camera.h"
#include "engine/render/HiddenWork.h"
#include "engine/audio/Sound.h"
#include "engine/render/Texture.h"
#include "engine/physics/CollisionObject.h"

#include "game/world/CloudField.h"
#include "game/world/interfaces/CrosshairInterface.h"
#include "game/world/Debris.h"
#include "game/world/ExplosionFireEmitter.h"
#include "game/world/ExplosionSmokeEmitter.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/FireEmitter.h"
#include "game/world/FireTrail.h"
#include "game/world/FlareEmitter.h"
#include "game/world/GameAppServices.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/GameServices.h"
#include "game/world/GroundExplosion.h"
#include "game/world/GroundHitEmitter.h"
#include "game/world/interfaces/GunTurretInterface.h"
#include "game/world/interfaces/MachineGunInterface.h"
#include "game/world/MapKind.h"
#include "game/world/interfaces/MissionRunnerInterface.h"
#include "game/world/interfaces/SamSiteInterface.h"
#include "game/world/interfaces/ShipInterface.h"
#include "game/world/SmokeEmitter.h"
#include "game/world/SmokeTrail.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/StaticTarget.h"
#include "game/world/Target.h"
#include "game/world/WeaponManagers.h"
#include "game/world/WorldObject.h"
#include "game/world/WorldSmokeEmitter.h"

#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/QuadBatch.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/core/Random.h"

#include <cmath>

namespace zk {

namespace {

// A name's length field and the three coordinates: the least an entry can take.
constexpr int32_t MinimumEntryBytes = 4 + 12;

// The program-wide objects are made once: a later World finds them and leaves them be.
template <class T, class Create, class... Args>
void MakeOnce(std::unique_ptr<T>& slot, const Create& create, Args... args)
{
    // Without an installed creator the slot stays null. That is why the users of these slots test
    // them before each call.
    if (!slot && create)
        slot = create(args...);
}

template <class T, class... Args>
bool MakeOnceDirect(std::unique_ptr<T>& slot, Args... args)
{
    // True is returned just to the call that made the object, so a caller can apply first-time
    // settings once, as CreateGlobals does with the world smoke's acceleration.
    if (slot)
        return false;
    slot = std::make_unique<T>(args...);
    return true;
}

RenderFacility* EngineFacility()
{
    Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->renderFacility.get() : nullptr;
}

// Without a mission runner the world plays as a land map, as the zone origin does.
int32_t CurrentMapKind()
{
    MissionRunner* runner = Globals().missionRunner.get();
    return runner != nullptr ? runner->GetMapKind() : MapLand;
}

// Single player unless the in-game screen holds a network client.
bool HasNetClient()
{
    return InstalledNetClient() != nullptr;
}

Fighter* PlayerFighter()
{
    FighterManager* fighters = Globals().fighterManager.get();
    return fighters != nullptr ? fighters->GetPlayerFighter() : nullptr;
}

void LogStep(int step)
{
    Debugger::Get().Log(3, "UPDATE%d", step);
}

void SetGunsActive(Ship* ship, bool active)
{
    for (int i = 0; i < ship->GetGunMountCount(); ++i)
        if (MachineGun* gun = ship->GetGunMountGun(i))
            gun->SetActive(active);
}

} // namespace

// The ground and the mesh batch take the render facility while the members are being built, so the
// engine has to exist before the world; otherwise both receive null. CreateGlobals runs before the
// defences are built from the placement file.
World::World()
    : ground(EngineFacility()),
      meshBatch(EngineFacility())
{
    const GameServices& services = InstalledGameServices();
    GameGlobals& globals = Globals();
    MakeOnce(globals.missionRunner, services.missionRunner, this);
    groundHandle = nullptr;
    physicsWorld->SetGravity(Vector3(0.0f, -275.0f, 0.0f));
    physicsWorld->SetKindOf(&MeshBatch::KindOf);
    oceans[0] = std::make_unique<OceanSurface>(SharedString("Water01.zkt"), SharedString("envmap.zkt"), true);
    oceans[1] = std::make_unique<OceanSurface>(SharedString("Water01.zkt"), SharedString("envmap.zkt"), false);
    reflection = std::make_unique<ReflectionPass>();
    CreateGlobals();
    LoadDefencePlacement();
}

World::~World()
{
    // A newer world may have made itself the scene already. Its pointer must survive the end of an
    // older one, so the pointer is cleared just when it still names this world.
    if (StaticTarget::scene == this)
        StaticTarget::scene = nullptr;
    // The route units and ships belong to others; only the lists go with the world.
    shipsByName.clear();
    ships.clear();
    for (WaypointSet& set : waypointSets)
        set.Clear();
}

void World::CreateGlobals()
{
    const GameServices& services = InstalledGameServices();
    GameGlobals& g = Globals();
    MakeOnce(g.fighterManager, services.fighterManager, this, 10);
    MakeOnceDirect(g.fireEmitter, 0, 0, 0);
    MakeOnceDirect(g.smokeEmitter, 0, 0, 0);
    if (MakeOnceDirect(g.worldSmokeEmitter))
        g.worldSmokeEmitter->SetAcceleration(Vector3(0.0f, -50.0f, 0.0f));
    MakeOnce(g.tracerManager, services.tracerManager);
    MakeOnce(g.rocketManager, services.rocketManager, 30);
    MakeOnce(g.bombManager, services.bombManager, 30);
    MakeOnceDirect(g.spriteExplosionEmitter);
    MakeOnce(g.samRocketManager, services.samRocketManager, 30);
    MakeOnceDirect(g.flareEmitter);
    MakeOnceDirect(g.groundHitEmitter);
    MakeOnceDirect(g.smokeTrail, 10, 0.3f);
    MakeOnceDirect(g.smallSmokeTrail, 10, 0.6f);
    // The centre is the same point GetZoneOrigin returns for the air map. If one of the two moves,
    // the other has to move with it, or the clouds and the air missions part ways.
    MakeOnceDirect(g.cloudField, Vector3(90000.0f, 0.0f, 0.0f), 40);
    MakeOnceDirect(g.groundExplosion, 10);
    placedObjectsAdded = false;
    MakeOnce(g.crosshair, services.crosshair);
    MakeOnceDirect(g.debris, 30);

    // What the targets and the placed objects reach without a world at hand.
    StaticTarget::scene = this;
    // These are borrowed pointers into the global slots. They are set again by every new world,
    // even when MakeOnce and MakeOnceDirect found the objects already made.
    StaticTarget::explosions = g.groundExplosion.get();
    WorldObject::effects.smokeTrail = g.smokeTrail.get();
    WorldObject::effects.groundExplosion = g.groundExplosion.get();
    WorldObject::effects.debris = g.debris.get();
    WorldObject::effects.spriteExplosion = g.spriteExplosionEmitter.get();
}

void World::Update(Camera* camera, FocusSphere* focus)
{
    GameGlobals& g = Globals();
    const float dt = EngineFrameTime();
    // The kind is read before the mission runner's update. If the runner changes it there, the
    // steps below still follow the old kind for the rest of this call, so one update never mixes
    // two maps.
    const int32_t kind = CurrentMapKind();

    LogStep(1);
    if (!HasNetClient() && g.missionRunner)
        g.missionRunner->Update();

    LogStep(2);
    if (kind == MapSea) {
        for (auto& ocean : oceans)
            ocean->Update(camera, dt);
        reflection->Update(this, camera);
    }

    LogStep(3);

    LogStep(4);
    if (kind == MapAir && g.cloudField) {
        // The cloud field follows the player's position and orientation, so without a player
        // fighter it is left as it was in the last update.
        if (Fighter* player = PlayerFighter()) {
            RigidBody* body = player->GetTargetBody();
            Vector3 p;
            Quaternion q;
            body->GetPosition(p);
            body->GetOrientation(q);
            g.cloudField->Update(camera, dt, p, q);
        }
    }

    // The per-frame lists of ground patches and of the batch are emptied on every map: the
    // objects at the collision tree's root file themselves into them each frame, drawn or not.
    LogStep(5);
    ground.BeginFrame(camera);

    LogStep(6);
    meshBatch.BeginFrame(this, focus);

    LogStep(7);
    UpdateObjects(camera);

    LogStep(8);
    // Collecting has to stand between the two BeginFrame calls, which empty the lists, and
    // FillBuffers, which needs this frame's patches. Moving it before them would lose what was
    // filed; moving it after FillBuffers would leave the ground a frame behind.
    CollectVisible(camera, kind != MapLand);

    LogStep(9);

    LogStep(10);
    if (kind == MapLand)
        ground.FillBuffers(camera);

    LogStep(11);
    if (g.fireEmitter)
        g.fireEmitter->Update(camera, dt);
    if (g.smokeEmitter)
        g.smokeEmitter->Update(camera, dt);
    if (g.worldSmokeEmitter)
        g.worldSmokeEmitter->Update(camera, dt);

    LogStep(12);
    if (g.tracerManager)
        g.tracerManager->Update(camera, dt);
    if (g.spriteExplosionEmitter)
        g.spriteExplosionEmitter->Update(camera, dt);
    if (g.flareEmitter)
        g.flareEmitter->Update(camera, dt);

    LogStep(13);
    if (g.groundHitEmitter)
        g.groundHitEmitter->Update(camera, dt);
    if (g.fighterManager)
        g.fighterManager->Update(this, camera, dt);
    if (g.rocketManager)
        g.rocketManager->Update(camera, dt);
    if (g.samRocketManager)
        g.samRocketManager->Update(camera, dt);
    if (g.bombManager)
        g.bombManager->Update(camera, dt);

    LogStep(14);
    if (g.debris)
        g.debris->Update(camera, dt);
    if (g.smokeTrail)
        g.smokeTrail->Update(camera, dt);
    if (g.smallSmokeTrail)
        g.smallSmokeTrail->Update(camera, dt);

    LogStep(15);
    if (g.groundExplosion)
        g.groundExplosion->Update(camera, dt);
    UpdateShips(camera, focus);

    LogStep(16);
}

void World::Render(Camera* camera)
{
    GameGlobals& g = Globals();
    RenderFacility* facility = EngineFacility();
    const int32_t kind = CurrentMapKind();
    auto Step = [this](const char* name) {
        if (renderStepDone != nullptr)
            renderStepDone(name);
    };
    Step("update and clear");

    // The frame starts on a cleared depth buffer (see GameScreen::Render). Neither the sky box
    // nor the clouds after it write depth, so their depth test could reject nothing; the facility
    // ends the promise itself at the first draw that writes depth.
    const bool depthEmpty = facility != nullptr && SkipHiddenWork();
    if (depthEmpty)
        facility->SetDepthBufferEmpty(true);
    // On the land map the sky is left out of a band of the view the opaque ground is sure to
    // cover in the next step, on the air map the sky and the cloud puffs out of one the dome's
    // lower layer is sure to cover at the end (the draws between them either write no depth or
    // blend nothing, so the deck replaces all they leave where it fails no depth test); the
    // whole of them when that is all of the view. The camera stays as it is until the dome's
    // draw.
    Rect band{};
    if (depthEmpty && kind == MapLand && !facility->wireframe && camera != nullptr)
        band = ground.CoveredBand(*camera);
    else if (depthEmpty && kind == MapAir && !facility->wireframe && camera != nullptr)
        band = deckCover.CoveredBand(skyDome, *camera);
    // A band that was never computed is all zeros and fails this test. The sky is then drawn
    // whole, without a scissor, and the camera is not touched, which matters because it may be
    // null here.
    const bool someCovered = band.right > band.left && band.bottom > band.top;
    const Rect view = someCovered ? camera->viewport : Rect{};
    const bool allCovered = someCovered && band.left <= view.left && band.top <= view.top &&
                            band.right >= view.right && band.bottom >= view.bottom;
    if (someCovered && !allCovered) {
        // The band lies along one side: what is left is one rectangle.
        Rect kept = view;
        // With a view of 800 by 600 and a band over rows 400 to 600, the first case applies and
        // kept becomes rows 0 to 400. For a band over rows 0 to 250 the second case applies and
        // kept becomes rows 250 to 600. The last two cases do the same for columns.
        if (band.top > view.top)
            kept.bottom = band.top;
        else if (band.bottom < view.bottom)
            kept.top = band.bottom;
        else if (band.left > view.left)
            kept.right = band.left;
        else
            kept.left = band.right;
        facility->SetScissorRect(&kept);
    }
    // The mission start makes the sky before the first frame of every mission.
    if (!allCovered)
        skyBox->Render(camera);
    // On the land map the scissor must go before the ground is drawn, as the ground has to fill
    // the very band the sky left out. On the air map it stays on for the cloud puffs and is
    // removed after them.
    if (someCovered && !allCovered && kind != MapAir)
        facility->SetScissorRect(nullptr);
    Step("sky box");

    if (kind == MapAir) {
        if (g.cloudField && !allCovered)
            g.cloudField->Render(camera);
        if (someCovered && !allCovered)
            facility->SetScissorRect(nullptr);
    } else if (kind == MapLand) {
        ground.Render(camera);
        meshBatch.RenderOpaque();
    }
    // On the sea and air maps nothing drawn so far is sure to have written depth, so the promise
    // may still stand. It is withdrawn here because the objects that follow rely on real depth
    // tests among themselves.
    if (depthEmpty)
        facility->SetDepthBufferEmpty(false);
    Step("clouds or ground");

    RenderOpaque(camera);
    Step("objects");

    if (facility != nullptr && facility->quadBatch != nullptr)
        facility->quadBatch->Render(camera);
    Step("quads");

    // The batch's transparent part waits until the opaque ground, objects and quads are in the
    // frame, because blending needs the colours behind it to be there already.
    if (kind == MapLand)
        meshBatch.RenderTransparent();

    waypointSets[1].DebugDraw();
    Step("map transparent");

    RenderSorted(camera);
    Step("sorted");

    if (kind == MapSea) {
        reflection->Render(this, camera);
        Step("reflection");
        oceans[0]->Render(camera);
        oceans[1]->Render(camera);
        Step("ocean");
    }

    if (kind == MapAir) {
        // The dome comes this late so that its opaque lower layer covers the band the sky and the
        // cloud puffs were kept out of. Drawn earlier or skipped, that band would show whatever
        // the frame was cleared to.
        skyDome.Render(camera);
        Step("sky dome");
    }

    for (ParticleEmitter* emitter :
         {static_cast<ParticleEmitter*>(g.smokeEmitter.get()), static_cast<ParticleEmitter*>(g.fireEmitter.get()),
          static_cast<ParticleEmitter*>(g.spriteExplosionEmitter.get()),
          static_cast<ParticleEmitter*>(g.flareEmitter.get()), static_cast<ParticleEmitter*>(g.groundHitEmitter.get()),
          static_cast<ParticleEmitter*>(g.worldSmokeEmitter.get())})
        if (emitter != nullptr)
            emitter->Render();
    Step("particles");

    if (g.tracerManager)
        g.tracerManager->Render();
    if (g.rocketManager)
        g.rocketManager->Render();
    if (g.samRocketManager)
        g.samRocketManager->Render();
    if (g.bombManager)
        g.bombManager->Render();
    if (g.debris)
        g.debris->Render();
    if (g.smokeTrail)
        g.smokeTrail->Render();
    if (g.smallSmokeTrail)
        g.smallSmokeTrail->Render();
    if (g.groundExplosion)
        g.groundExplosion->Render();
    Step("weapons and debris");

    Fighter* player = PlayerFighter();
    // Both flags must be set, and they are separate: ResetForMission turns crosshairEnabled back
    // on but leaves crosshairView alone.
    if (crosshairEnabled && crosshairView && g.crosshair && player != nullptr) {
        // Aimed from the aircraft as drawn, where the camera follows it.
        RigidBody* body = player->GetTargetBody();
        const Vector3 p = body->GetDrawnPosition();
        const Quaternion q = body->GetDrawnOrientation();
        // The aim mark is drawn without fog or clip planes.
        if (facility != nullptr)
            facility->PushCamera(nullptr);
        // The crosshair draws between the push and the pop, which use the same facility test so
        // that they stay paired. An early return between them would leave the null camera in force
        // for the player's fighter.
        g.crosshair->Render(camera, q, p);
        if (facility != nullptr)
            facility->PopCamera();
    }

    Step("aim mark");
    if (player != nullptr)
        player->Render(this, camera);
    Step("player");

    if (FireTrailEmitter* trail = FireTrail::Emitter()) {
        // This emitter is advanced here and not in Update, so its time passes once per Render
        // call: drawing a frame twice would move it twice. The qualified call below runs the base
        // class's Render even if the emitter overrides it.
        trail->Update(camera, EngineFrameTime());
        trail->ParticleEmitter::Render();
    }
    Step("fire trail");
}

void World::ResetForMission()
{
    GameGlobals& g = Globals();

    crosshairEnabled = true;

    for (auto& object : meshBatch.objects)
        object->Reset();

    for (auto& turret : gunTurrets)
        turret->Reset();
    for (auto& sam : samSites)
        sam->Reset();

    // A destroyed object's ground patch shows only once the object has fallen.
    for (GroundPatch& patch : ground.patches)
        patch.shown = 1;
    // Patches are all shown first and then hidden by index, so a patch listed by several objects
    // ends up hidden whatever the order of the objects. An index must lie within ground.patches,
    // as it is not checked.
    for (auto& object : meshBatch.objects)
        for (int32_t index : object->patches)
            ground.patches[static_cast<size_t>(index)].shown = 0;

    PlaceRouteUnits();

    if (g.fighterManager)
        g.fighterManager->ReleaseAllFighters();
    ReleaseShips();
    StaticTarget::ReleaseAll();
    // The mirrored objects of the last mission may be gone; the mission start lists them anew.
    reflection->Clear();

    for (ParticleEmitter* emitter :
         {static_cast<ParticleEmitter*>(g.fireEmitter.get()), static_cast<ParticleEmitter*>(g.smokeEmitter.get()),
          static_cast<ParticleEmitter*>(g.worldSmokeEmitter.get()),
          static_cast<ParticleEmitter*>(g.spriteExplosionEmitter.get()),
          static_cast<ParticleEmitter*>(g.flareEmitter.get()), static_cast<ParticleEmitter*>(g.groundHitEmitter.get())})
        if (emitter != nullptr)
            emitter->FreeAll();
    if (g.smokeTrail)
        g.smokeTrail->Clear();
    if (g.smallSmokeTrail)
        g.smallSmokeTrail->Clear();
    if (g.groundExplosion) {
        // The ground explosion has smoke and fire emitters of its own, which are not in the list
        // above and so need freeing separately.
        g.groundExplosion->smoke->FreeAll();
        g.groundExplosion->fire->FreeAll();
    }

    if (g.rocketManager)
        g.rocketManager->ClearAll();
    if (g.samRocketManager)
        g.samRocketManager->ClearAll();
    if (g.bombManager)
        g.bombManager->ClearAll();
}

void World::AddPlacedObjects()
{
    // The method neither tests nor sets placedObjectsAdded. The caller has to keep that flag,
    // since a second call would add every object again.
    for (auto& object : meshBatch.objects)
        AddObject(object.get());
}

void World::RebuildGround()
{
    ground.RebuildRenderObjects();
}

void World::ClearFighterList()
{
    // The bodies leave the physics world before the list is cleared, because afterwards there is
    // no way to reach them from here. The fighters themselves are not freed; the list holds plain
    // pointers.
    for (Fighter* fighter : fighters)
        fighter->GetTargetBody()->RemoveFromWorld();
    fighters.clear();
}

void World::SpawnShip(const char* typeName, const char* name, int32_t side, const Vector3* from, const Vector3* to,
                      float speed)
{
    const SharedString shipName(name);
    Ship* ship = Ship::Create(SharedString(typeName), shipName, side);
    // When no ship can be had, nothing has been registered yet, so the spawn is dropped without
    // anything to undo.
    if (ship == nullptr)
        return;
    SetGunsActive(ship, true);
    const Vector3 origin = GetZoneOrigin();
    // The two points are relative to the zone origin and must not be null. On the sea map a start
    // of (1000, 0, 500) becomes (-89000, 0, 500) in the world.
    ship->PlaceOnCourse(origin + *from, origin + *to);
    ship->SetSpeed(speed);
    AddObject(ship);
    ships.push_back(ship);
    // For a name already in the map, emplace keeps the first ship. The second still updates and is
    // released through ships, but FindShip cannot return it.
    shipsByName.emplace(shipName, ship);
}

Ship* World::FindShip(const char* name, int32_t side)
{
    const auto found = shipsByName.find(SharedString(name));
    // The lookup goes by name alone and the side is compared afterwards, so a ship of that name on
    // another side gives null.
    if (found == shipsByName.end() || found->second->GetSide() != side)
        return nullptr;
    return found->second;
}

void World::ReleaseShips()
{
    // This undoes SpawnShip: the body and the scene entry go, the ship returns to its pool and its
    // guns fall silent. Both containers hold the same pointers, so they are emptied together, and
    // the turn counter starts over for the next mission.
    for (Ship* ship : ships) {
        ship->GetTargetBody()->RemoveFromWorld();
        RemoveObject(ship);
        ship->ReturnToPool();
        SetGunsActive(ship, false);
    }
    ships.clear();
    shipsByName.clear();
    shipCheckIndex = 0;
}

void World::UpdateShips(Camera* camera, FocusSphere*)
{
    if (ships.empty())
        return;
    for (Ship* ship : ships)
        ship->Update(this, camera);
    // The early return above keeps this from dividing by zero. Wrapping before use also covers a
    // list that has become shorter: with three ships, an index of 3 becomes 0. Each ship thus gets
    // its range check every third frame, which spreads the cost.
    shipCheckIndex %= static_cast<int32_t>(ships.size());
    ships[static_cast<size_t>(shipCheckIndex)]->CheckEngageRange(ships);
    ++shipCheckIndex;
}

void World::DrawDefenceRadar(TextureHandle* dot, TextureHandle* edge, float x, float y, float radius, float scale)
{
    RenderFacility* facility = EngineFacility();
    if (facility != nullptr)
        DrawDefenceRadar(facility->spriteRenderer, dot, edge, x, y, radius, scale);
}

void World::DrawDefenceRadar(SpriteRenderer* renderer, TextureHandle* dot, TextureHandle* edge, float x, float y,
                             float radius, float scale)
{
    Fighter* player = PlayerFighter();
    if (renderer == nullptr || player == nullptr)
        return;
    Vector3 p;
    player->GetTargetBody()->GetPosition(p);
    const auto mark = [&](GameEntity* unit, Target* target) {
        if (target->GetHealth(nullptr) <= 0.0f)
            return;
        // Offsets run from the unit to the player. With scale 100, a unit 300 further along x and
        // 400 along z gives dx -3, dy -4 and length 5. At radius 20 its mark sits at x - 3, y + 4;
        // at radius 4 it is pulled in to x - 2.4, y + 3.2 and takes the edge image, before
        // rounding.
        const float dx = (p.x - unit->position.x) / scale;
        const float dy = (p.z - unit->position.z) / scale;
        const float length = std::sqrt(dx * dx + dy * dy);
        TextureHandle* image = dot;
        float at[2];
        // A unit exactly at the player's place has length 0 and takes this branch for any positive
        // radius, so the divisions by length below never meet zero.
        if (length < radius) {
            at[0] = x + dx;
            at[1] = y - dy;
        } else {
            image = edge;
            at[0] = x + radius * dx / length;
            at[1] = y - radius * dy / length;
        }
        // Marks sit on whole pixels.
        at[0] = static_cast<float>(static_cast<int32_t>(at[0]));
        at[1] = static_cast<float>(static_cast<int32_t>(at[1]));
        renderer->DrawTextureAligned(image, nullptr, 9, at, 9, nullptr, 1);
    };
    for (auto& sam : samSites)
        mark(sam.get(), sam->GetTarget());
    for (auto& turret : gunTurrets)
        mark(turret.get(), turret->GetTarget());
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
    // Dividing the remaining bytes by the least entry size bounds the count before any memory is
    // reserved. With 160 bytes left, at most 10 entries fit, so a count of 11 is refused here and
    // not after a huge resize.
    if (count < 0 || count > file.Remaining() / MinimumEntryBytes)
        return DefenceFileState::Damaged;
    defencePlacements.resize(static_cast<size_t>(count));
    std::vector<float> coordinates(3);
    for (DefencePlacement& entry : defencePlacements) {
        entry.name = file.ReadEncodedString();
        // The name's length varies, so the room for the three floats is checked again after each
        // name. A damaged result can leave entries half filled, and the caller clears them.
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
        // An entry at exactly 5000 from the centre is kept. Entries are just marked here and
        // dropped in the next loop, so the indices in both log messages refer to the same list as
        // read from the file.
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
    // One draw per entry decides how many SAM sites there will be, not which entries they are. If
    // 6 of 10 draws are even, entries 0 to 5 become SAM sites and 6 to 9 gun turrets, so the order
    // of the file matters.
    for (size_t i = 0; i < n; ++i)
        k += (Random::Next() % 2 == 0) ? 1 : 0;

    const GameServices& services = InstalledGameServices();
    for (size_t i = 0; i < n; ++i) {
        const DefencePlacement& entry = defencePlacements[i];
        if (i < k) {
            // A missing creator, or one that returns null, leaves this entry without a unit, and
            // no turret is put in its place.
            if (services.samSite)
                if (auto unit = services.samSite(entry.name, entry.position))
                    samSites.push_back(std::move(unit));
        } else if (services.gunTurret) {
            if (auto unit = services.gunTurret(entry.name, entry.position))
                gunTurrets.push_back(std::move(unit));
        }
    }
    // These two counts are the drawn split. The lists can be shorter when creators built nothing.
    log.Log(3, "SAMS COUNT  %d", static_cast<int>(k));
    log.Log(3, "GUNS COUNT  %d", static_cast<int>(n - k));
}

void World::PlaceDefences()
{
    Debugger& log = Debugger::Get();
    for (auto& sam : samSites) {
        // A unit already placed is logged and skipped, so calling again adds just the units that
        // are new and never puts one into the scene twice.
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
            // Draws are independent, so two units of a group can land on the same waypoint. With 4
            // candidates, a draw of 10 picks candidate 2, whose value is in turn an index into
            // waypoints.
            const size_t r = static_cast<size_t>(Random::Next()) % n;
            // The unit is handed an address inside the waypoints vector, which stops being valid
            // if that vector grows or is rebuilt.
            unit->PlaceOnWaypoint(&waypoints[static_cast<size_t>(group.candidates[r])]);
        }
        for (RouteUnit* unit : group.units) {
            // Removing first keeps a unit still in the scene from the previous mission from being
            // entered a second time.
            RemoveObject(unit);
            AddObject(unit);
            unit->resetFlag = 0;
        }
    }
}

} // namespace zk
