#include "game/world/GroundCover.h"

#include "game/world/GroundMesh.h"
#include "game/world/GroundPatch.h"

#include "engine/render/Camera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace zk {

namespace {

// Depth test "less or equal", the only one the cover is worked out for.
constexpr int32_t DepthLessEqual = 4;

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

struct Key3 {
    uint32_t x, y, z;
    bool operator==(const Key3&) const = default;
};
struct Key3Hash {
    size_t operator()(const Key3& k) const
    {
        uint64_t h = k.x;
        h = h * 0x9E3779B97F4A7C15ull ^ k.y;
        h = h * 0x9E3779B97F4A7C15ull ^ k.z;
        return size_t(h ^ (h >> 29));
    }
};

bool SamePlanes(const Plane* a, const Plane* b, int count)
{
    for (int i = 0; i < count; ++i)
        if (Bits(a[i].normal.x) != Bits(b[i].normal.x) || Bits(a[i].normal.y) != Bits(b[i].normal.y) ||
            Bits(a[i].normal.z) != Bits(b[i].normal.z) || Bits(a[i].d) != Bits(b[i].d))
            return false;
    return true;
}

// The inverse of a 3x3 matrix (rows), false when it has none.
bool Invert3(const double m[3][3], double out[3][3])
{
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!(std::fabs(det) > 1e-12))
        return false;
    const double s = 1.0 / det;
    out[0][0] = c00 * s;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * s;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * s;
    out[1][0] = c01 * s;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * s;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * s;
    out[2][0] = c02 * s;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * s;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * s;
    return true;
}

} // namespace

