#pragma once

#include "engine/core/Rect.h"
#include "engine/core/Vector3.h"
#include "engine/render/Plane.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zk {

class Camera;
class GroundMesh;
struct PatchGroup;

// What the covers of the opaque ground and of the sky's lower deck share: whether triangles are
// one closed height field, and the widest band of the view whose view rays all meet it.
namespace cover {

// Pixels kept between a band's inner edge and the last row or column worked out to be covered,
// and how far past the viewport's outer edges the corners are taken (the rasteriser samples at
// a half-pixel offset).
constexpr int32_t InnerMargin = 2;
constexpr int32_t OuterMargin = 1;

struct HeightField {
    float lowest = 0.0f, highest = 0.0f;
    float minX = 0.0f, minZ = 0.0f, maxX = 0.0f, maxZ = 0.0f;  // the rectangle covered
};

// Whether the triangles (corners by index into positions, each facing up) are one height field
// over their rectangle, drawn in one draw without gaps: corners are told apart by their exact
// position (the rasteriser meets two triangles without a gap only where their shared corners are
// the same numbers); every edge inside is shared by two triangles running it the opposite ways,
// every other edge lies on the rectangle's border, and the triangles' areas seen from above add
// up to the rectangle's: then they cover it once over.
bool OneHeightField(std::span<const Vector3> positions, std::span<const std::array<int32_t, 3>> triangles,
                    HeightField& out);

// The largest n in 0..limit for which test(n) holds, given that it holds for every smaller n
// once it holds for one (and for 0 without asking).
template <typename Test>
int32_t MostPassing(int32_t limit, const Test& test)
{
    int32_t lo = 0, hi = limit;
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (test(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The camera's view rays by pixel position, for a plain perspective projection alone.
class ViewRays {
public:
    // False when the camera's projection, scale, clip planes or viewport give no certainty.
    bool Set(const Camera& camera);
    // The world direction of the view ray through the pixel position, 1 deep along the view.
    void Through(double px, double py, double d[3]) const;
    // How far from the eye a point in view that the near plane could cut away may lie.
    double NearReach() const { return nearReach_; }
    // The corners' ray factors past the viewport's edges.
    double tanX = 0.0, tanY = 0.0;

    enum Side { Bottom, Top, Left, Right };
    // The widest band along one side of the viewport (whole rows or columns) whose pixels are
    // covered, given a test that a rectangle of pixel positions is covered (and that a narrower
    // one is when a wider one is); an empty rectangle when none.
    Rect WidestBand(const std::function<bool(double x0, double y0, double x1, double y1)>& covered,
                    Side& side) const;

private:
    Rect viewport_{};
    double scaleX_ = 0.0, scaleY_ = 0.0;  // the projection's
    double toWorld_[3][3]{};
    double nearReach_ = 0.0;
};

} // namespace cover

// Where on the screen the land zone's opaque ground is sure to be drawn this frame, so that the
// sky box drawn before it can leave those pixels out. The answer is only ever smaller than the
// truth: the ground is relied on only where its opaque triangles are found to be one closed
// height field over their rectangle, and only for view rays that reach the ground's lowest
// height, inside the rectangle and well short of the far distance, from an eye clear above it.
// Main thread only.
class GroundCover {
public:
    // Examines the loaded ground: its materials, patches and opaque triangles.
    void Build(const GroundMesh& ground);
    bool Usable() const { return usable_; }

    // The widest band along one side of the camera's viewport (whole rows or columns) whose every
    // pixel the ground's draw of this frame covers with an opaque triangle; an empty rectangle
    // when there is none or the frame gives no certainty. The ground must have been filled for
    // this camera as it is now.
    Rect CoveredBand(const GroundMesh& ground, const Camera& camera) const;

    // What the last Build found, for a reader of the tests.
    float lowest = 0.0f;  // the opaque ground's lowest height
    float minX = 0.0f, minZ = 0.0f, maxX = 0.0f, maxZ = 0.0f;  // its rectangle

private:
    // The opaque triangles by cells of the rectangle, for the eye's clearance.
    static constexpr int GridSize = 128;
    struct Triangle {
        Vector3 corners[3];
    };
    // Over the ground within reach across of (x, z), no ground is higher than this.
    float HighestNear(float x, float z, float reach) const;
    bool OpaqueGroup(const PatchGroup* group) const;

    bool usable_ = false;
    std::vector<uint8_t> opaqueMaterials_;  // by ground material: drawn opaque, depth tested
    std::vector<Triangle> triangles_;
    std::vector<std::vector<int32_t>> cells_;  // GridSize x GridSize, row by z: triangles
};

} // namespace zk
