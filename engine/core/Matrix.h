#pragma once

#include "engine/core/Vector3.h"
#include "engine/core/Viewport.h"

namespace zk {

// 4x4 row-major matrix. Points are row vectors multiplied on the left (p' = p * M), so the
// translation sits in the fourth row: m[3][0], m[3][1], m[3][2] (_41, _42, _43). Element _rc
// is m[r - 1][c - 1]. Left-handed; projections map depth to 0..1.
struct Matrix {
    float m[4][4];

    // Identity.
    Matrix();

    // Writes _41, _42, _43 only.
    void SetTranslation(float x, float y, float z);
    // Writes _11, _22, _33 only.
    void SetScale(float x, float y, float z);
    // Writes the four y-rotation entries only, so a translation already held is kept.
    void SetRotationY(float angle);
    // Like SetRotationY, for x (_22, _23, _32, _33) and z (_11, _12, _21, _22).
    void SetRotationX(float angle);
    void SetRotationZ(float angle);
    // this = this * T: a translation applied after the current transform.
    void Translate(float x, float y, float z);
    // this = this * (translation, rotation about y, rotation about x): each applies after the
    // current transform, so a part can be placed by a chain of steps from its parent.
    void PostTranslate(const Vector3& offset);
    void PostRotateY(float angle);
    void PostRotateX(float angle);

    // out = this * other; safe when out is this or other.
    Matrix& Multiply(Matrix& out, const Matrix& other) const;
    // (p, 1) * this, divided by the resulting w.
    Vector3& TransformCoord(Vector3& out, const Vector3& p) const;
    // v * the upper-left 3x3 part: directions take no translation.
    Vector3& TransformNormal(Vector3& out, const Vector3& v) const;
};

static_assert(sizeof(Matrix) == 64);

// Left-handed perspective projection with depth 0 at the near plane and 1 at the far plane;
// fovY is the vertical field of view in radians, aspect is width / height.
Matrix& MatrixPerspectiveFovLH(Matrix& out, float fovY, float aspect, float zNear, float zFar);

// Where a point lands on the screen: transformed by world, then view, then projection (a null
// matrix is the identity), divided by w, then mapped into the viewport: x from its left edge
// rightwards, y from its top edge downwards, depth into minZ..maxZ.
Vector3& Vec3Project(Vector3& out, const Vector3& point, const Viewport& viewport, const Matrix* projection,
                     const Matrix* view, const Matrix* world);

} // namespace zk
