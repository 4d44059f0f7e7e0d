/*
 * Builds an aircraft from its type and carries it through its lives: construction, respawn,
 * weapons fire, contact damage and wreck. The constructor reads the type's flight parameters, puts
 * a collision box into a Target whose body the physics moves, and hangs launchers, guns and seeker
 * on that box. Health lives in the Target, so firing, ramming and exploding share it, and a value
 * at or below zero stops the weapons. After the physics steps, PostPhysicsUpdate copies the body's
 * pose into the scene object's position and orientation. A used fighter comes back through
 * Respawn, which refills ammunition only in a network game.
 */
#include "game/units/Fighter.h"

#include "game/units/UnitContext.h"
#include "game/units/FighterType.h"
#include "game/weapons/RocketTargets.h"
#include "game/world/Debris.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/FlareEmitter.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"
#include "game/world/GroundExplosion.h"
#include "game/world/interfaces/MissionInterface.h"
#include "game/world/interfaces/MissionRunnerInterface.h"
#include "game/world/Particle.h"
#include "game/world/SmokeTrail.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/WorldBase.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/MeshFactory.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Random.h"
#include "engine/physics/BoundingBox.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/services/EngineServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk::units {

namespace {

// The guns' wait between two shots (they take turns).
constexpr float GunShotSeconds = 0.15f;

// Returned by reference so that the constructor can fill the one slot. While the slot is null, a
// construction that finds a mesh factory tries the load again and counts it.
Mesh*& SharedShadow()
{
    static Mesh* mesh = nullptr;
    return mesh;
}

int& ShadowLoadCount()
{
    static int count = 0;
    return count;
}

// The box over the mesh's first frame; a hull without vertices gets a small default box, so the
// aircraft still has a body to collide and to be hit with.
BoundingBox HullBox(const Mesh* mesh)
{
    if (mesh == nullptr || mesh->frames.empty() || mesh->frames.front().points.empty()) {
        // With DefaultBoxHalf at 10 the half extents are 10, 3 and 10, a flat box. The constructor
        // turns them into a collision box of 15 by 6 by 20.
        const float h = Fighter::DefaultBoxHalf;
        return BoundingBox(Vector3(0, 0, 0), Vector3(h, h * 0.3f, h));
    }
    const std::vector<Vector3>& points = mesh->frames.front().points;
    return BoundingBox(std::span<const Vector3>(points), Range{0, int32_t(points.size())});
}

// A null type matches no name, so a fighter without a type takes the default branches of the
// constructor.
bool IsNamed(const FighterType* type, const char* name) { return type != nullptr && type->typeName == name; }

// Gives null when there is no audio facility or the sound cannot be made, so users of the result
// test the pointer first. The sound joins the effects group only if the application is installed
// by now.
Sound* MakeSound(const char* file, bool is3D, float nearDistance, float farDistance)
{
    AudioFacility* audio = Audio();
    if (audio == nullptr)
        return nullptr;
    Sound* sound = audio->CreateSound(SharedString(file), is3D, false, false);
    if (sound == nullptr)
        return nullptr;
    sound->SetDistances(nearDistance, farDistance);
    if (GameAppServices* app = InstalledGameServices().app)
        if (SoundGroup* group = app->GetEffectsGroup())
            group->Add(sound);
    return sound;
}

// The game's effects volume; the engine's own effects group before the application is installed.
float EffectsVolume()
{
    if (GameAppServices* app = InstalledGameServices().app)
        if (SoundGroup* group = app->GetEffectsGroup())
            return group->GetVolume();
    return EffectsGroup().GetVolume();
}

// Takes the pointer by reference to clear it, so a second drop of the same member does nothing.
void DropSound(Sound*& sound)
{
    if (sound != nullptr)
        if (AudioFacility* audio = Audio())
            audio->DestroySound(sound);
    sound = nullptr;
}

} // namespace

Mesh* Fighter::ShadowMesh() { return SharedShadow(); }
int Fighter::ShadowLoads() { return ShadowLoadCount(); }

