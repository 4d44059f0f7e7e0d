#pragma once

#include "game/world/GameEntity.h"

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <vector>

namespace zk {

class MachineGun;
class RigidBody;

// A ship of the running mission: a target, gun mounts each holding a machine gun, and its side.
// Its Update (World, Camera) is the scene-object update.
class Ship : public GameEntity {
public:
    // A pooled ship of that type with its health reset, or a new one, from the creator the game
    // installed (null when none is installed).
    static Ship* Create(const SharedString& typeName, const SharedString& name, int32_t side);

    virtual int32_t GetSide() const = 0;
    virtual int GetGunMountCount() const = 0;
    virtual MachineGun* GetGunMountGun(int index) = 0;
    // The rigid body of its target.
    virtual RigidBody* GetTargetBody() = 0;
    // The body at from, facing to; the course is kept.
    virtual void PlaceOnCourse(Vector3 from, Vector3 to) = 0;
    // The cruising speed.
    virtual void SetSpeed(float speed) = 0;
    // Clears the engaged flag when a measured distance reaches 5000 units.
    virtual void CheckEngageRange(std::vector<Ship*>& ships) = 0;
    // Back on its type's free list.
    virtual void ReturnToPool() = 0;
};

} // namespace zk
