/*
 * Gives a defence what it needs each frame: the frame's length, the side-0 fighters in reach, a
 * rotation that faces one of them and a culling test. A defence asks for its candidates first,
 * which also marks them as radar-locked, and then aims at the front one. Other helpers build the
 * body of a ground defence, blow it up and manage sounds. The engine, the fighter manager and the
 * audio device are looked up on each call, and their absence gives a zero time, an empty list or a
 * null sound.
 */
#include "game/defences/DefenceSupport.h"

#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"
#include "game/world/GroundExplosion.h"
#include "game/world/Particle.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/Target.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/core/Matrix.h"
#include "engine/physics/BoundingBox.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/services/EngineServices.h"

#include <cmath>
#include <span>

namespace zk::defences {

// Zero without an engine, so timers that add it stand still.
float FrameTime()
{
    const Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->frameTime : 0.0f;
}

// The manager's own list is returned by reference and changes when the manager changes it. A
// missing manager or a side other than 0 or 1 gives a shared empty list, so callers can loop
// without a check.
const std::vector<units::Fighter*>& SideFighters(int side)
{
    static const std::vector<units::Fighter*> none;
    auto* manager = dynamic_cast<units::FighterManager*>(Globals().fighterManager.get());
    if (manager == nullptr || side < 0 || side > 1)
        return none;
    return manager->sides.side[static_cast<size_t>(side)];
}

float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }

std::vector<units::Fighter*> MarkCandidates(const Vector3& from)
{
    std::vector<units::Fighter*> candidates;
    for (units::Fighter* fighter : SideFighters(0)) {
        if (fighter == nullptr || fighter->target == nullptr)
            continue;
        // Strict on both counts: a fighter at exactly EngageRange, or with exactly zero health, is
        // left out.
        if (Length(BodyPosition(fighter->target->body) - from) < EngageRange && fighter->target->GetHealth(nullptr) > 0.0f)
            candidates.push_back(fighter);
    }
    // Marking runs over the collected copy, so nothing SetRadarLocked does can disturb the loop
    // over the manager's list.
    for (units::Fighter* fighter : candidates)
        fighter->SetRadarLocked();
    return candidates;
}

void ClearLockMarks()
{
    for (int side = 0; side < 2; ++side)
        for (units::Fighter* fighter : SideFighters(side))
            if (fighter != nullptr)
                fighter->radarLocked = fighter->missileLocked = 0;
}

Vector3 BodyPosition(const RigidBody& body)
{
    Vector3 p;
    body.GetPosition(p);
    return p;
}

Quaternion BodyOrientation(const RigidBody& body)
{
    Quaternion q;
    body.GetOrientation(q);
    return q;
}

bool AimRotation(const Quaternion& current, const Vector3& toTarget, Quaternion& out)
{
    const float length = Length(toTarget);
    // Negated so that a NaN length is refused along with zero.
    if (!(length > 0.0f))
        return false;
    const Vector3 u = toTarget * (1.0f / length);
    Matrix m;
    current.ToMatrix(m);
    // Built from its axes (the rows), so it is a true rotation and keeps the elevation that the
    // gun's ray and the launched rockets follow; the up stays as near the current one as it can.
    const Vector3 up(m.m[1][0], m.m[1][1], m.m[1][2]);
    // From the identity, a target at (10, 0, 0) gives back (-1, 0, 0), right (0, 0, 1) and up (0,
    // 1, 0): a quarter turn about the vertical.
    const Vector3 back = u * -1.0f;
    const Vector3 side = Cross(up, back);
    // Up and back are unit vectors, so this length is the sine of the angle between them. Near
    // zero the two are parallel and no right axis can be derived.
    const float sideLength = Length(side);
    if (!(sideLength > 1e-6f))
        return false;
    const Vector3 right = side * (1.0f / sideLength);
    const Vector3 rows[3] = {right, Cross(back, right), back};
    for (int row = 0; row < 3; ++row) {
        m.m[row][0] = rows[row].x;
        m.m[row][1] = rows[row].y;
        m.m[row][2] = rows[row].z;
    }
    Quaternion aim(m);
    aim.Normalize();
    if (!std::isfinite(aim.x) || !std::isfinite(aim.y) || !std::isfinite(aim.z) || !std::isfinite(aim.w) ||
        (aim.x == 0.0f && aim.y == 0.0f && aim.z == 0.0f && aim.w == 0.0f))
        return false;
    out = aim;
    return true;
}

bool SphereVisible(const Camera* camera, const Vector3& centre, float radius)
{
    if (camera == nullptr)
        return false;
    // A plane rejects the sphere only when all of it lies behind: with radius 10, a centre at -12
    // is culled and one at -9 is kept.
    for (const Plane& plane : camera->frustum)
        if (plane.normal.Dot(centre) - plane.d <= -radius)
            return false;
    for (const Plane* plane : camera->clipPlanes)
        if (plane != nullptr && plane->normal.Dot(centre) - plane->d <= -radius)
            return false;
    return true;
}

BoundingBox MeshBox(const Mesh* mesh)
{
    // The order matters: front() may only be called once the frame list is known not to be empty.
    if (mesh == nullptr || mesh->frames.empty() || mesh->frames.front().points.empty())
        return BoundingBox();
    const std::vector<Vector3>& points = mesh->frames.front().points;
    return BoundingBox(std::span<const Vector3>(points), Range{0, int32_t(points.size())});
}

std::unique_ptr<Target> MakeGroundTarget(const BoundingBox& box, float health, CollisionListener* listener)
{
    // Half extents are doubled into full edges: 20 becomes 40.
    auto* shape = new CollisionBox(box.halfExtents * 2.0f);
    auto target = std::make_unique<Target>(shape, SharedString("Wumpel"), health, 1);
    RigidBody& body = target->body;
    body.SetMass(1000.0f);
    body.SetSphereInertia(1000.0f);
    body.SetMassOffset(box.centre);
    body.SetKinematic();
    shape->AddListener(listener);
    body.Disable();
    shape->userValue = 0x50;
    return target;
}

void BlowUpGroundDefence(const Vector3& at)
{
    GameGlobals& g = Globals();
    // The sprite and the blast are independent; either is skipped if its emitter is missing, and
    // the marks are cleared regardless.
    if (g.spriteExplosionEmitter)
        if (Particle* sprite = g.spriteExplosionEmitter->Acquire(1))
            sprite->position = at;
    if (g.groundExplosion)
        g.groundExplosion->Spawn(at.x, at.y, at.z, 15, 8.0f);
    ClearLockMarks();
}

// The caller keeps the pointer and must hand it to DropSound.
Sound* MakeSound(const char* file, bool is3D, float nearDistance, float farDistance)
{
    AudioFacility* audio = Audio();
    if (audio == nullptr)
        return nullptr;
    Sound* sound = audio->CreateSound(SharedString(file), is3D, false, false);
    if (sound == nullptr)
        return nullptr;
    sound->SetDistances(nearDistance, farDistance);
    // Without an app or an effects group the sound is still returned, only ungrouped.
    if (GameAppServices* app = InstalledGameServices().app)
        if (SoundGroup* group = app->GetEffectsGroup())
            group->Add(sound);
    return sound;
}

void DropSound(Sound*& sound)
{
    if (sound != nullptr)
        if (AudioFacility* audio = Audio())
            audio->DestroySound(sound);
    // Cleared through the reference, so a second call does nothing.
    sound = nullptr;
}

} // namespace zk::defences
