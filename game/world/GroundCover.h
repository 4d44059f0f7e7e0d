#pragma once

#include "engine/core/Rect.h"
#include "engine/core/Vector3.h"
#include "engine/render/Plane.h"

#include <cstdint>
#include <vector>

namespace zk {

class Camera;
class GroundMesh;
struct PatchGroup;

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
