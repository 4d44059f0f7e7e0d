#pragma once

#include "game/world/Target.h"

#include "engine/physics/CollisionObject.h"
#include "engine/physics/RigidBody.h"

#include <cstdint>

namespace zk::weapons {

// What the seeker's and the rockets' hit tests read of a touched object. A unit's body yields its
// Target, live (state 1). A rocket's or bomb's body belongs to no Target: it shows its weapon code
// (2 to 5) where a unit shows its state, so it is never live, and it counts as no fighter. Any
// other body (a blast sphere) is neither live nor a fighter.
struct Touched {
    Target* target = nullptr;
    int32_t state = 0;
    bool hasBody = false;

    bool Live() const { return state == 1; }
    bool Fighter() const { return target != nullptr && target->kind == TargetKind::Fighter; }
};

inline Touched Inspect(const CollisionObject* other)
{
    Touched t;
    RigidBody* body = other != nullptr ? other->GetRigidBody() : nullptr;
    if (body == nullptr)
        return t;
    t.hasBody = true;
    if (Target* target = Target::FromBody(body)) {
        t.target = target;
        t.state = 1;
    } else if (const auto* projectile = dynamic_cast<const ProjectileBody*>(body)) {
        t.state = projectile->weaponCode;
    }
    return t;
}

} // namespace zk::weapons