namespace cover {

bool OneHeightField(std::span<const Vector3> positions, std::span<const std::array<int32_t, 3>> triangles,
                    HeightField& out)
{
    if (triangles.empty())
        return false;
    const auto count = static_cast<int64_t>(positions.size());
    float lowX = 0.0f, lowZ = 0.0f, highX = 0.0f, highZ = 0.0f, low = 0.0f, high = 0.0f;
    bool first = true;
    for (const auto& t : triangles) {
        for (int32_t v : t) {
            if (v < 0 || v >= count)
                return false;
            const Vector3& p = positions[size_t(v)];
            if (first) {
                lowX = highX = p.x;
                lowZ = highZ = p.z;
                low = high = p.y;
                first = false;
            }
            lowX = std::min(lowX, p.x);
            highX = std::max(highX, p.x);
            lowZ = std::min(lowZ, p.z);
            highZ = std::max(highZ, p.z);
            low = std::min(low, p.y);
            high = std::max(high, p.y);
        }
    }
    if (!(highX > lowX) || !(highZ > lowZ))
        return false;

    std::unordered_map<Key3, int32_t, Key3Hash> corners;
    auto CornerOf = [&](int32_t v) {
        const Vector3& p = positions[size_t(v)];
        const auto found = corners.try_emplace(Key3{Bits(p.x), Bits(p.y), Bits(p.z)}, int32_t(corners.size()));
        return found.first->second;
    };
    struct EdgeUse {
        int32_t count = 0;
        int32_t turn = 0;  // +1 for each use from the lower corner, -1 from the higher
        int32_t from = 0;  // one vertex of each end, for the border test
        int32_t to = 0;
    };
    std::unordered_map<uint64_t, EdgeUse> edges;
    edges.reserve(triangles.size() * 2);
    double area = 0.0;
    for (const auto& t : triangles) {
        const Vector3& a = positions[size_t(t[0])];
        const Vector3& b = positions[size_t(t[1])];
        const Vector3& c = positions[size_t(t[2])];
        // Twice the area seen from above, positive when the triangle faces up.
        const double up = (double(b.z) - a.z) * (double(c.x) - a.x) - (double(b.x) - a.x) * (double(c.z) - a.z);
        if (!(up > 0.0))
            return false;
        area += 0.5 * up;
        for (int k = 0; k < 3; ++k) {
            const int32_t from = t[size_t(k)], to = t[size_t((k + 1) % 3)];
            const int32_t p = CornerOf(from), q = CornerOf(to);
            if (p == q)
                return false;
            const uint64_t key = (uint64_t(uint32_t(std::min(p, q))) << 32) | uint32_t(std::max(p, q));
            EdgeUse& use = edges[key];
            ++use.count;
            use.turn += p < q ? 1 : -1;
            use.from = from;
            use.to = to;
        }
    }
    for (const auto& [key, use] : edges) {
        if (use.count == 2 && use.turn == 0)
            continue;
        if (use.count != 1)
            return false;
        const Vector3& p = positions[size_t(use.from)];
        const Vector3& q = positions[size_t(use.to)];
        const bool onBorder = (p.x == lowX && q.x == lowX) || (p.x == highX && q.x == highX) ||
                              (p.z == lowZ && q.z == lowZ) || (p.z == highZ && q.z == highZ);
        if (!onBorder)
            return false;
    }
    const double rectangle = (double(highX) - lowX) * (double(highZ) - lowZ);
    if (std::fabs(area - rectangle) > 1e-6 * rectangle)
        return false;
    out = HeightField{low, high, lowX, lowZ, highX, highZ};
    return true;
}

bool ViewRays::Set(const Camera& camera)
{
    if ((camera.flags & Camera::FlagProjectionOutOfDate) != 0 || camera.scale.x != 1.0f || camera.scale.y != 1.0f ||
        camera.scale.z != 1.0f)
        return false;
    for (const Plane* p : camera.clipPlanes)
        if (p != nullptr)
            return false;
    // A plain perspective projection: view rays from the pixel positions alone.
    const Matrix& proj = camera.projection;
    if (proj.m[0][1] != 0.0f || proj.m[0][2] != 0.0f || proj.m[0][3] != 0.0f || proj.m[1][0] != 0.0f ||
        proj.m[1][2] != 0.0f || proj.m[1][3] != 0.0f || proj.m[2][0] != 0.0f || proj.m[2][1] != 0.0f ||
        proj.m[2][3] != 1.0f || proj.m[3][0] != 0.0f || proj.m[3][1] != 0.0f || proj.m[3][3] != 0.0f ||
        !(proj.m[0][0] > 0.0f) || !(proj.m[1][1] > 0.0f))
        return false;
    viewport_ = camera.viewport;
    const int32_t width = viewport_.right - viewport_.left, height = viewport_.bottom - viewport_.top;
    if (width <= 0 || height <= 0)
        return false;
    scaleX_ = proj.m[0][0];
    scaleY_ = proj.m[1][1];
    tanX = 1.0 / scaleX_ * (1.0 + 2.0 * OuterMargin / width);
    tanY = 1.0 / scaleY_ * (1.0 + 2.0 * OuterMargin / height);
    nearReach_ = double(camera.nearDistance) * std::sqrt(1.0 + tanX * tanX + tanY * tanY) * 1.01 + 0.5;
    // From view axes to world axes: the view matrix's rotation part, inverted.
    double rotation[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation[r][c] = camera.view.m[r][c];
    return Invert3(rotation, toWorld_);
}

void ViewRays::Through(double px, double py, double d[3]) const
{
    const double width = viewport_.right - viewport_.left, height = viewport_.bottom - viewport_.top;
    const double vx = (2.0 * (px - viewport_.left) / width - 1.0) / scaleX_;
    const double vy = (1.0 - 2.0 * (py - viewport_.top) / height) / scaleY_;
    for (int c = 0; c < 3; ++c)
        d[c] = vx * toWorld_[0][c] + vy * toWorld_[1][c] + toWorld_[2][c];
}

Rect ViewRays::WidestBand(const std::function<bool(double x0, double y0, double x1, double y1)>& covered,
                          Side& side) const
{
    const Rect& vp = viewport_;
    const int32_t width = vp.right - vp.left, height = vp.bottom - vp.top;
    const double left = vp.left - OuterMargin, right = vp.right + OuterMargin;
    const double top = vp.top - OuterMargin, bottom = vp.bottom + OuterMargin;
    // The widest band on each side: a covered band stays covered when narrowed.
    const int32_t below = MostPassing(height, [&](int32_t n) {
        return covered(left, vp.bottom - n - InnerMargin, right, bottom);
    });
    const int32_t above = MostPassing(height, [&](int32_t n) {
        return covered(left, top, right, vp.top + n + InnerMargin);
    });
    const int32_t leftSide = MostPassing(width, [&](int32_t n) {
        return covered(left, top, vp.left + n + InnerMargin, bottom);
    });
    const int32_t rightSide = MostPassing(width, [&](int32_t n) {
        return covered(vp.right - n - InnerMargin, top, right, bottom);
    });
    const int64_t rows = int64_t(std::max(below, above)) * width;
    const int64_t columns = int64_t(std::max(leftSide, rightSide)) * height;
    if (rows == 0 && columns == 0)
        return Rect{};
    if (rows >= columns) {
        side = below >= above ? Bottom : Top;
        return side == Bottom ? Rect{vp.left, vp.bottom - below, vp.right, vp.bottom}
                              : Rect{vp.left, vp.top, vp.right, vp.top + above};
    }
    side = leftSide >= rightSide ? Left : Right;
    return side == Left ? Rect{vp.left, vp.top, vp.left + leftSide, vp.bottom}
                        : Rect{vp.right - rightSide, vp.top, vp.right, vp.bottom};
}

} // namespace cover

void GroundCover::Build(const GroundMesh& ground)
{
    usable_ = false;
    cells_.clear();
    triangles_.clear();
    opaqueMaterials_.assign(ground.shaderDescs.size(), 0);
    for (size_t m = 0; m < ground.shaderDescs.size(); ++m) {
        const ShaderDesc& d = ground.shaderDescs[m];
        // A blended draw that writes depth could keep the opaque ground behind it from covering
        // what it blended with; no ground draw may be one.
        if (d.blendEnable != 0 && d.depthWrite != 0)
            return;
        opaqueMaterials_[m] = d.blendEnable == 0 && d.alphaFunction == 0 && d.stencilFunction == 0 &&
                                      d.depthFunction == DepthLessEqual
                                  ? 1
                                  : 0;
    }

    // The opaque triangles, each facing up, and the patches' spheres holding them.
    const auto vertexCount = static_cast<int64_t>(ground.vertices.size());
    std::vector<std::array<int32_t, 3>> triangles;
    for (const GroundPatch& patch : ground.patches) {
        if (!OpaqueGroup(patch.group))
            continue;
        const Vector3 centre = patch.position + patch.boundCentre;
        const int64_t first = patch.firstIndex;
        const int64_t count = patch.indexCount;
        if (first < 0 || count < 0 || count % 3 != 0 || first + count > int64_t(ground.indices.size()))
            return;
        for (int64_t i = first; i < first + count; i += 3) {
            std::array<int32_t, 3> t{ground.indices[size_t(i)], ground.indices[size_t(i + 1)],
                                     ground.indices[size_t(i + 2)]};
            for (int32_t v : t) {
                if (v < 0 || v >= vertexCount)
                    return;
                const Vector3 d = ground.vertices[size_t(v)].position - centre;
                if (std::sqrt(d.Dot(d)) > patch.boundRadius)
                    return;
            }
            const Vector3& a = ground.vertices[size_t(t[0])].position;
            const Vector3& b = ground.vertices[size_t(t[1])].position;
            const Vector3& c = ground.vertices[size_t(t[2])].position;
            // The y of the face normal, as the ground's own facing test works it out.
            const double up = (double(b.z) - a.z) * (double(c.x) - a.x) - (double(b.x) - a.x) * (double(c.z) - a.z);
            const size_t face = size_t(i / 3);
            if (!(up > 0.0) || face >= ground.faceNormals.size() || !(ground.faceNormals[face].y > 0.0f))
                return;
            triangles.push_back(t);
        }
    }
    if (triangles.empty())
        return;

    std::vector<Vector3> positions;
    positions.reserve(ground.vertices.size());
    for (const GroundVertex& v : ground.vertices)
        positions.push_back(v.position);
    cover::HeightField field;
    if (!cover::OneHeightField(positions, triangles, field))
        return;
    minX = field.minX;
    maxX = field.maxX;
    minZ = field.minZ;
    maxZ = field.maxZ;
    lowest = field.lowest;
    cells_.assign(size_t(GridSize) * GridSize, {});
    triangles_.clear();
    const float cellX = (maxX - minX) / float(GridSize), cellZ = (maxZ - minZ) / float(GridSize);
    auto Cell = [](float at, float origin, float size) {
        return std::clamp(int(std::floor((at - origin) / size)), 0, GridSize - 1);
    };
    for (const auto& t : triangles) {
        Triangle kept;
        float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
        for (int k = 0; k < 3; ++k) {
            const Vector3& p = ground.vertices[size_t(t[size_t(k)])].position;
            kept.corners[k] = p;
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            z0 = std::min(z0, p.z);
            z1 = std::max(z1, p.z);
        }
        const auto index = int32_t(triangles_.size());
        triangles_.push_back(kept);
        // A triangle on a cell's edge is filed in both cells.
        for (int j = Cell(z0, minZ, cellZ); j <= Cell(z1, minZ, cellZ); ++j)
            for (int i = Cell(x0, minX, cellX); i <= Cell(x1, minX, cellX); ++i)
                cells_[size_t(j) * GridSize + size_t(i)].push_back(index);
    }
    usable_ = true;
}

bool GroundCover::OpaqueGroup(const PatchGroup* group) const
{
    return group != nullptr && group->material >= 0 && size_t(group->material) < opaqueMaterials_.size() &&
           opaqueMaterials_[size_t(group->material)] != 0;
}

float GroundCover::HighestNear(float x, float z, float reach) const
{
    const float cellX = (maxX - minX) / float(GridSize), cellZ = (maxZ - minZ) / float(GridSize);
    // One cell more on each side: a triangle is filed by where its corners fall.
    const int i0 = std::clamp(int(std::floor((x - reach - minX) / cellX)) - 1, 0, GridSize - 1);
    const int i1 = std::clamp(int(std::floor((x + reach - minX) / cellX)) + 1, 0, GridSize - 1);
    const int j0 = std::clamp(int(std::floor((z - reach - minZ) / cellZ)) - 1, 0, GridSize - 1);
    const int j1 = std::clamp(int(std::floor((z + reach - minZ) / cellZ)) + 1, 0, GridSize - 1);
    float h = lowest;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
            for (int32_t index : cells_[size_t(j) * GridSize + size_t(i)]) {
                const Vector3* c = triangles_[size_t(index)].corners;
                const float x0 = std::min({c[0].x, c[1].x, c[2].x}), x1 = std::max({c[0].x, c[1].x, c[2].x});
                const float z0 = std::min({c[0].z, c[1].z, c[2].z}), z1 = std::max({c[0].z, c[1].z, c[2].z});
                if (x1 < x - reach || x0 > x + reach || z1 < z - reach || z0 > z + reach)
                    continue;
                // The triangle's plane over the square around (x, z), or its highest corner,
                // whichever is lower; the triangle faces up, so its plane is a height.
                const double ax = double(c[1].x) - c[0].x, ay = double(c[1].y) - c[0].y, az = double(c[1].z) - c[0].z;
                const double bx = double(c[2].x) - c[0].x, by = double(c[2].y) - c[0].y, bz = double(c[2].z) - c[0].z;
                const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
                const double slopeX = -nx / ny, slopeZ = -nz / ny;
                const double atCentre = c[0].y + slopeX * (double(x) - c[0].x) + slopeZ * (double(z) - c[0].z);
                const double plane = atCentre + (std::fabs(slopeX) + std::fabs(slopeZ)) * reach;
                const float corner = std::max({c[0].y, c[1].y, c[2].y});
                h = std::max(h, std::min(float(plane) + 0.01f, corner));
            }
    return h;
}

Rect GroundCover::CoveredBand(const GroundMesh& ground, const Camera& camera) const
{
    const Rect none{};
    if (!usable_ || !ground.filledWhole)
        return none;

    // The visible patches were filed, and the triangles facing away left out, by the eye and
    // frustum of the world's update, which the camera may have left since (the player's camera
    // follows its aircraft after the update).
    const Vector3 eye = camera.position;
    const Vector3 moved = eye - ground.filledEye;
    const bool still = Bits(eye.x) == Bits(ground.filledEye.x) && Bits(eye.y) == Bits(ground.filledEye.y) &&
                       Bits(eye.z) == Bits(ground.filledEye.z) &&
                       SamePlanes(camera.frustum, ground.filledFrustum, Camera::SideCount);
    const float shift = std::sqrt(moved.Dot(moved));
    if (!still && (!ground.edgeOnComplete || !(shift < GroundMesh::EdgeOnReach)))
        return none;
    // Every opaque patch is drawn when in range and in view, with its own render state.
    for (const GroundPatch& patch : ground.patches)
        if (OpaqueGroup(patch.group) && patch.shown == 0)
            return none;
    for (const auto& group : ground.groups) {
        const auto m = size_t(group->material);
        if (OpaqueGroup(group.get()) && (m >= ground.shaders.size() || ground.shaders[m] == nullptr))
            return none;
    }

    cover::ViewRays rays;
    if (!rays.Set(camera))
        return none;
    const Rect& vp = camera.viewport;
    const int32_t width = vp.right - vp.left, height = vp.bottom - vp.top;

    // The eye over the rectangle, clear above the ground by more than any point in view that
    // the near plane could cut away lies from it.
    if (!(eye.x > minX && eye.x < maxX && eye.z > minZ && eye.z < maxZ))
        return none;
    const float reach = float(rays.NearReach());
    if (!(eye.y - HighestNear(eye.x, eye.z, reach) > reach))
        return none;

    // A ray going down from the eye at least as steeply as to meet the lowest height at the
    // distance r meets the ground no farther than r across: inside the rectangle, inside the
    // range the patches are drawn in (the far distance across) and short of the far plane.
    const double drop = double(eye.y) - lowest;
    const double far = std::min(camera.farDistance, ground.filledFar);
    const double farthest = 0.95 * far;
    if (!(drop > 0.0) || drop >= farthest)
        return none;
    const double edge = std::min({double(eye.x) - minX, double(maxX) - eye.x, double(eye.z) - minZ, double(maxZ) - eye.z});
    // The patches' range was judged across from the update's eye.
    const double across =
        0.99 * std::min({edge, std::sqrt(farthest * farthest - drop * drop), far - double(shift) - 1.0});
    if (!(across > 0.0))
        return none;
    // The rays kept: those whose drop over their length is at least this.
    const double steepness = drop / std::sqrt(drop * drop + across * across);

    auto Covered = [&](double px, double py) {
        double d[3];
        rays.Through(px, py, d);
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        return -d[1] >= steepness * length * (1.0 + 1e-6);
    };
    // The kept rays form a convex cone, so a rectangle of pixels is covered when its corners are.
    auto RectCovered = [&](double x0, double y0, double x1, double y1) {
        return Covered(x0, y0) && Covered(x1, y0) && Covered(x0, y1) && Covered(x1, y1);
    };
    cover::ViewRays::Side side = cover::ViewRays::Bottom;
    Rect band = rays.WidestBand(RectCovered, side);
    if (band.right <= band.left || band.bottom <= band.top)
        return none;
    if (still)
        return band;

    // A ray meets the ground first in a triangle facing the eye. Those left out as facing away
    // from the update's eye and now facing this one lie less than EdgeOnReach from it: the band
    // keeps clear of where they show.
    const double viewToScreenX = 0.5 * width * camera.projection.m[0][0];
    const double viewToScreenY = 0.5 * height * camera.projection.m[1][1];
    for (int32_t first : ground.edgeOnTriangles) {
        const int32_t* t = &ground.indices[size_t(first)];
        const Vector3& p0 = ground.vertices[size_t(t[0])].position;
        if ((eye - p0).Dot(ground.faceNormals[size_t(first / 3)]) <= 0.0f)
            continue;
        double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
        for (int k = 0; k < 3; ++k) {
            Vector3 v;
            camera.view.TransformCoord(v, ground.vertices[size_t(t[k])].position);
            if (!(v.z > 1e-3f))
                return none;  // reaching behind the eye: anywhere on the screen
            const double sx = vp.left + 0.5 * width + viewToScreenX * v.x / v.z;
            const double sy = vp.top + 0.5 * height - viewToScreenY * v.y / v.z;
            x0 = std::min(x0, sx);
            x1 = std::max(x1, sx);
            y0 = std::min(y0, sy);
            y1 = std::max(y1, sy);
        }
        x0 -= cover::InnerMargin;
        y0 -= cover::InnerMargin;
        x1 += cover::InnerMargin;
        y1 += cover::InnerMargin;
        if (x1 < band.left || x0 > band.right || y1 < band.top || y0 > band.bottom)
            continue;
        switch (side) {
        case cover::ViewRays::Bottom: band.top = int32_t(std::min<double>(band.bottom, std::ceil(y1))); break;
        case cover::ViewRays::Top: band.bottom = int32_t(std::max<double>(band.top, std::floor(y0))); break;
        case cover::ViewRays::Left: band.right = int32_t(std::max<double>(band.left, std::floor(x0))); break;
        case cover::ViewRays::Right: band.left = int32_t(std::min<double>(band.right, std::ceil(x1))); break;
        }
        if (band.right <= band.left || band.bottom <= band.top)
            return none;
    }

    // Where a band's ray meets the ground lies on the ray, no farther across than the reach: in a
    // patch that was filed for this frame's draw unless one the update left out (its frustum,
    // not this camera's, judged them) has its sphere reaching into the band's pyramid there. Each
    // such patch must lie wholly outside one of the pyramid's sides or beyond the reach.
    std::vector<uint8_t> filed(ground.patches.size(), 0);
    const GroundPatch* base = ground.patches.data();
    for (const auto& group : ground.groups)
        for (const PatchGroup::Entry& e : group->visible) {
            const std::ptrdiff_t i = e.patch - base;
            if (i >= 0 && size_t(i) < filed.size())
                filed[size_t(i)] = 1;
        }
    // The pyramid's sides through the eye, each as a normal pointing inwards.
    double corner[4][3];
    rays.Through(band.left, band.top, corner[0]);
    rays.Through(band.right, band.top, corner[1]);
    rays.Through(band.right, band.bottom, corner[2]);
    rays.Through(band.left, band.bottom, corner[3]);
    double middle[3] = {0.0, 0.0, 0.0};
    for (const double* c : corner)
        for (int k = 0; k < 3; ++k)
            middle[k] += 0.25 * c[k];
    double sides[4][3];
    for (int i = 0; i < 4; ++i) {
        const double* a = corner[i];
        const double* b = corner[(i + 1) % 4];
        double* n = sides[i];
        n[0] = a[1] * b[2] - a[2] * b[1];
        n[1] = a[2] * b[0] - a[0] * b[2];
        n[2] = a[0] * b[1] - a[1] * b[0];
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const double sign = n[0] * middle[0] + n[1] * middle[1] + n[2] * middle[2] < 0.0 ? -1.0 : 1.0;
        if (!(length > 0.0))
            return none;
        for (int k = 0; k < 3; ++k)
            n[k] *= sign / length;
    }
    for (size_t i = 0; i < ground.patches.size(); ++i) {
        const GroundPatch& patch = ground.patches[i];
        if (filed[i] != 0 || !OpaqueGroup(patch.group))
            continue;
        const Vector3 centre = patch.position + patch.boundCentre;
        const double cx = double(centre.x) - eye.x, cy = double(centre.y) - eye.y, cz = double(centre.z) - eye.z;
        // A margin of a thousandth for the rounding of the sphere and the rays.
        const double radius = double(patch.boundRadius) * 1.001 + 1.0;
        if (std::sqrt(cx * cx + cz * cz) >= across + radius)
            continue;
        bool outside = false;
        for (const double* n : sides)
            outside = outside || n[0] * cx + n[1] * cy + n[2] * cz <= -radius;
        // A sphere reaching in: the patch's own corners, all on the outer side of one side, keep
        // it out (the spheres are loose, and a turn between update and render brings many near).
        for (int plane = 0; plane < 4 && !outside; ++plane) {
            const double* n = sides[plane];
            outside = true;
            const int64_t first = patch.firstIndex, count = patch.indexCount;
            if (first < 0 || count < 0 || first + count > int64_t(ground.indices.size()))
                return none;
            for (int64_t k = first; k < first + count && outside; ++k) {
                const int32_t v = ground.indices[size_t(k)];
                if (v < 0 || size_t(v) >= ground.vertices.size())
                    return none;
                const Vector3& q = ground.vertices[size_t(v)].position;
                const double qx = double(q.x) - eye.x, qy = double(q.y) - eye.y, qz = double(q.z) - eye.z;
                outside = n[0] * qx + n[1] * qy + n[2] * qz < -0.01;
            }
        }
        if (!outside)
            return none;
    }
    return band;
}

} // namespace zk
