/*
 * Reads the monotonic clock once per Elapsed, so each interval ends exactly where the next begins
 * and no time is lost.
 */
#include "engine/platform/Timer.h"

namespace zk {

Timer::Timer() : last_(std::chrono::steady_clock::now()) {}

void Timer::Start() { last_ = std::chrono::steady_clock::now(); }

float Timer::Elapsed()
{
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> seconds = now - last_;
    last_ = now;
    return static_cast<float>(seconds.count());
}

} // namespace zk
