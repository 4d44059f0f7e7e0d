#pragma once

#include "engine/base/SceneObject.h"
#include "engine/core/Quaternion.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {

class CollisionBox;
class CollisionObject;
class Debris;
class GroundExplosion;
class ParticleEmitter;
class SmokeTrail;
class WorldObjectCollider;
class WorldObjectTarget;
struct ObjectModel;

// The effect managers a destroyed map object starts; whoever owns them sets them (null: none).
struct WorldObjectEffects {
    SmokeTrail* smokeTrail = nullptr;
    GroundExplosion* groundExplosion = nullptr;
    Debris* debris = nullptr;
    ParticleEmitter* spriteExplosion = nullptr;
};

// A placed map object: one shared model at its own pose. It does not draw itself; when asked
// whether it is visible it files itself with the mesh batch and answers no.
class WorldObject : public SceneObject {
public:
    enum : uint8_t {
        OutOfRange = 0x01,
        InsideView = 0x02,
    };

    WorldObject();

    // Back to the spawn state: standing, solid, full strength.
    void Reset();
    int QueryVisibility(WorldBase* world, Camera* camera) override;

    bool IsTree() const;
    // The placed object a map box belongs to, through its owner tag; null for anything else.
    static WorldObject* FromBox(const CollisionObject* box);
    // Tags the box with this object, so the shared target reaches its hit points.
    void AttachBox(CollisionBox* newBox);

    // Shared by every placed object; the mission start sets it.
    static float sharedVisibilityMargin;
    static WorldObjectEffects effects;

    ObjectModel* model = nullptr;
    Vector3 worldCentre;
    float worldRadius = 0.0f;
    float* visibilityMargin = &sharedVisibilityMargin;
    float strength = 0.0f;
    CollisionBox* box = nullptr;
    WorldObjectTarget* target = nullptr;
    WorldObjectCollider* collider = nullptr;
    uint8_t visibilityFlags = 0;
    Vector3 spawnPosition;
    Quaternion spawnOrientation;
    std::vector<int32_t> patches;
    int32_t fileValue = 0;
    int32_t alive = 0;
    bool destroyed = false;
    SharedString name;
    // What weapons read and change through the shared target. Kept beside the box rather than
    // in its user value, whose bits other code reads as categories.
    float hitPoints = 0.0f;
};

} // namespace zk
