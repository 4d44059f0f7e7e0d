/*
 * Gives the physics tests a configurable listener, a ready sphere body and a view of the joints
 * that contacts leave behind. A PhysicsWorld must exist before a sphere body is made, because the
 * body joins it without being handed one. Tests then attach listeners, step or collide, and read
 * the counters and joints.
 */
#pragma once

#include "engine/physics/CollisionListener.h"
#include "engine/physics/CollisionObject.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <functional>
#include <memory>
#include <vector>

namespace zk::test {

// Counts what it is told and runs optional hooks; answers as configured.
struct RecordingListener : CollisionListener {
    explicit RecordingListener(uint32_t mask_) { mask = mask_; }

    bool IgnoreCollision(CollisionObject*, CollisionObject*) override { return ignore; }
    void OnTouch(CollisionObject* self, CollisionObject* other) override
    {
        ++touches;
        lastSelf = self;
        lastOther = other;
        if (onTouch)
            onTouch(self, other);
    }
    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                   float* depth) override
    {
        ++contacts;
        // Copied before the hook runs: these hold what arrived, including changes by earlier
        // listeners, but not the hook's own.
        lastNormal = *normal;
        lastPosition = *position;
        lastDepth = *depth;
        if (onContact)
            onContact(self, other, position, normal, depth);
        // The hook cannot refuse a contact; only this flag does, and one refusal drops the joint.
        return accept;
    }

    bool ignore = false;
    bool accept = true;
    int touches = 0;
    int contacts = 0;
    CollisionObject* lastSelf = nullptr;
    CollisionObject* lastOther = nullptr;
    Vector3 lastNormal;
    Vector3 lastPosition;
    float lastDepth = 0.0f;
    std::function<void(CollisionObject*, CollisionObject*)> onTouch;
    std::function<void(CollisionObject*, CollisionObject*, Vector3*, Vector3*, float*)> onContact;
};

// A sphere body, awake and in the world.
inline std::unique_ptr<RigidBody> SphereBody(float radius, const Vector3& at)
{
    auto body = std::make_unique<RigidBody>(new CollisionSphere(radius));
    body->SetPosition(at);
    body->Enable();
    body->AddToWorld();
    return body;
}

// Joints currently attached to the body, as (body1, body2) pairs.
inline std::vector<std::pair<dBodyID, dBodyID>> JointsOf(dBodyID body)
{
    std::vector<std::pair<dBodyID, dBodyID>> out;
    for (int i = 0; i < dBodyGetNumJoints(body); ++i) {
        dJointID j = dBodyGetJoint(body, i);
        // ODE gives a null body for a side attached to the static world, so a pair may hold one.
        out.emplace_back(dJointGetBody(j, 0), dJointGetBody(j, 1));
    }
    return out;
}

} // namespace zk::test