Fighter::Fighter(FighterType* type_)
{
    SetListenerMask(CollisionListener::MaskOnTouch);
    fireTrail = std::make_unique<FireTrail>(this);
    if (SharedShadow() == nullptr)
        if (MeshFactory* factory = MeshFactory::Instance()) {
            SharedShadow() = factory->Get(SharedString("Models\\Shadow.ZKM"), true);
            ++ShadowLoadCount();
        }

    fuel = fullFuel = FullFuel;
    frameTime = 0.0f;
    type = type_;
    ceiling = 1000000.0f;
    // Has to come after fullFuel and type are set, because it reads both, and before SetMass and
    // ResetMotion below, which use the mass and maxSpeed it fills in.
    ResetFromType();
    if (type != nullptr) {
        type->LoadEngineSound();
        trailPoints.trailPoints = type->pointList1;
    }

    model = type != nullptr ? type->hullMesh : nullptr;
    const BoundingBox box = HullBox(model);
    boxCentre = box.centre;
    surface = SurfaceParams();
    surface.mu = 50.0f;

    const Vector3 half = box.halfExtents;
    // Half extents are doubled into full sizes, and the width is cut to three quarters: a half
    // width of 10 gives 15, not 20.
    auto* shape = new CollisionBox(Vector3(2 * 0.75f * half.x, 2 * half.y, 2 * half.z));
    // Category bits of a fighter's box (fighter, fighter box).
    shape->userValue = 3;
    collisionBox = shape;
    const bool known = IsNamed(type, "Tornado") || IsNamed(type, "F14") || IsNamed(type, "F16");
    // The three named types get side 0; other types, and a missing one, get side 1. The target and
    // both launchers are given the same value, so a new type of side 0 has to be added to the test
    // above.
    const int32_t side = known ? 0 : 1;
    target = std::make_unique<Target>(shape, "Fighter", 1000.0f, side);
    RigidBody& body = target->body;
    body.SetMassOffset(boxCentre);
    body.SetMass(mass);
    const bool hasFrame = model != nullptr && !model->frames.empty();
    boundingSphereCentre = hasFrame ? Vector3(model->frames[0].bounds.x, model->frames[0].bounds.y,
                                              model->frames[0].bounds.z)
                                    : boxCentre;
    const float meshRadius = hasFrame ? model->frames[0].bounds.radius : 0.0f;
    // Ten times the mesh's radius, or ten times the box's half diagonal when the mesh gives none:
    // the default box has sqrt(100 + 9 + 100), about 14.5, so the radius is about 145. Both the
    // visibility test and the inertia below use it, so a change made for drawing also changes how
    // the body turns.
    boundingSphereRadius = 10.0f * (meshRadius > 0.0f ? meshRadius
                                                      : std::sqrt(half.Dot(half)));
    const float r = boundingSphereRadius;
    body.SetBoxInertia(Vector3(r / 2, r / 3, r));
    const Vector3 reference = type != nullptr && !type->referencePoints.empty() ? type->referencePoints[0]
                                                                                 : Vector3(0, 0, 0);
    body.TranslateMass(boxCentre + reference);
    body.SetSurface(&surface);
    shape->AddListener(&contacts_);

    // Contact reports are switched on here, once the target that the touch handlers read exists.
    SetListenerMask(CollisionListener::MaskOnContact | CollisionListener::MaskOnTouch);
    flags = SceneFlags::Updated | SceneFlags::Drawable | SceneFlags::Physical | SceneFlags::Listed;
    ResetMotion();

    if (type != nullptr && type->engineSound != nullptr) {
        // A clone of its own, because the destructor destroys it while the type keeps the sound it
        // was copied from.
        engineSound = type->engineSound->Clone();
        if (engineSound != nullptr) {
            engineSound->SetPriority(1.0f);
            engineSound->SetDistances(3000.0f, 10000.0f);
            if (GameAppServices* app = InstalledGameServices().app)
                if (SoundGroup* group = app->GetEffectsGroup())
                    group->Add(engineSound);
        }
    }
    superEngineSound = MakeSound("SuperEngine.wav", false, 3000.0f, 10000.0f);
    oceanSound = MakeSound("ocean.wav", false, 3000.0f, 10000.0f);

    // One mount on either side, mirrored in x; the rocket and the bomb launcher are given the same
    // pair.
    const std::vector<Vector3> mounts{Vector3(30, 5, -20), Vector3(-30, 5, -20)};
    rocketLauncher = std::make_unique<FighterRocketLauncher>(shape, side, mounts);
    bombLauncher = std::make_unique<FighterBombLauncher>(shape, side, mounts);

    // FireGuns advances the index before it fires, so the first shot comes from guns[1] and the
    // second from guns[0].
    nextGun = 0;
    Vector3 gunMount(15, 5, -20);
    int32_t gunFlag = 1;
    if (IsNamed(type, "Tornado")) {
        gunMount = Vector3(50, 5, -20);
        gunFlag = 0;
    } else if (IsNamed(type, "F14") || IsNamed(type, "F16")) {
        gunMount = Vector3(15, 5, -35);
        gunFlag = 0;
    }
    // The second gun is the first mirrored in x, so a change to gunMount moves both and keeps them
    // symmetrical.
    guns[0] = std::make_unique<FighterGun>(shape, model, gunFlag, gunMount, 300.0f, 10.0f);
    guns[1] = std::make_unique<FighterGun>(shape, model, gunFlag, Vector3(-gunMount.x, gunMount.y, gunMount.z),
                                           300.0f, 10.0f);

    cameraExtents = {2 * 0.75f * half.x, 2 * half.z};
    // For these two types the first extent is as long as the second, in place of the narrowed
    // width.
    if (IsNamed(type, "Tornado") || IsNamed(type, "F14"))
        cameraExtents[0] = 2 * half.z;

    gunSounds[0] = MakeSound("mgun.WAV", true, 10000.0f, 50000.0f);
    gunSounds[1] = MakeSound("machinegun.WAV", true, 10000.0f, 50000.0f);
    seeker = std::make_unique<FighterSeeker>(shape);

    // Fixed world positions in the order they are listed: the first leg drops about 563 units, the
    // second is level to within one.
    landingPath = {Vector3(16045.0f, -5847.4f, -23861.5f), Vector3(13126.1f, -6410.1f, -24114.4f),
                   Vector3(10610.0f, -6410.8f, -24260.8f)};
    approaching = servicing = takingOff = 0;
}

