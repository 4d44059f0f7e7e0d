#pragma once

#include "game/world/Target.h"

namespace zk {

// The one target shared by every hittable map object. The record a weapon passes is the map box
// it hit; the hit points live beside that box in its placed object, found through the box's
// owner tag. A record that is no map box has no hit points: it reads 0 and takes no write.
class WorldObjectTarget : public Target {
public:
    using Target::Target;

    float GetHealth(CollisionObject* record) override;
    void SetHealth(float value, CollisionObject* record, bool force) override;
    void SetHitPoints(CollisionObject* record, float value);
};

} // namespace zk
