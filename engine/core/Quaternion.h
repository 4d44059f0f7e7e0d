#pragma once

#include "engine/core/Vector3.h"

namespace zk {

struct Matrix;

// Rotation quaternion (x, y, z, w). Products follow the row-vector convention of Matrix:
// product(a, b) is the rotation a followed by the rotation b. Angles are in radians.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    // Identity.
    Quaternion() = default;
    Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // The rotation held in the upper-left 3x3 part of the matrix.
    explicit Quaternion(const Matrix& matrix);
    // (axis * sin(angle / 2), cos(angle / 2)); the axis is taken as given, not normalised.
    Quaternion(const Vector3& axis, float angle);

    void SetIdentity() { *this = Quaternion(); }

    // Writes the rotation matrix (no translation) to out.
    Matrix& ToMatrix(Matrix& out) const;

    // this = product(this, r): the rotation r applied after the current one. The X rotation is
    // built as (-sin h, 0, 0, cos h), so a positive angle turns about the negative X axis.
    void RotateX(float angle);
    void RotateY(float angle);
    void RotateZ(float angle);
    void RotateAxis(const Vector3& axis, float angle);
    // this = product(r, this): the rotation r applied before the current one.
    void PreRotateX(float angle);
    void PreRotateY(float angle);
    void PreRotateAxis(const Vector3& axis, float angle);

    void Conjugate()
    {
        x = -x;
        y = -y;
        z = -z;
    }
    // Unit length; a zero quaternion stays zero.
    void Normalize();

    // Spherical interpolation from this (t = 0) to `to` (t = 1) along the shorter arc.
    Quaternion& Slerp(Quaternion& out, const Quaternion& to, float t) const;
    // out = product(this, other); out may be this or other.
    Quaternion& Multiply(Quaternion& out, const Quaternion& other) const;
};

static_assert(sizeof(Quaternion) == 16);

} // namespace zk
