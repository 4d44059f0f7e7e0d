#pragma once

#include "engine/core/Vector3.h"

namespace zk {

// Three rows of four: the fourth column of each row is that row's translation component.
// Points are column vectors here (out_i = row_i . (p, 1)).
struct Matrix34 {
    float m[3][4] = {};

    Vector3& TransformPoint(Vector3& out, const Vector3& p) const
    {
        out = Vector3(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                      m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                      m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]);
        return out;
    }
};

} // namespace zk
