/*
 * Runs the ships from creation through their course to sinking and reuse. Create looks up the
 * type, loading it on first use, and takes a ship from that type's pool or builds one;
 * PlaceOnCourse then sets its start, destination and heading. Update drives the body along the
 * heading, bobs it on the water and works the first gun. When health runs out, Explode reports the
 * kill and sets the sinking flag, after which the sink countdown governs the tilt, the descent and
 * how long the ship is drawn. Physics supplies the horizontal movement, while height and
 * orientation are written over it each frame.
 */
#include "game/defences/Ship.h"

#include "game/defences/DefenceSupport.h"
#include "game/defences/ShipType.h"
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/weapons/MachineGun.h"
#include "game/world/Debris.h"
#include "game/world/FrameBlend.h"
#include "game/world/GameServices.h"
#include "game/world/GroundExplosion.h"
#include "game/world/interfaces/MissionInterface.h"
#include "game/world/Particle.h"
#include "game/world/SmokeTrail.h"
#include "game/world/SpriteExplosionEmitter.h"

#include "engine/audio/Sound.h"
#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/Debugger.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Matrix.h"
#include "engine/core/Random.h"
#include "engine/physics/BoundingBox.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zk::defences {

namespace {

constexpr float Pi = 3.14159265f;

// One entry for each type name, shared by all ships of that type.
std::map<SharedString, std::unique_ptr<ShipType>>& Types()
{
    // Never destroyed at exit: the ships' bodies must not outlive the physics library.
    static auto* types = new std::map<SharedString, std::unique_ptr<ShipType>>();
    return *types;
}

// Owns every ship that Create builds; callers and the type pools hold plain pointers. The ships
// sit behind unique_ptr, so those pointers stay good when the vector grows.
std::vector<std::unique_ptr<Ship>>& Made()
{
    static auto* made = new std::vector<std::unique_ptr<Ship>>();
    return *made;
}

// Turns a direction from the ship's axes into the world's, without any translation.
Vector3 Rotate(const Quaternion& q, const Vector3& v)
{
    Matrix m;
    q.ToMatrix(m);
    Vector3 out;
    m.TransformNormal(out, v);
    return out;
}

} // namespace

// The first request for a name loads its file and mesh, and later ones reuse the entry. A type
// that turns out not to be valid is cached as well, so Create has to check it each time. The type
// itself does not move when the map grows.
ShipType* Ship::FindType(const SharedString& typeName)
{
    auto& types = Types();
    auto found = types.find(typeName);
    if (found == types.end()) {
        SharedString file;
        SharedString::Format(file, "%s.yps", typeName.CStr());
        auto type = std::make_unique<ShipType>(file);
        type->LoadMesh();
        found = types.emplace(typeName, std::move(type)).first;
    }
    return found->second.get();
}

Ship* Ship::Create(const SharedString& typeName, const SharedString& name, int32_t side)
{
    ShipType* type = FindType(typeName);
    // A rejected type has no hit points: its ship would sink at once and report a kill.
    if (!type->IsValid()) {
        Debugger::Get().Printf("Ship %s not spawned: its type %s is not valid.", name.CStr(), typeName.CStr());
        return nullptr;
    }
    Ship* ship = nullptr;
    if (type->pool.empty()) {
        Made().push_back(std::make_unique<Ship>(type, typeName));
        ship = Made().back().get();
    } else {
        ship = type->pool.front();
        type->pool.erase(type->pool.begin());
        // Init does not run again for a pooled ship, so what the last life changed is restored
        // here. State added to Ship that must not carry over needs a line here too.
        ship->explosionTimer = 0.0f;
        ship->sinking = false;
        ship->target->SetHealth(type->hitPoints, nullptr, false);
        ship->target->ownerFlag = 1;
        ship->target->body.AddToWorld();
        ship->spawnTime = units::MissionTime();
        ship->gunTimer = 0.0f;
        ship->sinkCountdown = SinkCountdown;
    }
    // Set for new and pooled ships alike; Explode reports the kill under this name and side.
    ship->name = name;
    ship->side = side;
    return ship;
}

