#pragma once

#include <cstdint>

namespace zk {

// Edges in pixels; right and bottom lie one past the last column and row.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

} // namespace zk