Fighter::~Fighter()
{
    // The physics world may outlive the fighter: it must not step a listener that is gone.
    if (PhysicsWorld* physics = PhysicsWorld::Global()) {
        // OnRemoved leaves the forwarder registered, so this is where it is taken out. A fighter
        // that was not registered passes through unharmed, since erasing an empty range does
        // nothing.
        auto& listeners = physics->stepListeners;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), &forwarder_), listeners.end());
    }
    DropSound(engineSound);
    DropSound(superEngineSound);
    DropSound(oceanSound);
    DropSound(gunSounds[0]);
    DropSound(gunSounds[1]);
}

RigidBody* Fighter::GetTargetBody() { return &target->body; }

bool Fighter::GetBody(int index, RigidBody*& out)
{
    if (index != 0)
        return false;
    out = &target->body;
    return true;
}

// Reads the parameters by fixed index, so these numbers must match the order in which the type
// delivers them. The highest index read is 24 (21 + 3), hence the padding to 25 values. Fuel,
// ammunition, locks and the wreck flag start afresh as well, while health, pose and velocity are
// left to the caller.
void Fighter::ResetFromType()
{
    std::vector<float> p = type != nullptr ? type->GetFlightParameters() : std::vector<float>();
    // A rejected type holds no parameters; it reads as zeros.
    p.resize(std::max<size_t>(p.size(), 25), 0.0f);
    mass = p[0];
    typeCeiling = p[2];
    minSpeed = p[3];
    maxSpeed = p[4];
    pitchRamp = p[7];
    pitchFloor = p[8];
    pitchLimit = p[9];
    yawRamp = p[10];
    yawLimit = p[11];
    rollRamp = p[12];
    rollFloor = p[13];
    rollLimit = p[14];
    // Gun kind 0, gun kind 1, bombs, rocket weapons 0, 1, 2.
    const int order[6] = {15, 16, 20, 17, 18, 19};
    // Entry i comes from parameter order[i], which is not ascending: the bombs, entry 2, are
    // parameter 20, and the rockets, entries 3 to 5, are parameters 17 to 19.
    for (int i = 0; i < 6; ++i) {
        // Converting a float that does not fit an int is undefined, so the value is bounded first:
        // 3.9 gives 3, 1e12 gives 2000000000, and NaN or infinity gives 0.
        const float v = p[size_t(order[i])];
        // Truncated toward zero; out-of-range values hold at the int limits.
        capacities[size_t(i)] = std::isfinite(v) ? int32_t(std::clamp(v, -2.0e9f, 2.0e9f)) : 0;
    }
    for (int i = 0; i < 4; ++i)
        flapMountAngles[size_t(i)] = p[size_t(21 + i)];

    // Arms the death of the coming life; HandleDeath sets it back to 0.
    deathPending = 1;
    wrecked = 0;
    gunAmmo = {capacities[0], capacities[1]};
    bombs = capacities[2];
    rockets = {capacities[3], capacities[4], capacities[5]};
    radarLocked = missileLocked = 0;
    radarLockTimer = missileLockTimer = 0.0f;
    fuel = fullFuel;
    crashTime = 0.0f;
}