void Ship::DestroyAllForTests()
{
    // Ships go first, because they hold pointers to the types and their meshes.
    Made().clear();
    Types().clear();
}

Ship::Ship(ShipType* shipType, const SharedString& typeName)
{
    Init(shipType, typeName);
}

Ship::~Ship()
{
    DropSound(engineSound);
    DropSound(sinkingSound);
}

void Ship::Init(ShipType* shipType, const SharedString& typeName)
{
    type = shipType;
    mesh = type->mesh;
    // The mesh's own bounding sphere is preferred. Without a frame the box centre stands in, and
    // without a positive radius the box's half diagonal: half extents (30, 40, 0) give 50.
    const bool hasFrame = mesh != nullptr && !mesh->frames.empty();
    const BoundingBox box = MeshBox(mesh);
    boxCentre = box.centre;
    sphereCentre = hasFrame ? Vector3(mesh->frames[0].bounds.x, mesh->frames[0].bounds.y, mesh->frames[0].bounds.z)
                            : box.centre;
    sphereRadius = hasFrame && mesh->frames[0].bounds.radius > 0.0f ? mesh->frames[0].bounds.radius
                                                                     : Length(box.halfExtents);
    auto* shape = new CollisionBox(box.halfExtents * 2.0f);
    collisionBox = shape;
    surface = SurfaceParams();
    surface.mu = 50.0f;

    // Made before the mounts, since the target and the guns all share this one collision shape.
    target = std::make_unique<Target>(shape, type->kind, type->hitPoints, 1);
    target->ownerFlag = 1;
    RigidBody& body = target->body;
    body.AddToWorld();
    spawnTime = units::MissionTime();

    body.SetMassOffset(boxCentre);
    body.SetMass(Mass);
    const float r = sphereRadius;
    // The inertia is that of a box longest along z, the direction of travel: a radius of 300 gives
    // 150 by 100 by 300.
    body.SetBoxInertia(Vector3(0.5f * r, r / 3.0f, r));
    body.TranslateMass(boxCentre);
    body.SetSurface(&surface);
    shape->AddListener(&contacts_);

    for (const ShipMount& mount : type->mounts) {
        GunMount gun;
        gun.gun = std::make_unique<weapons::MachineGun>(shape, mount.position);
        gun.position = mount.position;
        gun.rotation = mount.rotation;
        // Moved because the mount owns its gun. The type's order is kept, which decides the gun
        // that fires: UpdateGuns uses the first.
        mounts.push_back(std::move(gun));
    }
    gunTimer = 0.0f;
    sinkCountdown = SinkCountdown;

    SharedString file;
    // The sounds are found by type name, in that type's own folder under Ships.
    SharedString::Format(file, "Ships\\%s\\Engine.wav", typeName.CStr());
    engineSound = MakeSound(file.CStr(), true, 3000.0f, 10000.0f);
    SharedString::Format(file, "Ships\\%s\\Sinking.wav", typeName.CStr());
    sinkingSound = MakeSound(file.CStr(), true, 10000.0f, 50000.0f);

    flags = SceneFlags::Updated | SceneFlags::Drawable | SceneFlags::Physical | SceneFlags::Listed;
}

zk::MachineGun* Ship::GetGunMountGun(int index)
{
    if (index < 0 || index >= GetGunMountCount())
        return nullptr;
    return mounts[size_t(index)].gun.get();
}

