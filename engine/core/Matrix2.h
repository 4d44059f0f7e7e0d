#pragma once

#include "engine/core/Vector2.h"

namespace zk {

// Row-major 2x2 that turns 2D points as column vectors (out_i = m[i] . v).
struct Matrix2 {
    float m[2][2] = {};

    Vector2& Transform(Vector2& out, const Vector2& v) const
    {
        out = Vector2(m[0][0] * v.x + m[0][1] * v.y, m[1][0] * v.x + m[1][1] * v.y);
        return out;
    }
};

} // namespace zk