void Fighter::ResetMotion()
{
    // The factor 4 is the throttle set further down, so the two have to change together. A
    // maxSpeed of 900 gives (900 - 100) * 0.1 * 4 = 320, and the local velocity points that much
    // along -z. ResetFromType must have set maxSpeed before.
    thrust = (maxSpeed - 100.0f) * 0.1f * 4.0f;
    localVelocity = Vector3(0, 0, -thrust);
    turnRates = Vector3(0, 0, 0);
    speed = 0.0f;
    yawLeftRate = yawRightRate = 0.0f;
    flapDeflection = {0.0f, 0.0f};
    rudder = 0.0f;
    levelSpeed = 0.0f;
    propellerAngle = 0.0f;
    hitFlash = 0.0f;
    wingSweep = 0.0f;
    throttle = 4.0f;
    rollInput = pitchInput = climbWithoutInput = rollLeft = rollRight = knifeEdge = 0;
    pitchUp = pitchDown = yawLeft = yawRight = diving = slowPitch = 0;
    accelerating = decelerating = 0;
    // Input held before the reset belongs to the life before it.
    heldCount_ = 0;
    pilotFlew_ = false;
    inputStepped_ = false;
    hitFlashRising = 1;
    hitFlashEnabled = 0;
    highscoreEntered = 0;
    wrecked = 0;
    landing = 0;
    puffTimer = 0.0f;
    altitudeDisplayOffset = 0.0f;
    // Just above zero, so FireGuns holds its first shot until the cooldown has been counted down.
    gunCooldown = 1e-8f;
}

// Both tests are needed: OnAdded also sets FlownHere on aircraft with enemyMark 1, which this
// machine flies but which are not the player's.
bool Fighter::IsLocalPlayer() const { return enemyMark != 1 && (replicationFlags & FlownHere) != 0; }