// Faces the ship's +z along the course and moves it to the start at once. The start's height also
// becomes the water level that Update bobs and sinks the ship from.
void Ship::PlaceOnCourse(Vector3 from, Vector3 to)
{
    courseStart = from;
    destination = to;
    heading = Quaternion();
    const Vector3 along = to - from;
    const Vector3 up(0.0f, 1.0f, 0.0f);
    const Vector3 side = Cross(up, along);
    // No course, or straight up or down: the ship keeps the identity heading.
    if (Length(along) > 0.0f && Length(side) > 0.0f) {
        const Vector3 d = along * (1.0f / Length(along));
        const Vector3 x = side * (1.0f / Length(side));
        // A course along +x gives x (0, 0, -1), y (0, 1, 0) and d (1, 0, 0), a right-handed set
        // whose third row is the direction of travel.
        const Vector3 y = Cross(d, x);
        Matrix m;
        const Vector3 rows[3] = {x, y, d};
        for (int row = 0; row < 3; ++row) {
            m.m[row][0] = rows[row].x;
            m.m[row][1] = rows[row].y;
            m.m[row][2] = rows[row].z;
        }
        heading = Quaternion(m);
        heading.Normalize();
    }
    target->body.SetPosition(from);
    target->body.SetOrientation(heading);
    // Render draws a pose between two physics steps; without this, a ship moved here could be
    // drawn on its way from its old place.
    target->body.ResetDrawnPose();
    position = from;
    position.changed = 1;
    orientation = heading;
    orientation.changed = 1;
}

// Ownership stays with Made; the ship only becomes available to Create. Call it once per life,
// since a ship listed twice would be handed out twice.
void Ship::ReturnToPool()
{
    type->pool.push_back(this);
}

void Ship::OnAdded(WorldBase*)
{
    if (engineSound != nullptr) {
        // Silent at first, because the sound gets its position and full volume only in Update.
        engineSound->SetVolume(0.0f);
        engineSound->Play(true);
    }
}

void Ship::OnRemoving(WorldBase*)
{
    // Stopped but kept, as a pooled ship needs its sounds again; the destructor releases them.
    for (Sound* sound : {engineSound, sinkingSound})
        if (sound != nullptr)
            sound->StopAndRewind();
}

// Copies the body's pose into the scene object's own fields, which otherwise would keep the pose
// PlaceOnCourse gave them.
void Ship::PostPhysicsUpdate()
{
    target->body.GetPosition(position);
    position.changed = 1;
    Quaternion q;
    target->body.GetOrientation(q);
    orientation = q;
    orientation.changed = 1;
}

Vector3& Ship::GetPosition(Vector3& out) const
{
    return target->body.GetPosition(out);
}

