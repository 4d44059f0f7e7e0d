/*
 * Turns a gun's shots into hits by arming a flag and letting a ray contact in the physics step
 * spend it. Aim moves the ray and the clocks on, FireShot or FireShotAlong restarts shotTimer and
 * sets shotPending, and OnContact acts while InHitWindow holds, clearing the flag once a target,
 * projectile or destructible object is struck. Kills are reported over the network when a net
 * client is installed, otherwise added to the player's count. Render draws the flash and ends the
 * firing state, so it belongs after the frame's shots.
 */
#include "game/weapons/MachineGun.h"

#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameAppServices.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/GameServices.h"
#include "game/world/GroundHitEmitter.h"
#include "game/world/Particle.h"
#include "game/world/ParticleEmitter.h"
#include "game/world/Target.h"
#include "game/world/WeaponManagers.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/Random.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"
#include "engine/services/EngineServices.h"

#include <cstdio>
#include <vector>

namespace zk::weapons {

namespace {

// Every gun draws the same muzzle flash: loaded once through the mesh factory's cache while any
// gun lives, and given back to the factory with the last gun.
struct SharedMuzzle {
    Mesh* mesh = nullptr;
    MeshFactory* factory = nullptr;
    int users = 0;
};

SharedMuzzle& Muzzles()
{
    static SharedMuzzle shared;
    return shared;
}

Mesh* TakeMuzzle()
{
    SharedMuzzle& s = Muzzles();
    // The count rises even when the load yields null, so every take needs its give-back; later
    // guns then share that null until the count is back at zero.
    if (s.users++ == 0) {
        s.factory = MeshFactory::Instance();
        s.mesh = s.factory != nullptr ? s.factory->Load(SharedString("Models\\gunmouth.ZKM"), nullptr, true) : nullptr;
    }
    return s.mesh;
}

void GiveBackMuzzle()
{
    SharedMuzzle& s = Muzzles();
    if (--s.users > 0)
        return;
    // A factory swapped out since (tests do) may be gone: only the one that gave it takes it back.
    if (s.mesh != nullptr && s.factory != nullptr && MeshFactory::instance == s.factory)
        s.factory->ReleaseResource(s.mesh);
    // Clearing the record makes the next first gun ask the current factory again.
    s = SharedMuzzle{};
}

float FrameTime()
{
    const Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->frameTime : 0.0f;
}

bool InNetworkGame()
{
    return InstalledNetClient() != nullptr;
}

float EffectsVolume()
{
    if (GameAppServices* app = InstalledGameServices().app)
        if (SoundGroup* group = app->GetEffectsGroup())
            return group->GetVolume();
    return EffectsGroup().GetVolume();
}

Vector3 Forward(const Quaternion& orientation)
{
    Matrix m;
    orientation.ToMatrix(m);
    // The matrix's third row is the turned z axis, negated because the nose points along -z: no
    // rotation gives (0, 0, -1).
    return Vector3(-m.m[2][0], -m.m[2][1], -m.m[2][2]);
}

} // namespace

void MachineGun::RayDeleter::operator()(CollisionRay* ray) const
{
    // Out of the world before it goes, so no step lists a dead geom.
    ray->RemoveFromWorld();
    delete ray;
}

MachineGun::MachineGun(CollisionObject* ownerObject, const Vector3& mountPoint)
    : owner(ownerObject), mount(mountPoint), ray_(new CollisionRay(RayLength))
{
    mask = MaskIgnoreCollision | MaskOnContact;
    ray_->SetFlag(CollisionFlags::Ghost, true);
    ray_->SetFlag(CollisionFlags::AlwaysCollide, true);
    ray_->userValue = RayCategory;
    ray_->AddListener(this);
    if (owner != nullptr)
        ray_->filter.push_back(owner);
    muzzle_ = TakeMuzzle();
}

MachineGun::~MachineGun()
{
    // The ray has this gun as its listener, so it goes while the gun is still whole.
    ray_.reset();
    GiveBackMuzzle();
}

void MachineGun::SetActive(bool on)
{
    if (on)
        ray_->AddToWorld();
    else
        ray_->RemoveFromWorld();
    active = on;
}

void MachineGun::Aim(const Vector3& position, const Quaternion& orientation)
{
    const float dt = FrameTime();
    soundTimer += dt;
    shotTimer += dt;
    // Kept for InHitWindow: a shot fired just before a 0.25 s Aim has shotTimer at 0.25, past
    // HitWindow, yet still counts because it equals this value.
    aimFrameTime = dt;
    ray_->Set(position, Forward(orientation));
}

void MachineGun::FireShot(const Vector3& position, const Quaternion& orientation, const Vector3&, int32_t)
{
    // Set ahead of the interval test, so the flash also shows on calls that are too early for a
    // tracer.
    firing = true;
    if (shotTimer <= ShotInterval)
        return;
    // Restarting from zero drops any excess time: with frames of 0.04 s the timer passes 0.1 at
    // 0.12, so a tracer leaves every third frame.
    shotTimer = 0.0f;
    if (zk::TracerManager* tracers = Globals().tracerManager.get())
        tracers->Add(position, mount, orientation);
    shotPending = true;
}

// The direction steers the tracer alone; the hit ray keeps the line of the last Aim, so that must
// match. Zeroing the mount also moves the flash that Render draws to the owner's origin.
void MachineGun::FireShotAlong(const Vector3& position, const Vector3& direction, int32_t)
{
    mount = Vector3(0.0f, 0.0f, 0.0f);
    firing = true;
    if (shotTimer <= AlongShotInterval)
        return;
    shotTimer = 0.0f;
    if (zk::TracerManager* tracers = Globals().tracerManager.get())
        tracers->AddAlong(position, direction, mount);
    shotPending = true;
}

void MachineGun::Render(const Vector3& position, const Matrix& rotation)
{
    if (!firing)
        return;
    Vector3 p;
    // The offset is turned first and moved afterwards: unrotated, a mount at (10, 0, 0) on an
    // owner at (100, 0, 0) puts the flash at (110, 0, 50).
    rotation.TransformCoord(p, mount + Vector3(0.0f, 0.0f, 50.0f));
    p = p + position;
    Matrix world = rotation;
    world.m[3][0] = p.x;
    world.m[3][1] = p.y;
    world.m[3][2] = p.z;
    Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    TransformStack* stack = facility != nullptr ? facility->transformStack : nullptr;
    if (stack != nullptr && muzzle_ != nullptr) {
        stack->Push();
        stack->PreMultiply(world);
        muzzle_->Render();
        stack->Pop();
    }
    // Cleared even if nothing could be drawn, so a flash never carries over into a later frame.
    firing = false;
}

bool MachineGun::IgnoreCollision(CollisionObject*, CollisionObject*)
{
    // The window test matters for frames longer than IdleAfter: after a 0.6 s frame the timer
    // looks idle while the shot may still hit.
    return shotTimer >= IdleAfter && !InHitWindow();
}

void MachineGun::GroundHit(const Vector3& at) const
{
    if (GroundHitEmitter* sparks = Globals().groundHitEmitter.get())
        if (Particle* p = sparks->Acquire(1))
            p->position = at;
}

void MachineGun::Ricochet(const Vector3& at) const
{
    AudioFacility* audio = Audio();
    if (audio == nullptr)
        return;
    char name[40];
    std::snprintf(name, sizeof(name), "bullethit_reflected%i.wav", Random::Next() % 10);
    const Vector3 place = at + Vector3(0.0f, 5.0f, 0.0f);
    audio->PlaySound3D(SharedString(name), &place, SoundNear, SoundFar, EffectsVolume());
}

// The result tells OnContact whether to go on to sparks and sound and use up the shot.
bool MachineGun::Damage(Target* target, CollisionObject* other)
{
    FighterManager* fighters = Globals().fighterManager.get();
    if (InNetworkGame()) {
        if (owner == nullptr)
            return true;
        const float before = target->GetHealth(other);
        target->SetHealth(before - damage, other, false);
        // Testing health on both sides of the change reports a kill once, on the hit that crosses
        // zero; further hits on a wreck do not count.
        if (before > 0.0f && target->GetHealth(other) <= 0.0f) {
            Fighter* shooter = fighters != nullptr ? fighters->FindFighter(Target::FromObject(owner)) : nullptr;
            Fighter* victim = fighters != nullptr ? fighters->FindFighter(target) : nullptr;
            if (shooter == nullptr || victim == nullptr)
                return false;
            victim->SendKillBy(shooter->GetNetId(), victim->GetNetId());
        }
        return true;
    }
    const float before = target->GetHealth(other);
    target->SetHealth(before - damage, other, false);
    if (before > 0.0f && target->GetHealth(other) <= 0.0f && fighters != nullptr &&
        fighters->FindFighter(target) != nullptr) {
        Fighter* player = fighters->GetPlayerFighter();
        const Fighter* shooter = fighters->FindFighter(Target::FromObject(owner));
        GameAppServices* app = InstalledGameServices().app;
        // The null test on player is needed because an unknown shooter is null too, and the two
        // would compare equal.
        if (player != nullptr && player == shooter && app != nullptr)
            app->CountPlayerKill();
    }
    return true;
}

bool MachineGun::OnContact(CollisionObject*, CollisionObject* other, Vector3* position, Vector3* normal,
                           float* depth)
{
    if (other == nullptr || !InHitWindow())
        return false;
    // The caller must pass a valid position, and a valid normal for hits that reach the final
    // sparks.
    Vector3 at = *position;

    // A destructible map object wears down through its own listeners.
    if (other->ownerBody != nullptr) {
        // Looping over a copy keeps the iteration valid if a listener changes the object's list
        // during its call.
        const std::vector<CollisionListener*> listeners = other->listeners;
        for (CollisionListener* l : listeners)
            l->OnTouch(other, nullptr);
        GroundHit(at + Vector3(0.0f, 5.0f, 0.0f));
        shotPending = false;
        if (soundTimer > RicochetInterval)
            Ricochet(at);
        return false;
    }

    const RigidBody* body = other->GetRigidBody();
    Target* target = Target::FromBody(body);
    // A rocket or bomb in flight stands where a target would, but never as a live one.
    const bool projectile = (body != nullptr && body->owner.kind == OwnerKind::Projectile) ||
                            other->owner.kind == OwnerKind::Projectile;

    if ((other->userValue & GroundTargetCategory) != 0) {
        const std::vector<CollisionListener*> listeners = other->listeners;
        for (CollisionListener* l : listeners) {
            // This comes on top of Damage below: with two listeners and the default damage, a
            // ground target loses 2 * 150 + 150 = 450.
            if (target != nullptr)
                target->SetHealth(target->GetHealth(other) - GroundTargetDamage, other, false);
            l->OnContact(other, ray_.get(), position, normal, depth);
        }
        at = *position; // the listeners may move the point
    }

    // Plain ground does not use up the shot: shotPending stays set, so a target met later in the
    // window can still take it.
    if (target == nullptr && !projectile) {
        GroundHit(at + Vector3(0.0f, 5.0f, 0.0f));
        if (soundTimer > RicochetInterval) {
            Ricochet(at);
            soundTimer = 0.0f;
        }
        return false;
    }
    if (other == owner)
        return false;
    // A projectile without a target skips the damage but still stops the shot, with sparks and
    // sound.
    if (target != nullptr && !Damage(target, other))
        return false;

    GroundHit(at + *normal * 5.0f);
    // Spending the shot here closes the hit window, so further contacts of the same ray do nothing
    // until the next tracer.
    shotPending = false;
    if (soundTimer > RicochetInterval) {
        Ricochet(at);
        soundTimer = 0.0f;
    }
    return false;
}

} // namespace zk::weapons
