/*
 * Ties a physics body to a health value and a kind. The constructor writes the target's own
 * address into the owner tags of body and collision object, and FromBody and FromObject read it
 * back, giving null for a null argument or another owner. The address must stay good, which is why
 * a Target cannot be copied.
 */
#include "game/world/Target.h"

#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameServices.h"

#include <cstring>

namespace zk {

TargetKind TargetKindFromName(const SharedString& kindName)
{
    const char* text = kindName.CStr();
    if (text == nullptr) {
        return TargetKind::Static;
    }
    if (std::strcmp(text, "Fighter") == 0) {
        return TargetKind::Fighter;
    }
    if (std::strcmp(text, "Ship") == 0) {
        return TargetKind::Ship;
    }
    // The comparison is exact and case-sensitive, so this spelling is the one that callers must
    // pass; "Vehicle" would give Static.
    if (std::strcmp(text, "Vehicel") == 0) {
        return TargetKind::Vehicle;
    }
    return TargetKind::Static;
}

Target::Target(CollisionObject* collisionObject, const SharedString& kindName, float initialHealth,
               int32_t flag)
    : body(collisionObject), health(initialHealth), ownerFlag(flag), kind(TargetKindFromName(kindName))
{
    body.owner = OwnerTag{OwnerKind::Target, this};
    if (collisionObject != nullptr) {
        collisionObject->owner = OwnerTag{OwnerKind::Target, this};
    }
}

float Target::GetHealth(CollisionObject*)
{
    return health;
}

void Target::SetHealth(float value, CollisionObject*, bool force)
{
    FighterManager* fighters = Globals().fighterManager.get();
    Fighter* fighter = fighters != nullptr ? fighters->FindFighter(this) : nullptr;
    // Without a fighter manager, or for a target that is no fighter's, the value is always stored.
    // It is not clamped, so health may fall below 0.
    if (fighter != nullptr && !force && fighter->IsHealthRemote()) {
        return;
    }
    health = value;
}

Target* Target::FromBody(const RigidBody* rigidBody)
{
    return rigidBody != nullptr ? rigidBody->owner.As<Target>(OwnerKind::Target) : nullptr;
}

Target* Target::FromObject(const CollisionObject* object)
{
    return object != nullptr ? object->owner.As<Target>(OwnerKind::Target) : nullptr;
}

} // namespace zk