uint32_t Ship::Update(WorldBase*, Camera*)
{
    // The World reaches a ship twice a frame, as a scene object and from its ship list: it moves
    // once.
    if (const Engine* engine = Engine::Instance(); engine != nullptr && engine->frameNumber != 0) {
        if (engine->frameNumber == lastFrame_)
            return 3;
        lastFrame_ = engine->frameNumber;
    }
    const float dt = FrameTime();
    RigidBody& body = target->body;
    const Vector3 p = BodyPosition(body);

    if (engineSound != nullptr) {
        engineSound->SetVolume(1.0f);
        engineSound->SetPosition(&p);
    }
    if (sinkingSound != nullptr)
        sinkingSound->SetPosition(&p);

    if (sinking) {
        sinkCountdown -= dt;
        explosionTimer += dt;
        // While more than 8 seconds of the countdown remain, a further blast goes off each time
        // the timer passes 3 seconds.
        if (explosionTimer > 3.0f && sinkCountdown > 8.0f) {
            explosionTimer = 0.0f;
            // 190 to 319 units to one side or the other, measured along the ship's own x axis so
            // that the blasts follow the hull as it tilts.
            float x = float(190 + Random::Next() % 130);
            if (Random::Next() % 2 == 0)
                x = -x;
            const Vector3 at = p + Rotate(BodyOrientation(body), Vector3(x, 0.0f, 0.0f));
            if (GroundExplosion* blasts = Globals().groundExplosion.get())
                blasts->Spawn(at.x, at.y, at.z, 20, 10.0f);
            if (SpriteExplosionEmitter* sprites = Globals().spriteExplosionEmitter.get())
                if (Particle* sprite = sprites->Acquire(1))
                    sprite->position = at;
        }
    }

    // A ship sinks at exactly zero health, and the flag keeps the kill from being reported twice.
    if (target->GetHealth(nullptr) <= 0.0f && !sinking)
        Explode();

    gunTimer += dt;
    // A body at rest may have been put to sleep by the physics, and the velocity set below needs
    // it awake.
    body.Enable();

    if (sinking) {
        // The distance counts height as well, so a destination 100 above the water would never
        // come within 50. On arrival the speed is zeroed and the ship stays put.
        body.SetLinearVelocity(Vector3(0.0f, 0.0f, 0.0f));
    } else if (Length(p - destination) >= 50.0f) {
        body.SetLinearVelocity(Rotate(BodyOrientation(body), Vector3(0.0f, 0.0f, speed)));
    } else {
        body.SetLinearVelocity(Vector3(0.0f, 0.0f, 0.0f));
        speed = 0.0f;
    }

    // x and z come from the physics; only the height is replaced.
    Vector3 next;
    GetPosition(next);
    const float water = courseStart.y;
    if (sinkCountdown > 0.0f) {
        // A swell of 20 units with a period of 10 seconds from the spawn: 20 up after 2.5 seconds,
        // 20 down after 7.5.
        next.y = water + 20.0f * std::sin(2.0f * Pi * (units::MissionTime() - spawnTime) / 10.0f);
        // The share shrinks with the countdown: 0.5 at 10 seconds left, half way between upright
        // and tipped, and close to 0 at the end, when the ship lies fully tipped.
        if (sinking)
            tipped.Slerp(heading, upright, sinkCountdown * 0.05f);
    } else {
        // Past zero the hull goes down 75 units a second, so at -4 it is 300 below the water.
        next.y = sinkCountdown < -30.0f ? water - 750.0f : water + 75.0f * sinkCountdown;
    }
    body.SetPosition(next);
    // Overwrites any turn a collision gave the body, so the ship holds its course.
    body.SetOrientation(heading);

    // Comes after the pose is final, so the gun aims from where the ship now is. A sinking ship no
    // longer marks fighters.
    if (!sinking && !mounts.empty())
        UpdateGuns(dt);
    return 3;
}

// Needs at least one mount, which Update checks before calling.
void Ship::UpdateGuns(float dt)
{
    // The gun timer advanced with the frame in Update; only the first mount's gun fires.
    GunMount& mount = mounts.front();
    const Vector3 p = BodyPosition(target->body);
    const std::vector<units::Fighter*> candidates = MarkCandidates(p);
    if (candidates.empty()) {
        mount.aim = Quaternion();
    } else {
        const Vector3 at = BodyPosition(candidates.front()->target->body);
        const Quaternion ship = BodyOrientation(target->body);
        // The gun lies a share of the way from the ship's heading toward its target, taken afresh
        // each frame: the share 10 x dt had in the frames it was tuned in, at every frame length
        // (10 x dt put it further round in long frames, and past the target beyond 0.1 s).
        Quaternion aim;
        // Blended from the ship's orientation, not from the last aim, so the gun does not creep
        // closer over time. If no aim can be built, the previous one stays.
        if (AimRotation(ship, at - p, aim))
            ship.Slerp(mount.aim, aim, std::min(10.0f * TunedBlendFrame, 1.0f));
        if (gunTimer > ShotInterval) {
            // What the frame ran past the interval carries to the next shot, so that the gun
            // fires as often at any frame rate; never more than the frame itself, the time before
            // it having passed with nothing to fire at.
            gunTimer = std::min(gunTimer - ShotInterval, dt);
            const Vector3 v = candidates.front()->target->body.GetLinearVelocity();
            // Aims where the target will be after a flight at 7500 units a second: at 3750 away
            // and 200 a second, 100 ahead. Unlike the turret, there is no random factor on the
            // lead and no lower limit on elevation.
            const Vector3 lead = at + v * (Length(at - p) / 7500.0f);
            Vector3 direction = lead - p;
            if (Length(direction) > 0.0f) {
                direction = direction * (1.0f / Length(direction));
                // The same small spread as the turret's, up to 0.005 on each axis before
                // normalising.
                direction.x += (RandomFloat(0.0f, 1.0f) - 0.5f) * 0.01f;
                direction.y += (RandomFloat(0.0f, 1.0f) - 0.5f) * 0.01f;
                direction.z += (RandomFloat(0.0f, 1.0f) - 0.5f) * 0.01f;
                direction = direction * (1.0f / Length(direction));
                mount.gun->FireShotAlong(p, direction, 1);
            }
        }
    }
    // Reached with or without a target, so the gun keeps moving with the ship.
    mount.gun->Aim(p, mount.aim);
}

