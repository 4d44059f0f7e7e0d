#pragma once

#include "engine/base/SceneObject.h"

namespace zk {

class RigidBody;

// A scene object that owns rigid bodies (flag SceneFlags::Physical). The game's entities
// derive from it; the collision world asks it for its bodies when it is added and removed, and
// lets it copy their poses back after each physics step.
class PhysicalObject : public SceneObject {
public:
    // How many bodies the collision world adds and removes with the object.
    virtual int GetBodyCount() { return 0; }
    // True when `out` holds the body of that index.
    virtual bool GetBody(int index, RigidBody*& out)
    {
        (void)index;
        out = nullptr;
        return false;
    }
    // After the frame's physics step: copy the bodies' poses into the scene pose.
    virtual void PostPhysicsUpdate() {}
};

} // namespace zk
