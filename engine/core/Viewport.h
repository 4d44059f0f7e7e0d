#pragma once

#include <cstdint>

namespace zk {

// A viewport as the device takes it: its top-left corner and size in render-target pixels and
// the depth range that projected depths 0..1 are mapped to.
struct Viewport {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

} // namespace zk