// Picks the starting point, then restores body, thrust, fuel and health. Outside a network game
// neither ResetMotion nor ResetFromType runs, so ammunition and the held input carry over, and the
// motion values needed for a clean start are set again further down.
void Fighter::Respawn()
{
    Vector3 start(0, 0, 0);
    const bool mission = Mission::running != nullptr;
    // Without a running mission: the origin of the land map.
    if (mission) {
        if (MissionRunner* runner = Globals().missionRunner.get())
            runner->GetPlayerStart(&start);
    }
    const int32_t mapKind = mission ? CurrentMapKind() : int32_t(MapLand);
    killReported = 0;
    const bool network = IsNetworkGame();
    if (network) {
        ResetMotion();
        ResetFromType();
        target->SetHealth(1000.0f, nullptr, true);
        // The mission's starting point is dropped in a network game; the map's shift and a random
        // offset take its place.
        start = Vector3(0, 0, 0);
    } else {
        rocketLauncher->running = 0.0f;
    }
    // Replaces x and keeps y and z, so on these two maps the x of the mission's start has no
    // effect. The land map keeps the start as it is.
    if (mapKind == MapAir)
        start.x = 90000.0f;
    else if (mapKind == MapSea)
        start.x = -90000.0f;
    if (network) {
        // The first draw gives up to 24999 and the second may flip its sign, separately for x and
        // z. On the air map x therefore ends between 65001 and 114999.
        for (float* axis : {&start.x, &start.z}) {
            float offset = float(Random::Next() % 25000);
            if (Random::Next() % 2 != 0)
                offset = -offset;
            *axis += offset;
        }
        start.y += 800.0f;
        if (IsLocalPlayer())
            SetPlayerViewMode(1);
    }
    RigidBody& body = target->body;
    body.SetPosition(start);
    body.SetOrientation(Quaternion());
    // Comes after both setters, so that the drawn pose starts from the new place and not from
    // where the last life ended.
    body.ResetDrawnPose();
    // The same formula as in ResetMotion, repeated because that function has not run outside a
    // network game; keep the two alike.
    thrust = (maxSpeed - 100.0f) * 0.1f * 4.0f;
    localVelocity = Vector3(0, 0, -thrust);
    turnRates = Vector3(0, 0, 0);
    throttle = 4.0f;
    wrecked = 0;
    deathPending = 1;
    fuel = FullFuel;
    const bool ownAircraft = IsLocalPlayer() && !network;
    // GetHealth divides by the same 5000 or 1000, chosen by the same test. If one changes without
    // the other, a fresh aircraft no longer reads 100 percent.
    target->SetHealth(ownAircraft ? 5000.0f : 1000.0f, nullptr, false);
    // A landing in progress ends: the autopilot had frozen the body.
    landing = approaching = servicing = takingOff = 0;
    body.Enable();
    SetListenerMask(CollisionListener::MaskOnContact | CollisionListener::MaskOnTouch);
    radarLocked = missileLocked = 0;
    crashTime = 0.0f;
    killReported = 0;
    highscoreEntered = 0;
}

// Moves the body only: the scene object's position and orientation follow at the next
// PostPhysicsUpdate, and the velocity is kept. SetPosition, in contrast, writes the scene position
// at once and stops the linear motion.
void Fighter::SetPose(const Vector3& p, const Quaternion& q)
{
    target->body.SetPosition(p);
    target->body.SetOrientation(q);
    target->body.ResetDrawnPose();
}

void Fighter::SetPosition(const Vector3& p)
{
    position = p;
    position.changed = 1;
    target->body.SetPosition(p);
    target->body.SetLinearVelocity(Vector3(0, 0, 0));
    target->body.ResetDrawnPose();
}

void Fighter::SetAltitudeBand(float floor, float top)
{
    altitudeFloor = floor;
    altitudeTop = top;
}

void Fighter::GetOrientation(Quaternion* out) const { *out = orientation; }

// The share of full health, 0 to 1 or 0 to 100: the player's 2500 of 5000 gives 0.5 or 50. The
// clamp makes a wreck's -10 read as 0, so code that must tell a wreck apart asks the target
// itself.
float Fighter::GetHealth(bool fraction)
{
    const float full = IsLocalPlayer() && !IsNetworkGame() ? 5000.0f : 1000.0f;
    const float q = target->GetHealth(nullptr) / full;
    if (fraction)
        return std::clamp(q, 0.0f, 1.0f);
    return std::clamp(q * 100.0f, 0.0f, 100.0f);
}

// In a network game this machine decides the health only of an aircraft it flies that does not
// carry enemyMark 1. Explode relies on this so that the other machines do not report the same
// crash.
bool Fighter::IsHealthRemote()
{
    if (!IsNetworkGame())
        return false;
    return enemyMark == 1 || (replicationFlags & FlownHere) == 0;
}

void Fighter::SetRadarLocked()
{
    radarLocked = 1;
    // A further lock restarts the countdown instead of adding to it; the same holds for the
    // missile warning.
    radarLockTimer = LockWarningSeconds;
}

