#pragma once

#include "engine/physics/CollisionListener.h"

#include <memory>
#include <vector>

namespace zk {

class GroundPatch;
class WorldObject;

// Listens to a placed object's map box: touches wear its strength down, and the touch that uses
// it up destroys the object.
class WorldObjectCollider : public CollisionListener {
public:
    WorldObjectCollider(WorldObject* object, bool noPatches);

    bool IgnoreCollision(CollisionObject* self, CollisionObject* other) override;
    // The machine guns call it with no other object: a bullet does less than a physical touch.
    void OnTouch(CollisionObject* self, CollisionObject* other) override;

    // Stores the patch at that index of the ruin list, growing it as needed; not owned.
    void SetPatch(GroundPatch* patch, int32_t index);

    static constexpr float TouchDamage = 800.0f;
    static constexpr float BulletDamage = 50.0f;

    WorldObject* object = nullptr;
    std::vector<GroundPatch*> patchList;
    bool noPatches = false;
};

} // namespace zk
