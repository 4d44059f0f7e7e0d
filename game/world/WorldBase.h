#pragma once

#include "engine/core/Vector3.h"
#include "engine/physics/CollisionWorld.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zk {

class Camera;
class PhysicsWorld;
class SceneObject;

// The base part of the World: the collision world with its physics and the two lists of objects
// found visible this frame. Every object enters and leaves the game world through it.
class WorldBase {
public:
    WorldBase();
    WorldBase(const WorldBase&) = delete;
    WorldBase& operator=(const WorldBase&) = delete;

    // The object's OnAdding, the collision world's AddObject, the object's OnAdded.
    void AddObject(SceneObject* object);
    // The object's OnRemoving, the collision world's RemoveObject, the object's OnRemoved.
    void RemoveObject(SceneObject* object);
    // Object updates, one physics step of the frame, the post-step pass.
    void UpdateObjects(Camera* camera);
    // Empties both lists and fills them from the collision world.
    void CollectVisible(Camera* camera, bool rootOnly);
    // The opaque list in collection order.
    void RenderOpaque(Camera* camera);
    // The sorted list farthest first; of equal distances the one collected first goes first.
    void RenderSorted(Camera* camera);
    // Sizes the block tree: the largest |x|, 100 times the largest |y| and the largest |z| of the
    // vertices (0 without vertices).
    void SetBounds(std::span<const Vector3> vertices, float cellSize);

    CollisionWorld collisionWorld;
    std::vector<SceneObject*> sortedList;
    std::vector<SceneObject*> opaqueList;
    std::vector<uint8_t> drawnFlags;
    PhysicsWorld* physicsWorld;
};

} // namespace zk