void Fighter::SetMissileLocked()
{
    missileLocked = 1;
    missileLockTimer = LockWarningSeconds;
}

void Fighter::StartLoopSounds()
{
    if (IsLocalPlayer()) {
        if (engineSound != nullptr)
            engineSound->Play(true);
        if (superEngineSound != nullptr) {
            // Silenced before it starts, so the loop is already running when its volume is raised
            // later and nothing is heard until then. The ocean loop is handled alike, but for
            // other aircraft too.
            superEngineSound->SetVolume(0.0f);
            superEngineSound->Play(true);
        }
    }
    if (oceanSound != nullptr) {
        oceanSound->SetVolume(0.0f);
        oceanSound->Play(true);
    }
}

void Fighter::OnAdded(WorldBase* world)
{
    inWorld = true;
    // Marked aircraft are flown by this machine whatever the manager says; the others only if they
    // are the manager's player entry.
    if (enemyMark == 1) {
        SetFlownHere(true);
    } else if (FighterManager* manager = Globals().fighterManager.get()) {
        // The manager's player entry is this machine's aircraft; with none the bit stays.
        if (zk::Fighter* player = manager->GetPlayerFighter())
            SetFlownHere(player == this);
    }
    PhysicsWorld* physics = world != nullptr ? world->physicsWorld : nullptr;
    if (physics != nullptr) {
        // A pooled fighter may be added again while its forwarder is still registered. A second
        // entry would run OnStep twice in each physics step, hence the search.
        auto& listeners = physics->stepListeners;
        if (std::find(listeners.begin(), listeners.end(), &forwarder_) == listeners.end())
            listeners.push_back(&forwarder_);
    }
}

void Fighter::OnRemoved(WorldBase*) { inWorld = false; }

void Fighter::PostPhysicsUpdate()
{
    Vector3 p;
    Quaternion q;
    target->body.GetPosition(p);
    target->body.GetOrientation(q);
    position = p;
    position.changed = 1;
    orientation = q;
    orientation.changed = 1;
    // Comes last, when the frame's steps are over: the steps replay the held input and would find
    // it gone if it were cleared earlier.
    EndInputFrame();
}

// Answers 0 for the local player's aircraft or without a camera, and 0 once the bounding sphere
// lies wholly behind one plane. With a radius of 145, a centre 200 behind a plane is rejected and
// one 100 behind it is kept.
int Fighter::QueryVisibility(WorldBase*, Camera* camera)
{
    if (IsLocalPlayer())
        return 0;
    if (camera == nullptr)
        return 0;
    const Vector3 centre = target->body.GetDrawnPosition() + boundingSphereCentre;
    const float r = boundingSphereRadius;
    for (const Plane& plane : camera->frustum)
        if (plane.normal.Dot(centre) - plane.d < -r)
            return 0;
    for (const Plane* plane : camera->clipPlanes)
        if (plane != nullptr && plane->normal.Dot(centre) - plane->d < -r)
            return 0;
    return 2;
}

void Fighter::SetListenerMask(uint32_t mask)
{
    collisionListener.mask = mask;
    contacts_.mask = mask;
}

void Fighter::FireGuns(int32_t kind)
{
    ++gunCalls;
    if (kind < 0 || kind > 1)
        return;
    // The limit is in percent, so it falls at 750 points for the player's 5000 and at 150 for an
    // aircraft of 1000.
    if (GetHealth(false) < 15.0f || landing || target->GetHealth(nullptr) <= 0.0f)
        return;
    const size_t k = size_t(kind);
    if (gunAmmo[k] <= 0)
        return;
    RigidBody& body = target->body;
    Vector3 p;
    body.GetPosition(p);
    // It keeps sounding while the trigger is held; the frame update stops it once it is not.
    if (gunSounds[k] != nullptr) {
        gunSounds[k]->SetPosition(&p);
        gunSounds[k]->Play(true);
    }
    // Set before the cooldown test, so a held trigger keeps the sound alive on calls that fire no
    // shot.
    gunSoundOn[k] = 1;
    // A cooldown of -0.01 lets this shot go and leaves 0.14 s for the next. After a long pause,
    // say -5, the debt is held at -0.15 and leaves 0, so one more shot may follow at once.
    if (gunCooldown > 0.0f)
        return;
    // The guns take turns, one shot every 0.15 s between them.
    nextGun = (nextGun + 1) % int32_t(guns.size());
    Quaternion q;
    body.GetOrientation(q);
    guns[size_t(nextGun)]->FireShot(p, q, body.GetLinearVelocity(), kind);
    // Ammunition is counted by kind, not by gun: both guns draw on the same store.
    --gunAmmo[k];
    // How late the shot came (how far the frames took the cooldown below 0) comes off the next
    // one's wait, so that the guns fire as often at any frame rate. A frame is the finest a shot
    // can be timed: never more than one shot's wait is owed.
    gunCooldown = std::max(gunCooldown, -GunShotSeconds) + GunShotSeconds;
}

