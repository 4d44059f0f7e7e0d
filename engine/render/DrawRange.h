#pragma once

#include <cstdint>

namespace zk {

// One indexed triangle list: a slice of a mesh's index list and the vertices it touches.
struct DrawRange {
    int32_t startIndex = 0;   // first index into the index list
    int32_t indexCount = 0;   // a multiple of 3
    int32_t firstVertex = 0;  // lowest vertex the range uses
    int32_t vertexCount = 0;  // vertices from firstVertex on
};

static_assert(sizeof(DrawRange) == 16);

}  // namespace zk
