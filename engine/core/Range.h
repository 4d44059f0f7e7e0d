#pragma once

#include <cstdint>

namespace zk {

// A run of something addressed by position: bytes of a string, vertices or indices of a buffer.
struct Range {
    int32_t start = 0;
    int32_t count = 0;
};

} // namespace zk