// Starts the sinking. Both callers test the sinking flag first, so it runs once per life; the
// effects are each optional and sit 300 above the body's position.
void Ship::Explode()
{
    const Vector3 at = BodyPosition(target->body) + Vector3(0.0f, 300.0f, 0.0f);
    Mission::ReportKill(side, name, KillKind);
    GameGlobals& g = Globals();
    if (g.smokeTrail)
        g.smokeTrail->AddSource(at.x, at.y, at.z, 10.0f);
    if (g.groundExplosion)
        g.groundExplosion->Spawn(at.x, at.y, at.z, 30, 10.0f);
    if (g.debris)
        g.debris->Spawn(3, &at, 30, 10.0f);
    // This ship stops looking for fighters now. A defence that still has one in reach marks it
    // again at its next search.
    ClearLockMarks();

    sinking = true;
    // Update blends between these two poses: the present one, and the same one after a quarter
    // turn about x in a random direction.
    upright = BodyOrientation(target->body);
    tipped = upright;
    tipped.PreRotateAxis(Vector3(1.0f, 0.0f, 0.0f), Random::Next() % 2 == 0 ? -Pi / 2.0f : Pi / 2.0f);

    if (engineSound != nullptr)
        engineSound->StopAndRewind();
    if (sinkingSound != nullptr)
        sinkingSound->Play(false);
}

bool Ship::OnContact(CollisionObject* other)
{
    // Scenery without a body, or a body without a target, takes no damage.
    RigidBody* otherBody = other != nullptr ? other->GetRigidBody() : nullptr;
    Target* hit = otherBody != nullptr ? Target::FromBody(otherBody) : nullptr;
    // Whatever carries a target pays for the ramming, whatever flag its constructor was given.
    if (hit != nullptr)
        hit->SetHealth(hit->GetHealth(other) - RamDamage, other, false);
    // Checked here too, so a ship already out of health goes down at the contact without waiting
    // for its next Update.
    if (target->GetHealth(nullptr) <= 0.0f && !sinking)
        Explode();
    return true;
}

int Ship::QueryVisibility(WorldBase*, Camera* camera)
{
    return SphereVisible(camera, sphereCentre + BodyPosition(target->body), sphereRadius) ? 1 : 0;
}

void Ship::Render(WorldBase*, Camera*)
{
    // Thirty seconds after the countdown reaches zero the wreck is no longer drawn.
    if (sinking && sinkCountdown <= -30.0f)
        return;
    Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    if (facility == nullptr || facility->transformStack == nullptr || mesh == nullptr)
        return;
    // The meshes have the bow along -z; the course runs along +z.
    Matrix turn;
    turn.SetRotationY(Pi);
    Matrix rotation;
    // Drawn between the last two physics steps.
    target->body.GetDrawnOrientation().ToMatrix(rotation);
    Matrix world;
    // The half turn comes first, in the mesh's own space, and then the body's orientation, so the
    // bow stays on the course even when the hull is tilted.
    turn.Multiply(world, rotation);
    const Vector3 p = target->body.GetDrawnPosition();
    // The translation is the matrix's fourth row, written after the product so that the rotation
    // does not affect it.
    world.m[3][0] = p.x;
    world.m[3][1] = p.y;
    world.m[3][2] = p.z;
    TransformStack* stack = facility->transformStack;
    stack->Push();
    stack->PreMultiply(world);
    mesh->Render();
    stack->Pop();
}

} // namespace zk::defences
