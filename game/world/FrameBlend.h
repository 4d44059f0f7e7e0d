#pragma once

#include <algorithm>
#include <cmath>

namespace zk {

// The frame the game's blends by frame length were tuned in: 1/30 s of the player's time at the
// flight's 1.45 game seconds a second.
inline constexpr float TunedBlendFrame = 1.45f / 30.0f;

// The share of the way to its goal that a blend covers in dt seconds of game time, where it was
// tuned to cover rate x TunedBlendFrame of it in a tuned frame. The share compounds: frames of any
// length that add up to the same time leave the same part of the way, where rate x dt a frame
// covered more of it in long frames than in short ones, and passed the goal in frames beyond
// 1 / rate. Never more than the whole way; nothing for no time.
inline float BlendOver(float rate, float dt)
{
    if (!(dt > 0.0f) || !(rate > 0.0f))
        return 0.0f;
    const float tuned = std::min(rate * TunedBlendFrame, 1.0f);
    if (tuned >= 1.0f)
        return 1.0f;
    return std::min(1.0f - std::pow(1.0f - tuned, dt / TunedBlendFrame), 1.0f);
}

} // namespace zk
