#pragma once

#include <cstdint>

namespace zk {

// Runs the missions; one global instance, made by the World's constructor.
class MissionRunner {
public:
    virtual ~MissionRunner() = default;
    // Advances the running mission's clock by the frame time and fires due timers.
    virtual void Update() = 0;
    // The running mission's map kind (MapKind).
    virtual int32_t GetMapKind() = 0;
};

} // namespace zk
