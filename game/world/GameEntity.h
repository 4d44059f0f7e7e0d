#pragma once

#include "engine/physics/CollisionListener.h"
#include "engine/physics/PhysicalObject.h"
#include "engine/physics/StepListener.h"

namespace zk {

class RigidBody;

// Base of the game's physical objects (fighters, ships, gun turrets, SAM sites, static targets,
// the weapon managers). They register their bodies themselves, so the collision world is told
// of none; the listener sub-objects are what the physics world calls them through.
class GameEntity : public PhysicalObject {
public:
    // Does nothing after a step until a derived class gives it work.
    class EntityStepListener : public StepListener {
    public:
        void OnStep(float) override {}
    };

    GameEntity()
    {
        flags |= SceneFlags::Physical;
        collisionListener.mask = CollisionListener::MaskOnTouch;
    }

    int GetBodyCount() override { return 0; }
    // True without writing: the collision world never asks, the count being 0.
    bool GetBody(int, RigidBody*&) override { return true; }
    void PostPhysicsUpdate() override {}

    EntityStepListener stepListener;
    CollisionListener collisionListener;
};

} // namespace zk
