/*
 * Builds, combines and interpolates rotations stored as quaternions. The Rotate and PreRotate
 * methods turn an angle, with an axis where given, into a temporary quaternion and pass it to
 * Product, where the argument order alone decides which rotation comes first. ToMatrix and the
 * matrix constructor undo each other for unit quaternions, up to an overall sign. Rounding drift
 * from repeated products stays until Normalize is called.
 */
#include "engine/core/Quaternion.h"

#include <cmath>

#include "engine/core/Matrix.h"

namespace zk {

namespace {

// This is the Hamilton product b * a, with the operands swapped so that a acts first under the
// row-vector convention. It returns a new value, so callers may assign the result over either
// operand.
Quaternion Product(const Quaternion& a, const Quaternion& b)
{
    return Quaternion(b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y,
                      b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
                      b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w,
                      b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z);
}

Quaternion AboutX(float angle)
{
    const float h = angle * 0.5f;
    return Quaternion(-std::sin(h), 0.0f, 0.0f, std::cos(h));
}

Quaternion AboutY(float angle)
{
    const float h = angle * 0.5f;
    return Quaternion(0.0f, std::sin(h), 0.0f, std::cos(h));
}

Quaternion AboutZ(float angle)
{
    const float h = angle * 0.5f;
    return Quaternion(0.0f, 0.0f, std::sin(h), std::cos(h));
}

} // namespace

Quaternion::Quaternion(const Vector3& axis, float angle)
{
    const float h = angle * 0.5f;
    const float s = std::sin(h);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = std::cos(h);
}

Quaternion::Quaternion(const Matrix& matrix)
{
    const auto& m = matrix.m;
    // For a rotation matrix the trace is 4w² - 1, so a positive trace puts |w| above 0.5 and keeps
    // s above 2. Otherwise one of x, y, z is at least 0.5 in size, and the largest diagonal entry
    // picks it. A half turn about X has the diagonal 1, -1, -1: trace -1, s = 4, x = 1, w = 0.
    const float trace = m[0][0] + m[1][1] + m[2][2];
    // Take the square root of the largest of the four diagonal combinations, so the division
    // that follows is by the biggest available value.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f; // 4w
        w = 0.25f * s;
        x = (m[1][2] - m[2][1]) / s;
        y = (m[2][0] - m[0][2]) / s;
        z = (m[0][1] - m[1][0]) / s;
    } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f; // 4x
        x = 0.25f * s;
        y = (m[0][1] + m[1][0]) / s;
        z = (m[0][2] + m[2][0]) / s;
        w = (m[1][2] - m[2][1]) / s;
    } else if (m[1][1] >= m[2][2]) {
        const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f; // 4y
        x = (m[0][1] + m[1][0]) / s;
        y = 0.25f * s;
        z = (m[1][2] + m[2][1]) / s;
        w = (m[2][0] - m[0][2]) / s;
    } else {
        const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f; // 4z
        x = (m[0][2] + m[2][0]) / s;
        y = (m[1][2] + m[2][1]) / s;
        z = 0.25f * s;
        w = (m[0][1] - m[1][0]) / s;
    }
}

Matrix& Quaternion::ToMatrix(Matrix& out) const
{
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z;
    const float wx = w * x, wy = w * y, wz = w * z;
    out = Matrix();
    out.m[0][0] = 1.0f - 2.0f * (yy + zz);
    // A quarter turn about Z has z = w = 0.7071, so this entry becomes 1 and m[1][0] becomes -1:
    // the row vector (1, 0, 0) turns into (0, 1, 0).
    out.m[0][1] = 2.0f * (xy + wz);
    out.m[0][2] = 2.0f * (xz - wy);
    out.m[1][0] = 2.0f * (xy - wz);
    out.m[1][1] = 1.0f - 2.0f * (xx + zz);
    out.m[1][2] = 2.0f * (yz + wx);
    out.m[2][0] = 2.0f * (xz + wy);
    out.m[2][1] = 2.0f * (yz - wx);
    out.m[2][2] = 1.0f - 2.0f * (xx + yy);
    return out;
}

void Quaternion::RotateX(float angle) { *this = Product(*this, AboutX(angle)); }
void Quaternion::RotateY(float angle) { *this = Product(*this, AboutY(angle)); }
void Quaternion::RotateZ(float angle) { *this = Product(*this, AboutZ(angle)); }
void Quaternion::RotateAxis(const Vector3& axis, float angle) { *this = Product(*this, Quaternion(axis, angle)); }
void Quaternion::PreRotateX(float angle) { *this = Product(AboutX(angle), *this); }
void Quaternion::PreRotateY(float angle) { *this = Product(AboutY(angle), *this); }
void Quaternion::PreRotateAxis(const Vector3& axis, float angle) { *this = Product(Quaternion(axis, angle), *this); }

void Quaternion::Normalize()
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length == 0.0f) {
        x = y = z = w = 0.0f;
        return;
    }
    const float inv = 1.0f / length;
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
}

Quaternion& Quaternion::Slerp(Quaternion& out, const Quaternion& to, float t) const
{
    float cosine = x * to.x + y * to.y + z * to.z + w * to.w;
    // q and -q are the same rotation: go the short way round.
    float sign = 1.0f;
    if (cosine < 0.0f) {
        cosine = -cosine;
        sign = -1.0f;
    }
    float k0 = 1.0f - t;
    float k1 = t;
    // Nearly parallel: sin(theta) vanishes, and the straight blend is as good as the arc.
    if (1.0f - cosine > 0.001f) {
        // cosine is below 0.999 here, so acos gets a valid argument even if rounding can push the
        // dot product past 1. With theta = 90 degrees and t = 0.5 both weights are 0.7071.
        const float theta = std::acos(cosine);
        const float inv = 1.0f / std::sin(theta);
        k0 = std::sin((1.0f - t) * theta) * inv;
        k1 = std::sin(t * theta) * inv;
    }
    k1 *= sign;
    // out may be this or to, because the new value is complete before the assignment.
    out = Quaternion(k0 * x + k1 * to.x, k0 * y + k1 * to.y, k0 * z + k1 * to.z, k0 * w + k1 * to.w);
    return out;
}

Quaternion& Quaternion::Multiply(Quaternion& out, const Quaternion& other) const
{
    out = Product(*this, other);
    return out;
}

} // namespace zk
