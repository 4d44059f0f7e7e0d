#include "game/defences/SamSite.h"

#include "game/defences/DefenceSupport.h"
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/weapons/SamRocketManager.h"
#include "game/world/FrameBlend.h"

#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/Matrix.h"
#include "engine/physics/BoundingBox.h"
#include "engine/render/Mesh.h"
#include "engine/render/TransformStack.h"

#include <algorithm>
#include <cmath>

namespace zk::defences {

SamSite::SamSite(const SharedString& siteName, float x, float y, float z)
{
    if (MeshFactory* meshes = MeshFactory::Instance())
        mesh = meshes->Get(SharedString("Models\\SamSite.ZKM"), true);
    const BoundingBox box = MeshBox(mesh);
    pendingPosition = Vector3(x, y, z);
    name = siteName;

    target = MakeGroundTarget(box, BuiltHealth, &contacts_);
    boundCentre = box.centre;
    boundRadius = 5.0f * Length(box.halfExtents);
    flags = SceneFlags::Updated | SceneFlags::Drawable | SceneFlags::Physical | SceneFlags::Listed;
    placed = false;

    // The enemy's launcher: its rockets hunt the player's side.
    launcher = std::make_unique<weapons::SamRocketLauncher>(target->body.collisionObject, 1,
                                                            std::vector<Vector3>{Vector3(0.0f, 0.0f, 0.0f)});
    target->body.SetOrientation(Quaternion());
}

SamSite::~SamSite() = default;

void SamSite::Place()
{
    position = pendingPosition;
    position.changed = 1;
    target->body.SetPosition(pendingPosition);
    target->body.AddToWorld();
}

void SamSite::Reset()
{
    destroyed = false;
    target->SetHealth(ResetHealth, nullptr, false);
}

Quaternion SamSite::TurnToward(const Quaternion& from, const Vector3& toTarget, float dt)
{
    // By game time, so that the site turns as fast at any frame rate. The aim keeps the site's
    // own up, so it moves as the site turns: a long frame is turned in the short pieces it could
    // be cut into, each toward the aim from where the last left the site.
    constexpr float Piece = 1.0f / 240.0f;
    const int pieces = std::clamp(int(std::ceil(dt / Piece)), 1, 1000);
    const float share = BlendOver(TurnRate, dt / float(pieces));
    Quaternion turned = from;
    for (int i = 0; i < pieces; ++i) {
        Quaternion aim;
        if (!AimRotation(turned, toTarget, aim))
            break;
        Quaternion next;
        turned.Slerp(next, aim, share);
        turned = next;
    }
    return turned;
}

uint32_t SamSite::Update(WorldBase*, Camera*)
{
    if (units::IsNetworkGame())
        return 3;
    const float dt = FrameTime();
    RigidBody& body = target->body;
    const Vector3 p = BodyPosition(body);
    markedOn = nullptr;

    const std::vector<units::Fighter*> candidates = MarkCandidates(p);
    if (!candidates.empty()) {
        Target* aimed = candidates.front()->target.get();
        targetPosition = BodyPosition(aimed->body);
        const Vector3 toTarget = targetPosition - p;
        Quaternion aim;
        if (AimRotation(BodyOrientation(body), toTarget, aim)) {
            const Quaternion turned = TurnToward(BodyOrientation(body), toTarget, dt);
            body.SetOrientation(turned);
            const float up = toTarget.y / Length(toTarget);
            if (up > LaunchElevation && !destroyed)
                HoldLock(*candidates.front(), p, turned, dt);
            else
                lockedOn = nullptr;
        } else {
            lockedOn = nullptr;
        }
    } else {
        lockedOn = nullptr;
    }

    if (target->GetHealth(nullptr) < 0.0f && !destroyed) {
        destroyed = true;
        BlowUpGroundDefence(p);
    }

    position = pendingPosition;
    position.changed = 1;
    body.SetPosition(pendingPosition);
    launcher->AdvanceReload(dt);
    return 3;
}

void SamSite::HoldLock(units::Fighter& fighter, const Vector3& from, const Quaternion& along, float dt)
{
    // A rocket at close range strikes within a third of a second of its launch: the lock is
    // shown for LockSeconds before it, time to see the warning and drop a flare. The lock builds
    // in the last LockSeconds of the reload, so that a fighter held in reach is launched at as
    // often as the reload allows.
    if (lockedOn != fighter.target.get()) {
        lockedOn = fighter.target.get();
        lockTime = 0.0f;
    }
    if (launcher->reloadTimer + LockSeconds <= launcher->reloadInterval)
        return;
    fighter.SetMissileLocked();
    markedOn = fighter.target.get();
    // The frame the lock starts in counts from its end: the launch is LockSeconds after the first
    // frame that shows it.
    if (lockTime >= LockSeconds &&
        launcher->Fire(lockedOn, Vector3(0.0f, 0.0f, 0.0f), from, along, RocketLife, RocketKind))
        lockTime = 0.0f;
    else
        lockTime += dt;
}

int SamSite::QueryVisibility(WorldBase*, Camera* camera)
{
    return SphereVisible(camera, boundCentre + BodyPosition(target->body), boundRadius) ? 2 : 0;
}

void SamSite::Render(WorldBase*, Camera*)
{
    Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    if (destroyed || facility == nullptr || facility->transformStack == nullptr || mesh == nullptr)
        return;
    Matrix world;
    world.SetTranslation(position.x, position.y, position.z);
    TransformStack* stack = facility->transformStack;
    stack->Push();
    stack->PreMultiply(world);
    mesh->Render();
    stack->Pop();
}

} // namespace zk::defences