void Fighter::FireWeapon(int32_t weapon)
{
    ++weaponCalls;
    lastWeapon = weapon;
    if (landing || target->GetHealth(nullptr) <= 0.0f)
        return;
    RigidBody& body = target->body;
    Vector3 p;
    body.GetPosition(p);
    Quaternion q;
    body.GetOrientation(q);
    const Vector3 v = body.GetLinearVelocity();
    // May be null. Weapon 0 and the bombs are launched even so, while weapons 1 and 2 need a
    // target.
    CollisionObject* aim = seeker->remembered;
    constexpr float Life = 8.0f;
    // Generic because the two launchers are different classes. The count is taken by reference and
    // drops only when Fire reports success, so a refused launch costs no ammunition.
    auto launch = [&](auto& launcher, int32_t& count) {
        if (launcher.Fire(aim, v, p, q, Life, weapon)) {
            --count;
            return true;
        }
        return false;
    };

    if (weapon == 3) {
        if (bombs > 0)
            launch(*bombLauncher, bombs);
        return;
    }
    if (weapon == 0 && rockets[0] >= 1 && launch(*rocketLauncher, rockets[0]))
        return;
    // Only the rockets made for aircraft go after one.
    if (aim != nullptr && (aim->userValue & 0x02) != 0) {
        // The constructor gives a fighter's box the value 3, which contains bit 0x02. Weapon 1
        // therefore does nothing against a fighter, and weapon 2 does nothing against a target
        // without that bit.
        if (weapon == 2 && rockets[2] >= 1)
            launch(*rocketLauncher, rockets[2]);
        return;
    }
    if (weapon == 1 && aim != nullptr && rockets[1] >= 1)
        launch(*rocketLauncher, rockets[1]);
}

// The timer is set to 2 and must fall below -2, so flares are at least 4 s apart. It starts at 0
// in a new fighter, whose first flare has to wait as well.
void Fighter::DropFlare()
{
    // A flare lasts 2 s; the next may follow 2 s after it ends.
    if (!(flareTimer < -2.0f))
        return;
    // Added with OR, so that the category bits other objects test stay in place.
    collisionBox->userValue |= FlareBurning;
    flareTimer = 2.0f;
    if (AudioFacility* audio = Audio())
        audio->PlaySound(SharedString("Flare.WAV"), EffectsVolume());
    // Only seen, never met: let go where the aircraft is drawn.
    const Vector3 p = target->body.GetDrawnPosition();
    if (FlareEmitter* flares = Globals().flareEmitter.get())
        if (Particle* flare = flares->Acquire(1))
            flare->position = p;
}

bool Fighter::OnContact(CollisionObject*, CollisionObject* other)
{
    return other == nullptr || (other->userValue & 0x80) == 0;
}

