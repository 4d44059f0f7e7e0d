#pragma once

namespace zk {

// The engine's frame timer as the engine sees it: started once, then read once per frame.
// The platform's Timer implements it; tests drive the frame with a clock of their own.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual void Start() = 0;
    // Seconds since the previous Start or Elapsed; each call restarts the measurement.
    virtual float Elapsed() = 0;
};

}  // namespace zk
