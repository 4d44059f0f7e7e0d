#pragma once

#include <chrono>

#include "engine/core/FrameClock.h"

namespace zk {

// Measures elapsed real time on the monotonic clock. Each reading restarts the measurement,
// so a frame loop calls Elapsed once per frame and gets that frame's length.
class Timer : public FrameClock {
public:
    Timer();

    void Start() override;
    // Seconds since the previous Start or Elapsed.
    float Elapsed() override;

private:
    std::chrono::steady_clock::time_point last_;
};

} // namespace zk
