#pragma once

#include "engine/core/SharedString.h"
#include "engine/physics/RigidBody.h"

#include <cstdint>

namespace zk {

class CollisionObject;

// What a kind name means to the weapons and the kill reports. Any spelling but the three exact
// names counts as a static thing.
enum class TargetKind : int32_t {
    Fighter = 0,
    Ship = 1,
    Vehicle = 2,
    Static = 3,
};

TargetKind TargetKindFromName(const SharedString& kindName);

// The record that joins a physical body to a health value and a kind. The body and its collision
// object carry an owner tag naming this target, so whoever holds a body finds the target through
// the tag.
class Target {
public:
    // A null collision object gives a body without shape.
    Target(CollisionObject* collisionObject, const SharedString& kindName, float health,
           int32_t ownerFlag);
    virtual ~Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // The record is the collision object that was hit, or null; only the map objects' target reads it.
    virtual float GetHealth(CollisionObject* record);
    // A fighter flown on another machine of a network game takes its health only from the
    // network, so without force its health stays.
    virtual void SetHealth(float value, CollisionObject* record, bool force);
    virtual bool Answer(void*) { return true; }
    virtual void Ignore(void*) {}

    // The target behind a body or collision object, through its owner tag; null for anything else.
    static Target* FromBody(const RigidBody* body);
    static Target* FromObject(const CollisionObject* object);

    RigidBody body;
    float health = 0.0f;
    int32_t ownerFlag = 0;
    TargetKind kind = TargetKind::Static;
};

} // namespace zk