void Fighter::OnTouch(CollisionObject*, CollisionObject* other)
{
    // During a landing touches are ignored, the ground included; otherwise touching down would
    // wreck the aircraft.
    if (landing || other == nullptr)
        return;
    const weapons::Touched touched = weapons::Inspect(other);
    if (!touched.hasBody) {
        // Terrain, sea floor or static map geometry.
        Explode();
        // Read before the wreck is moved away below, so that the smoke rises where the aircraft
        // hit.
        Vector3 p;
        target->body.GetPosition(p);
        if (!DebugSwitch())
            if (SmokeTrail* smoke = Globals().smokeTrail.get())
                smoke->AddSource(p.x, p.y, p.z, 20.0f);
        // Another's wreck is not shown; the player's own stays where it hit.
        if (!IsLocalPlayer()) {
            target->body.SetPosition(Vector3(0.0f, -10000.0f, 0.0f));
            target->body.ResetDrawnPose();
        }
        return;
    }
    // Only live units: a projectile's body is none. A map box reaches its hit points through
    // the shared target with the box as the record.
    if (!touched.Live())
        return;
    // Every step of contact costs both sides by the step's length, so that a second of it costs
    // the same however many steps the second holds.
    const PhysicsWorld* physics = PhysicsWorld::Global();
    const float stepSeconds = physics != nullptr ? physics->StepSeconds() : 1.0f / TunedStepsPerSecond;
    // At 60 steps a second a step counts as half a tuned one: (1/60) * 30 * 100 = 50 points, or
    // 3000 for a full second. An aircraft of 1000 is down after 20 such steps.
    const float damage = RamDamagePerTunedStep * (stepSeconds * TunedStepsPerSecond);
    Target* hit = touched.target;
    hit->SetHealth(hit->GetHealth(other) - damage, other, false);
    target->SetHealth(target->GetHealth(nullptr) - damage, nullptr, false);
}

// Does not test deathPending itself: the caller must, and clearing the flag at the end keeps this
// life's death from being handled twice.
void Fighter::HandleDeath(const Vector3& at)
{
    Mission::ReportKill(enemyMark, name, 1);
    if (!DebugSwitch()) {
        if (Debris* debris = Globals().debris.get())
            debris->Spawn(0, &at, int(Random::Next() % 3) + 2, 1.5f);
        if (GroundExplosion* blasts = Globals().groundExplosion.get())
            blasts->Spawn(at.x, at.y, at.z, 5, 1.5f);
    }
    // A moment on the mission clock, not a duration: a death at 100 s gives a value between 100
    // and 110.
    crashTime = MissionTime() + RandomFloat(0.0f, 10.0f);
    deathPending = 0;
}

void Fighter::Explode()
{
    // Sent only by the machine that decides this aircraft's health, and not if a kill was already
    // reported in this life. The flag is set afterwards in any case, so a repeated call sends
    // nothing.
    if (IsNetworkGame() && !IsHealthRemote() && !killReported)
        SendKill(-1);
    killReported = 1;
    wrecked = 1;
    RigidBody& body = target->body;
    body.SetLinearVelocity(Vector3(0, 0, 0));
    body.SetAngularVelocity(Vector3(0, 0, 0));
    // Goes back to the orientation copied by the last PostPhysicsUpdate, undoing any turn the body
    // has made since.
    body.SetOrientation(orientation);
    Vector3 p;
    body.GetPosition(p);
    // Health -10 marks a wreck whose effects have been shown.
    if (target->GetHealth(nullptr) != -10.0f && !DebugSwitch()) {
        auto sprite = [](const Vector3& at) {
            if (SpriteExplosionEmitter* emitter = Globals().spriteExplosionEmitter.get())
                if (Particle* particle = emitter->Acquire(1))
                    particle->position = at;
        };
        GroundExplosion* blasts = Globals().groundExplosion.get();
        sprite(p);
        if (blasts != nullptr)
            blasts->Spawn(p.x, p.y, p.z, 7, 4.0f);
        sprite(p + Vector3(10, 20, 10));
        if (blasts != nullptr) {
            blasts->Spawn(p.x, p.y, p.z, 15, 10.0f);
            blasts->Spawn(p.x, p.y, p.z + 30.0f, 10, 8.0f);
        }
        if (Debris* debris = Globals().debris.get())
            debris->Spawn(0, &p, 7, 6.0f);
    }
    // Must follow the effects, whose condition reads this value. OnTouch can call again while the
    // wreck lies on the ground, and the -10 keeps the blasts from repeating; it also blocks the
    // weapons, which refuse at zero or below.
    target->SetHealth(-10.0f, nullptr, false);
}

} // namespace zk::units
