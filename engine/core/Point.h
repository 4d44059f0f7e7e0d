/*
 * Holds an integer coordinate pair that converts to floats, exactly up to 2^24.
 */
#pragma once

#include <cstdint>

#include "engine/core/Vector2.h"

namespace zk {

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    Vector2 ToVector2() const { return Vector2(static_cast<float>(x), static_cast<float>(y)); }
};

} // namespace zk
