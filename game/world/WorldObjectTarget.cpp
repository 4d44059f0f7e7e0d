/*
 * Both setters end in one write to the object's hitPoints, with the force flag ignored; this value
 * is separate from the strength that WorldObjectCollider wears down.
 */
#include "game/world/WorldObjectTarget.h"

#include "game/world/WorldObject.h"

namespace zk {

float WorldObjectTarget::GetHealth(CollisionObject* record)
{
    const WorldObject* object = WorldObject::FromBox(record);
    return object != nullptr ? object->hitPoints : 0.0f;
}

void WorldObjectTarget::SetHealth(float value, CollisionObject* record, bool)
{
    SetHitPoints(record, value);
}

void WorldObjectTarget::SetHitPoints(CollisionObject* record, float value)
{
    if (WorldObject* object = WorldObject::FromBox(record)) {
        object->hitPoints = value;
    }
}

} // namespace zk
