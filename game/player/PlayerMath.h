#pragma once

// Small vector helpers of the cockpit's camera and controller.

#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

#include <cmath>

namespace zk::player {

inline Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }

// The vector applied through the rotation (row-vector convention).
inline Vector3 Rotate(const Quaternion& q, const Vector3& v)
{
    Matrix r;
    q.ToMatrix(r);
    Vector3 out;
    r.TransformNormal(out, v);
    return out;
}

// The view rotation of a camera whose axes are x, y (up) and z (back; the camera looks down -z),
// given in world axes: the conjugate of the rotation that takes the camera's axes to the world's.
inline Quaternion ViewFromAxes(const Vector3& x, const Vector3& y, const Vector3& z)
{
    Matrix m;
    m.m[0][0] = x.x, m.m[0][1] = x.y, m.m[0][2] = x.z;
    m.m[1][0] = y.x, m.m[1][1] = y.y, m.m[1][2] = y.z;
    m.m[2][0] = z.x, m.m[2][1] = z.y, m.m[2][2] = z.z;
    Quaternion q(m);
    q.Normalize();
    q.Conjugate();
    return q;
}

// The view rotation looking along d with the horizon level; false (nothing written) when d is
// zero or vertical.
inline bool LookAlongLevel(const Vector3& d, Quaternion* view)
{
    const float len = Length(d);
    if (!(len > 1e-6f))
        return false;
    const Vector3 back = d * (-1.0f / len);
    Vector3 x = Cross(Vector3(0.0f, 1.0f, 0.0f), back);
    const float xl = Length(x);
    if (!(xl > 1e-6f))
        return false;
    x = x * (1.0f / xl);
    *view = ViewFromAxes(x, Cross(back, x), back);
    return true;
}

}  // namespace zk::player
