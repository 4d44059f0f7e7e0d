#pragma once

namespace zk {

// Told after every physics step, with the step's length. Registered by appending to
// PhysicsWorld::stepListeners; must stay alive while the world steps.
class StepListener {
public:
    virtual ~StepListener() = default;
    virtual void OnStep(float seconds) = 0;
};

} // namespace zk
