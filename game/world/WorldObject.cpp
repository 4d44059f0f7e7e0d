/*
 * Keeps a placed object's pose, bounds and standing state, and decides per camera whether it goes
 * to the mesh batch. Reset derives the world sphere from the model and the spawn pose, so both
 * must be set before it runs. QueryVisibility then tests that sphere, first by distance and then
 * against the view's planes.
 */
#include "game/world/WorldObject.h"

#include "engine/physics/CollisionShapes.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/render/Camera.h"
#include "game/world/MeshBatch.h"
#include "game/world/ObjectModel.h"

namespace zk {

float WorldObject::sharedVisibilityMargin = 0.0f;
WorldObjectEffects WorldObject::effects;

namespace {
constexpr int32_t DestroyedBit = 0x80;
constexpr float BuildingStrength = 800.0f;
constexpr float TreeStrength = 180.0f;
} // namespace

WorldObject::WorldObject() = default;

bool WorldObject::IsTree() const
{
    // This name prefix picks the starting strength here and the destruction effects in
    // WorldObjectCollider::OnTouch.
    return name.StartsWith("TREE");
}

WorldObject* WorldObject::FromBox(const CollisionObject* mapBox)
{
    return mapBox != nullptr ? mapBox->owner.As<WorldObject>(OwnerKind::Other) : nullptr;
}

void WorldObject::AttachBox(CollisionBox* newBox)
{
    box = newBox;
    if (box != nullptr) {
        box->owner = OwnerTag{OwnerKind::Other, this};
    }
}

void WorldObject::Reset()
{
    position = spawnPosition;
    position.changed = 1;
    orientation = spawnOrientation;
    orientation.changed = 1;
    boundCentre = model != nullptr ? model->sphereCentre : Vector3();
    // Without a model the sphere shrinks to a point at the object's position; a model radius of 10
    // gives 50.
    boundRadius = model != nullptr ? 5.0f * model->sphereRadius : 0.0f;
    worldCentre = Vector3(boundCentre.x + position.x, boundCentre.y + position.y, boundCentre.z + position.z);
    worldRadius = boundRadius;
    if (box != nullptr) {
        // Takes back what OnTouch did to the box on destruction, leaving the other bits of
        // userValue as they are.
        box->userValue &= ~DestroyedBit;
        box->SetFlag(CollisionFlags::Ghost, false);
    }
    if (block != nullptr) {
        block->UpdateObject(this);
    }
    strength = IsTree() ? TreeStrength : BuildingStrength;
    alive = 1;
    destroyed = false;
}

int WorldObject::QueryVisibility(WorldBase*, Camera* camera)
{
    if (alive == 0 || camera == nullptr) {
        return 0;
    }
    const float dx = worldCentre.x - camera->position.x;
    const float dy = worldCentre.y - camera->position.y;
    const float dz = worldCentre.z - camera->position.z;
    const float distanceSq = dx * dx + dy * dy + dz * dz;
    // Comparing squares saves a root: margin 1000 and radius 50 reach 1050, so the limit is
    // 1102500.
    const float reach = *visibilityMargin + worldRadius;
    const bool outOfRange = distanceSq > reach * reach;
    visibilityFlags = static_cast<uint8_t>((visibilityFlags & ~OutOfRange) | (outOfRange ? OutOfRange : 0));
    if (outOfRange) {
        return 0;
    }

    bool inside = true;
    for (const Plane& plane : camera->frustum) {
        // The sphere is out once it lies wholly behind one plane: with radius 50, a signed
        // distance of -50 fails and -49 passes.
        if (plane.normal.Dot(worldCentre) - plane.d <= -worldRadius) {
            inside = false;
        }
    }
    for (const Plane* plane : camera->clipPlanes) {
        if (plane != nullptr && plane->normal.Dot(worldCentre) - plane->d <= -worldRadius) {
            inside = false;
        }
    }
    visibilityFlags = static_cast<uint8_t>((visibilityFlags & ~InsideView) | (inside ? InsideView : 0));
    if (!inside || model == nullptr) {
        return 0;
    }

    if ((model->modelFlags & ObjectModel::Transparent) != 0) {
        MeshBatch::FileTransparent(this, distanceSq);
    } else {
        MeshBatch::FileOpaque(this);
    }
    return 0;
}

} // namespace zk
