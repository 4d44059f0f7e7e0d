/*
 * Runs a fixed ground gun from construction to destruction. The constructor builds the body and
 * the gun but only remembers the position; Place puts the body there and adds it to the physics
 * world. Each Update then picks a target, turns the body, fires when the timer allows, checks for
 * destruction and pins the body back to its place. The fire timer is shared with Render, which
 * chooses the mesh by it, and the destroyed flag stops both firing and drawing until Reset.
 */
#include "game/defences/GunTurret.h"

#include "game/defences/DefenceSupport.h"
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/weapons/MachineGun.h"

#include "engine/audio/Sound.h"
#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Matrix.h"
#include "engine/physics/BoundingBox.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"

#include <algorithm>

namespace zk::defences {

GunTurret::GunTurret(const SharedString& turretName, float x, float y, float z)
{
    if (MeshFactory* meshes = MeshFactory::Instance()) {
        baseMesh = meshes->Get(SharedString("Models\\GunTurret.ZKM"), true);
        firingMesh = meshes->Get(SharedString("Models\\GunTurret2.ZKM"), true);
    }
    // Measured from the base mesh alone; without it the box, and with it the bounding radius, is
    // zero.
    const BoundingBox box = MeshBox(baseMesh);
    firingSound = MakeSound("whamwham.WAV", true, 10000.0f, 50000.0f);
    pendingPosition = Vector3(x, y, z);
    name = turretName;

    target = MakeGroundTarget(box, FullHealth, &contacts_);
    boundCentre = box.centre;
    // Five times the half diagonal: half extents (3, 4, 0) give 5, and so a radius of 25.
    boundRadius = 5.0f * Length(box.halfExtents);
    flags = SceneFlags::Updated | SceneFlags::Drawable | SceneFlags::Physical | SceneFlags::Listed |
            SceneFlags::FixedInRoot;
    placed = false;

    // The gun is tied to the body's collision object, so the target has to be made first.
    gun = std::make_unique<weapons::MachineGun>(target->body.collisionObject, Vector3(0.0f, 0.0f, 0.0f));
    gun->damage = GunDamage;
    target->body.SetOrientation(Quaternion());
    fireTimer = 0.0f;
    gun->SetActive(true);
}

GunTurret::~GunTurret()
{
    // Only the sound is released by hand: the gun and the target are owned by smart pointers, and
    // the meshes were handed out by the factory.
    DropSound(firingSound);
}

void GunTurret::Place()
{
    position = pendingPosition;
    position.changed = 1;
    // Positioned before it is added, so that the body enters the world where it belongs.
    target->body.SetPosition(pendingPosition);
    target->body.AddToWorld();
}

void GunTurret::Reset()
{
    // Flag and health go together: with health still below zero, the next Update would blow the
    // turret up again.
    destroyed = false;
    target->SetHealth(FullHealth, nullptr, false);
}

uint32_t GunTurret::Update(WorldBase*, Camera*)
{
    if (units::IsNetworkGame())
        return 3;
    const float dt = FrameTime();
    RigidBody& body = target->body;
    // Runs without a target too, so after a long idle spell the first fighter in range is fired at
    // in the same frame.
    fireTimer += dt;

    const Vector3 p = BodyPosition(body);
    const std::vector<units::Fighter*> candidates = MarkCandidates(p);
    if (!candidates.empty()) {
        const RigidBody& aimed = candidates.front()->target->body;
        targetPosition = BodyPosition(aimed);
        const Vector3 v = aimed.GetLinearVelocity();
        Quaternion aim;
        if (AimRotation(BodyOrientation(body), targetPosition - p, aim))
            body.SetOrientation(aim);
        if (fireTimer > ShotInterval) {
            // What the frame ran past the interval carries to the next shot, so that the turret
            // fires as often at any frame rate; never more than the frame itself, the time before
            // it having passed with nothing to fire at.
            fireTimer = std::min(fireTimer - ShotInterval, dt);
            const float d = Length(targetPosition - p);
            // Distance over 7500 serves as the flight time in seconds, scaled at random by 0.5 to
            // 1.5. At 3750 away and 200 a second, the aim point lies 50 to 150 ahead instead of an
            // exact 100.
            const Vector3 lead = targetPosition + v * (d / 7500.0f) * (RandomFloat(0.0f, 1.0f) + 0.5f);
            Vector3 direction = lead - p;
            if (Length(direction) > 0.0f) {
                direction = direction * (1.0f / Length(direction));
                // Up to 0.005 either way on each axis of a unit vector, roughly a quarter of a
                // degree; the result is normalised again below.
                direction.x += (RandomFloat(0.0f, 1.0f) - 0.5f) * 0.01f;
                direction.y += (RandomFloat(0.0f, 1.0f) - 0.5f) * 0.01f;
                direction.z += (RandomFloat(0.0f, 1.0f) - 0.5f) * 0.01f;
                direction = direction * (1.0f / Length(direction));
                // A fighter level with or below the gun is not shot at; the timer restarts all the same.
                if (direction.y > 0.0f && !destroyed) {
                    gun->FireShotAlong(p + Vector3(0.0f, 100.0f, 0.0f), direction, 1);
                    if (firingSound != nullptr) {
                        firingSound->SetPosition(&pendingPosition);
                        firingSound->Play(false);
                    }
                }
            }
        }
    }

    // Strictly below zero: a turret at exactly 0 still stands.
    if (target->GetHealth(nullptr) < 0.0f && !destroyed) {
        destroyed = true;
        BlowUpGroundDefence(p);
    }

    position = pendingPosition;
    position.changed = 1;
    // The position is pinned every frame while the orientation set above stays; the gun is aimed
    // afterwards and so gets the final pose.
    body.SetPosition(pendingPosition);
    gun->Aim(BodyPosition(body), BodyOrientation(body));
    return 3;
}

int GunTurret::QueryVisibility(WorldBase*, Camera* camera)
{
    return SphereVisible(camera, boundCentre + BodyPosition(target->body), boundRadius) ? 2 : 0;
}

void GunTurret::Render(WorldBase*, Camera*)
{
    if (destroyed)
        return;
    gun->Render(BodyPosition(target->body), Matrix());
    Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    // The timer drops to at most one frame's time at each shot interval, so the firing mesh shows
    // for about the first tenth of a second after it.
    Mesh* mesh = fireTimer < FiringPose ? firingMesh : baseMesh;
    if (facility == nullptr || facility->transformStack == nullptr || mesh == nullptr)
        return;
    // The drawn turret never turns.
    Matrix world;
    world.SetTranslation(position.x, position.y, position.z);
    TransformStack* stack = facility->transformStack;
    // Every early return comes before this Push, so the stack stays balanced.
    stack->Push();
    stack->PreMultiply(world);
    mesh->Render();
    stack->Pop();
}

} // namespace zk::defences
