/*
 * Keeps the view matrix and the world-space frustum planes in step with the camera's place, and
 * tests boxes against the visible volume. Changes to lens, viewport or far distance only set
 * FlagProjectionOutOfDate; the projection is read here but never built. Update rebuilds the view
 * first and then the planes, which are taken from view times projection. The box tests multiply
 * the current matrices themselves and do not use the stored planes, so they can be right while the
 * planes still await a rebuild.
 */
#include "engine/render/Camera.h"

#include "engine/base/Engine.h"
#include "engine/core/MathUtil.h"
#include "engine/platform/Window.h"

#include <algorithm>
#include <cmath>

namespace zk {

namespace {

// A point in clip space: x, y, z, w.
struct ClipPoint {
    float c[4];
};

float Degrees(float degrees) { return degrees * Pi / 180.0f; }

} // namespace

Camera::Camera()
{
    SetDefaults();
}

void Camera::Update(float)
{
    // Only position and orientation are watched. After a change to scale or projection alone,
    // UpdateView or UpdateFrustum has to be called directly. The view goes first because the
    // planes are computed from it.
    if (position.changed || orientation.changed) {
        UpdateView();
        UpdateFrustum();
    }
    position.changed = 0;
    orientation.changed = 0;
}

void Camera::SetFov(float radians)
{
    const float low = Degrees(1.0f);
    const float high = Degrees(150.0f);
    fieldOfView = radians < low ? low : (radians > high ? high : radians);
    flags |= FlagProjectionOutOfDate;
}

void Camera::AddFov(float delta)
{
    // Going through SetFov clamps the sum and flags the projection: 140 degrees plus 20 ends at
    // 150.
    SetFov(fieldOfView + delta);
}

void Camera::SetViewport(const Rect& rect)
{
    viewport = rect;
    flags |= FlagProjectionOutOfDate;
}

void Camera::UpdateView()
{
    // Points are row vectors, so the matrix multiplied in first acts first: scale, move, rotate,
    // half turn. The position is therefore subtracted after scaling: with scale 2 and position 5,
    // a point at 10 lands at 20 - 5 = 15.
    Matrix s;
    s.SetScale(scale.x, scale.y, scale.z);
    Matrix t;
    t.SetTranslation(-position.x, -position.y, -position.z);
    Matrix r;
    orientation.ToMatrix(r);
    // The camera looks down the orientation's negative z axis.
    Matrix y;
    y.SetRotationY(Pi);

    // Start afresh, since the products below accumulate in view and would otherwise pile onto the
    // last one.
    view = Matrix();
    view.Multiply(view, s);
    view.Multiply(view, t);
    view.Multiply(view, r);
    view.Multiply(view, y);
}

// Also run by the constructor, where the virtual setters resolve to Camera's own. Position,
// orientation and scale are left alone, and so is the viewport when there is no engine with a
// Window. Clip planes are forgotten, not deleted.
void Camera::SetDefaults()
{
    nearDistance = 1.0f;
    SetFarDistance(32768.0f);
    flags |= FlagProjectionOutOfDate;
    if (Engine* engine = Engine::Instance()) {
        if (const auto* window = dynamic_cast<const Window*>(engine->window.get()))
            SetViewport(Rect{0, 0, window->clientWidth, window->clientHeight});
    }
    SetFov(Degrees(75.0f));
    UpdateView();
    flags &= static_cast<uint8_t>(~FlagFog);
    fogEnd = farDistance;
    fogStart = 0.0f;
    background.SetWhite();
    for (auto& slot : clipPlanes)
        slot = nullptr;
}

void Camera::SetFarDistance(float distance)
{
    farDistance = distance;
    // For the default 32768 the steps are 12288, about 10922.7, 8192, about 5461.3 and 4096,
    // falling from first to last.
    distanceSteps[0] = distance * 0.375f;
    distanceSteps[1] = distance * 0.33333334f;
    distanceSteps[2] = distance * 0.25f;
    distanceSteps[3] = distance * 0.16666667f;
    distanceSteps[4] = distance * 0.125f;
    flags |= FlagProjectionOutOfDate;
}

void Camera::EnableFog(bool on)
{
    if (on)
        flags |= FlagFog;
    else
        flags &= static_cast<uint8_t>(~FlagFog);
}

void Camera::SetFogRange(float start, float end)
{
    fogStart = start;
    fogEnd = end;
}

void Camera::SetBackgroundColour(const Color& colour)
{
    background = colour;
}

void Camera::AddClipPlane(const Plane* plane)
{
    // Takes the first free slot. With all six in use the plane is silently not added, and a plane
    // added twice fills two slots.
    for (auto& slot : clipPlanes) {
        if (slot == nullptr) {
            slot = plane;
            return;
        }
    }
}

void Camera::RemoveClipPlane(const Plane* plane)
{
    for (auto& slot : clipPlanes) {
        if (slot == plane && plane != nullptr) {
            // One slot is freed per call, so a plane added twice has to be removed twice.
            slot = nullptr;
            return;
        }
    }
}

void Camera::UpdateFrustum()
{
    Matrix m;
    // Each clip coordinate is a point's product with one column of m, so a bound such as -w <= x
    // becomes the plane c3 + c0 >= 0. The normals point into the volume.
    view.Multiply(m, projection);
    auto column = [&](int k, float out[4]) {
        for (int r = 0; r < 4; ++r)
            out[r] = m.m[r][k];
    };
    float c0[4], c1[4], c2[4], c3[4];
    column(0, c0);
    column(1, c1);
    column(2, c2);
    column(3, c3);
    float planes[SideCount][4];
    for (int i = 0; i < 4; ++i) {
        planes[Near][i] = c2[i];
        planes[Far][i] = c3[i] - c2[i];
        planes[Left][i] = c3[i] + c0[i];
        planes[Right][i] = c3[i] - c0[i];
        planes[Top][i] = c3[i] - c1[i];
        planes[Bottom][i] = c3[i] + c1[i];
    }
    for (int side = 0; side < SideCount; ++side) {
        const float* p = planes[side];
        Plane& out = frustum[side];
        out.normal = Vector3(p[0], p[1], p[2]);
        // The sign is turned so that a point is inside when normal.Dot(point) - d >= 0. For (0, 0,
        // 2, -10), d is 10, and scaling to unit length gives normal z 1 and d 5: a point at z = 8
        // lies 3 units inside. LineVisible needs that unit length to compare with a radius.
        out.d = -p[3];
        const float length = std::sqrt(out.normal.Dot(out.normal));
        // A degenerate plane (identity projection before the first application) stays as it is.
        if (length > 0.0f) {
            const float inv = 1.0f / length;
            out.normal = out.normal * inv;
            out.d *= inv;
        }
    }
}

bool Camera::BoxOutsideView(const Matrix& world, const Vector3& low, const Vector3& high) const
{
    Matrix m;
    world.Multiply(m, view);
    m.Multiply(m, projection);
    // The view volume in clip space: -w <= x <= w, -w <= y <= w, 0 <= z <= w. A side rules the
    // box out when every corner is beyond it by more than rounding could move it.
    constexpr int Sides = 6;
    bool allBeyond[Sides] = {true, true, true, true, true, true};
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner choose low or high per axis: corner 5 is high x, low y, high z.
        const float x = (corner & 1) ? high.x : low.x;
        const float y = (corner & 2) ? high.y : low.y;
        const float z = (corner & 4) ? high.z : low.z;
        float c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = x * m.m[0][k] + y * m.m[1][k] + z * m.m[2][k] + m.m[3][k];
        const float w = c[3];
        // The tolerance grows with the coordinates. At w = 100, x = -100.01 and y = z = 0 it is
        // about 0.02, so being 0.01 past the left side does not count as beyond.
        const float hair = 1.0e-4f * (std::fabs(w) + std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2])) + 1.0e-6f;
        const float inside[Sides] = {w + c[0], w - c[0], w + c[1], w - c[1], c[2], w - c[2]};
        for (int side = 0; side < Sides; ++side)
            allBeyond[side] = allBeyond[side] && inside[side] < -hair;
    }
    for (const bool beyond : allBeyond)
        if (beyond)
            return true;
    return false;
}

