#pragma once

namespace zk {

// Destination and fill rectangles of 2D drawing, in screen pixels.
struct FloatRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

}  // namespace zk
