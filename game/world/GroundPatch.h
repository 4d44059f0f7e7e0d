#pragma once

#include "engine/base/SceneObject.h"
#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {

class Camera;
class GroundPatch;
class WorldBase;

// The patches of one ground material seen this frame, with the render objects they draw with.
struct PatchGroup {
    struct Entry {
        GroundPatch* patch = nullptr;
        float distance2 = 0.0f;  // squared horizontal distance to the camera
    };

    int32_t material = 0;  // slot of the ground mesh's material and shader arrays
    std::vector<Entry> visible;  // farthest first
};

// A bounding sphere over a run of the terrain's triangles. It is drawable only: the visibility
// pass files it into its group and it never enters the world's render lists, since the ground
// mesh draws the groups itself.
class GroundPatch : public SceneObject {
public:
    GroundPatch() { flags = SceneFlags::Drawable; }

    // Files a shown patch in range of the camera and inside its frustum into its group, by
    // distance; always answers 0.
    int QueryVisibility(WorldBase* world, Camera* camera) override;

    PatchGroup* group = nullptr;
    int32_t value = 0;       // kept from the map file
    int32_t firstIndex = 0;  // a multiple of 3
    int32_t indexCount = 0;  // three per triangle
    SharedString name;
    int32_t shown = 1;       // 0 while a standing placed object covers it
};

} // namespace zk
