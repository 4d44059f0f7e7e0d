#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

#include <cstdint>

namespace zk {

class Camera;
class WorldBase;
class WorldBlock;

// A position with the flag that whoever changes it sets and whoever consumes the change clears.
struct NodePosition : Vector3 {
    uint8_t changed = 1;

    NodePosition() = default;
    // Copies the value only; the writer raises `changed` itself.
    NodePosition& operator=(const Vector3& value)
    {
        Vector3::operator=(value);
        return *this;
    }
};

// An orientation with its changed flag, as NodePosition.
struct NodeRotation : Quaternion {
    uint8_t changed = 1;

    NodeRotation() = default;
    NodeRotation& operator=(const Quaternion& value)
    {
        Quaternion::operator=(value);
        return *this;
    }
};

struct Pose {
    NodePosition position;
    NodeRotation orientation;
};

// Bits of SceneObject::flags, as the collision world reads them.
struct SceneFlags {
    enum : uint32_t {
        Updated = 0x01,     // joins the update list; Update is called every world update
        Drawable = 0x02,    // QueryVisibility is called when its block is visited
        Physical = 0x04,    // owns rigid bodies (a PhysicalObject); poses copied back after the step
        Listed = 0x08,      // kept in the block tree; no effect of its own
        FixedInRoot = 0x10, // lives in the root block and is never re-placed
    };
};

// Base of everything that lives in the game world. The collision world drives it through the
// seven operations below and its flag word; derived classes add their own after them.
class SceneObject {
public:
    SceneObject() = default;
    virtual ~SceneObject() = default;

    // One frame's advance; bit 0 of the result means the object moved.
    virtual uint32_t Update(WorldBase* world, Camera* camera);
    // 0 = not drawn, 1 = sorted (back-to-front) list, 2 = opaque list.
    virtual int QueryVisibility(WorldBase* world, Camera* camera);
    virtual void Render(WorldBase* world, Camera* camera);
    virtual void OnAdding(WorldBase* world);
    virtual void OnAdded(WorldBase* world);
    virtual void OnRemoving(WorldBase* world);
    virtual void OnRemoved(WorldBase* world);

    NodePosition position;
    NodeRotation orientation;
    WorldBlock* block = nullptr; // the tree node whose list holds this object, or null
    Vector3 boundCentre;         // offset of the bounding sphere from position, world axes
    float boundRadius = 0.0f;
    uint32_t flags = 0;          // SceneFlags
};

} // namespace zk