bool Camera::BoxMeetsView(const Vector3& offset, const Vector3& low, const Vector3& high) const
{
    // The view's third column is the view direction only for an unscaled camera.
    if (scale.x != 1.0f || scale.y != 1.0f || scale.z != 1.0f)
        return true;
    Matrix placed;
    placed.SetTranslation(offset.x, offset.y, offset.z);
    Matrix m;
    placed.Multiply(m, view);
    m.Multiply(m, projection);
    const Vector3 forward(view.m[0][2], view.m[1][2], view.m[2][2]);
    // A box that encloses the whole volume has no face in it, and the clipping below would miss
    // it. So a point two near distances ahead of the eye, taken into the box's own coordinates, is
    // tested first.
    const Vector3 inside = position + forward * (2.0f * nearDistance) - offset;
    if (inside.x >= low.x && inside.x <= high.x && inside.y >= low.y && inside.y <= high.y && inside.z >= low.z &&
        inside.z <= high.z)
        return true;
    ClipPoint corners[8];
    for (int corner = 0; corner < 8; ++corner) {
        const float x = (corner & 1) ? high.x : low.x;
        const float y = (corner & 2) ? high.y : low.y;
        const float z = (corner & 4) ? high.z : low.z;
        for (int k = 0; k < 4; ++k)
            corners[corner].c[k] = x * m.m[0][k] + y * m.m[1][k] + z * m.m[2][k] + m.m[3][k];
    }
    // Around each face: corners differing in one bit at a time.
    static constexpr int Faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                        {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    // Sideways a hundredth of w (four pixels at 800 across). The far side is tested on the view
    // depth (w): near it the depth z/w rounds by some hundred units of distance, so 5% to spare.
    constexpr float Margin = 0.01f;
    const float far = farDistance * 1.05f;
    // Signed amount by which a point is inside side s; 0 or more is kept. With w = 100, x may run
    // from -101 to 101.
    auto side = [&](const ClipPoint& p, int s) {
        const float w = p.c[3] * (1.0f + Margin);
        switch (s) {
        case 0:
            return w + p.c[0];
        case 1:
            return w - p.c[0];
        case 2:
            return w + p.c[1];
        case 3:
            return w - p.c[1];
        case 4:
            return p.c[2] + Margin * p.c[3];
        default:
            return far - p.c[3];
        }
    };
    for (const auto& face : Faces) {
        // Each side adds at most one corner to the polygon.
        ClipPoint polygon[12], next[12];
        int count = 4;
        for (int i = 0; i < 4; ++i)
            polygon[i] = corners[face[i]];
        // Cuts the face by one side after another, feeding each result into the next cut. A face
        // left without corners is out of view.
        for (int s = 0; s < 6 && count > 0; ++s) {
            int kept = 0;
            for (int i = 0; i < count; ++i) {
                const ClipPoint& a = polygon[i];
                const ClipPoint& b = polygon[(i + 1) % count];
                const float da = side(a, s), db = side(b, s);
                if (da >= 0.0f)
                    next[kept++] = a;
                if ((da >= 0.0f) != (db >= 0.0f)) {
                    // The edge crosses the side here. One of da and db is negative and the other
                    // is not, so the divisor cannot be 0; da = 3 and db = -1 give t = 0.75, three
                    // quarters of the way to b.
                    const float t = da / (da - db);
                    ClipPoint& p = next[kept++];
                    for (int k = 0; k < 4; ++k)
                        p.c[k] = a.c[k] + (b.c[k] - a.c[k]) * t;
                }
            }
            count = kept;
            for (int i = 0; i < count; ++i)
                polygon[i] = next[i];
        }
        if (count > 0)
            return true;
    }
    return false;
}

float Camera::PixelsPerRadian() const
{
    const float width = static_cast<float>(viewport.right - viewport.left);
    const float height = static_cast<float>(viewport.bottom - viewport.top);
    // The matrix entry times half the viewport gives the scale at the centre: 1.0 at 800 pixels
    // across is 400 pixels per radian. The smaller of the two axes is returned.
    const float across = std::fabs(projection.m[0][0]) * width * 0.5f;
    const float down = std::fabs(projection.m[1][1]) * height * 0.5f;
    const float f = std::min(across, down);
    return std::isfinite(f) && f > 0.0f ? f : 0.0f;
}

} // namespace zk
