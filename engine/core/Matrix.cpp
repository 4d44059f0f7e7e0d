/*
 * Builds, combines and applies 4x4 transforms for row vectors, up to projecting a world point onto
 * the screen. The Set functions overwrite single entries and leave the rest, while Translate and
 * the Post functions multiply on the right, so their step acts after what the matrix already
 * holds. Vec3Project chains Multiply over world, view and projection, then relies on the divide by
 * w in TransformCoord.
 */
#include "engine/core/Matrix.h"

#include <cmath>

namespace zk {

Matrix::Matrix()
    : m{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}
{
}

void Matrix::SetTranslation(float x, float y, float z)
{
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
}

// Scale and rotation share diagonal entries, so a later SetRotationY replaces the x and z scale
// instead of combining with it; combine them through Multiply.
void Matrix::SetScale(float x, float y, float z)
{
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
}

// A quarter turn sends +x, row 0, to (0, 0, -1).
void Matrix::SetRotationY(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    m[0][0] = c;
    m[0][2] = -s;
    m[2][0] = s;
    m[2][2] = c;
}

// A quarter turn sends +y to +z.
void Matrix::SetRotationX(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    m[1][1] = c;
    m[1][2] = s;
    m[2][1] = -s;
    m[2][2] = c;
}

// A quarter turn sends +x to +y.
void Matrix::SetRotationZ(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
}

void Matrix::Translate(float x, float y, float z)
{
    // Multiplying by a pure translation on the right adds (x, y, z) scaled by each row's w.
    for (auto& row : m) {
        // row[3] is only read here, so the three updates are independent. In a matrix without
        // projection just the fourth row has a nonzero w, and only the translation moves.
        row[0] += row[3] * x;
        row[1] += row[3] * y;
        row[2] += row[3] * z;
    }
}

void Matrix::PostTranslate(const Vector3& offset)
{
    Translate(offset.x, offset.y, offset.z);
}

void Matrix::PostRotateY(float angle)
{
    // Right-multiplying mixes only columns 0 and 2 of every row.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (auto& row : m) {
        // Both old values are saved first, because each new column needs both.
        const float a = row[0];
        const float b = row[2];
        row[0] = a * c + b * s;
        row[2] = b * c - a * s;
    }
}

void Matrix::PostRotateX(float angle)
{
    // Right-multiplying mixes only columns 1 and 2 of every row.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (auto& row : m) {
        const float a = row[1];
        const float b = row[2];
        row[1] = a * c - b * s;
        row[2] = a * s + b * c;
    }
}

Matrix& Matrix::Multiply(Matrix& out, const Matrix& other) const
{
    // The product is gathered in r, since writing straight to out would spoil operands still to be
    // read when out is this or other.
    float r[4][4];
    const float(&b)[4][4] = other.m;
    for (int i = 0; i < 4; ++i) {
        const float a0 = m[i][0], a1 = m[i][1], a2 = m[i][2], a3 = m[i][3];
        for (int j = 0; j < 4; ++j)
            r[i][j] = a0 * b[0][j] + a1 * b[1][j] + a2 * b[2][j] + a3 * b[3][j];
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = r[i][j];
    return out;
}

Vector3& Matrix::TransformCoord(Vector3& out, const Vector3& p) const
{
    const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
    const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
    const float z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
    // Rotation, scale and translation keep w at 1, so the divide matters only after a projection.
    const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    out = Vector3(x / w, y / w, z / w);
    return out;
}

// The result is not normalised: a uniform scale of 2 doubles its length.
Vector3& Matrix::TransformNormal(Vector3& out, const Vector3& v) const
{
    const float x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0];
    const float y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1];
    const float z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2];
    out = Vector3(x, y, z);
    return out;
}

Matrix& MatrixPerspectiveFovLH(Matrix& out, float fovY, float aspect, float zNear, float zFar)
{
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
    // zFar must differ from zNear. With 1 and 101, depth is 1.01: z = 1 gives (1.01 - 1.01) / 1 =
    // 0, and z = 101 gives (102.01 - 1.01) / 101 = 1.
    const float depth = zFar / (zFar - zNear);
    out = Matrix();
    out.m[0][0] = xScale;
    out.m[1][1] = yScale;
    out.m[2][2] = depth;
    // Copies the view-space z into w, so the later divide shrinks distant points; the identity's 1
    // in _44 has to go for that.
    out.m[2][3] = 1.0f;
    out.m[3][2] = -zNear * depth;
    out.m[3][3] = 0.0f;
    return out;
}

Vector3& Vec3Project(Vector3& out, const Vector3& point, const Viewport& viewport, const Matrix* projection,
                     const Matrix* view, const Matrix* world)
{
    Matrix m;
    if (world)
        m = *world;
    // Each further matrix goes on the right and so acts after the earlier ones; swapping these
    // steps changes the result.
    if (view)
        m.Multiply(m, *view);
    if (projection)
        m.Multiply(m, *projection);
    Vector3 clip;
    m.TransformCoord(clip, point);
    // Clip space runs -1..1 with y up; the screen runs from the viewport's top-left corner down.
    const float width = static_cast<float>(viewport.width);
    const float height = static_cast<float>(viewport.height);
    // With x = 0 and width 800, clip.x of -1, 0 and 1 lands on 0, 400 and 800; clip.y = 1 lands on
    // the top edge.
    out = Vector3(static_cast<float>(viewport.x) + (1.0f + clip.x) * width * 0.5f,
                  static_cast<float>(viewport.y) + (1.0f - clip.y) * height * 0.5f,
                  viewport.minZ + clip.z * (viewport.maxZ - viewport.minZ));
    return out;
}

} // namespace zk
