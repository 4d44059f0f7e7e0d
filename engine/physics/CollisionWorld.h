#pragma once

#include "engine/core/Vector3.h"
#include "engine/physics/BoundingBox.h"
#include "engine/physics/PhysicsWorld.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class Camera;
class SceneObject;
class WorldBase;

// One node of the collision world's quadtree over the map. Children halve the box along x and
// z and keep its full height: x low/z low, x low/z high, x high/z low, x high/z high.
class WorldBlock {
public:
    static constexpr int ChildCount = 4;

    void Build(const Vector3& centre, const Vector3& halfExtents, WorldBlock* parent, int depth);
    // Re-places a moved object: the smallest block holding its bounding sphere, searched from
    // the root (the root itself for objects fixed there). An object in no block stays in none.
    void UpdateObject(SceneObject* object);

    // The block holding the object's bounding sphere, searched from `start`.
    static WorldBlock* FindBlock(WorldBlock* start, SceneObject* object);
    WorldBlock* Root();
    BoundingBox Box() const { return BoundingBox(centre, halfExtents); }
    // Number of blocks in this subtree, itself included.
    int CountBlocks() const;

    Vector3 centre;
    Vector3 halfExtents;
    std::vector<SceneObject*> objects; // not owned
    WorldBlock* parent = nullptr;
    std::unique_ptr<WorldBlock[]> children; // ChildCount of them, or null at a leaf
};

// A physics world that also keeps the scene objects of the game world: an update list and a
// quadtree of blocks in which each placed object sits in the smallest block holding its
// bounding sphere.
class CollisionWorld : public PhysicsWorld {
public:
    // Deepest tree SetBounds builds, however wide the map is against the cell size.
    static constexpr int MaxDepth = 8;

    CollisionWorld() = default;

    // Builds the tree over half extents centred at the origin; call before placing objects.
    void SetBounds(const Vector3& halfExtents, float cellSize);
    static int ComputeDepth(const Vector3& halfExtents, float cellSize);

    void AddObject(SceneObject* object);
    void RemoveObject(SceneObject* object);
    // The frame: object updates, one physics Step of the engine's frame time, the post-step
    // pass. The second form takes the frame time from the caller.
    void Update(WorldBase* world, Camera* camera);
    void Update(WorldBase* world, Camera* camera, float frameTime);
    // Appends drawable objects of occupied blocks to the two lists (not emptied here).
    void CollectVisible(WorldBase* world, Camera* camera, std::vector<SceneObject*>& sortedList,
                        std::vector<SceneObject*>& opaqueList, bool thisBlockOnly);

    using PhysicsWorld::AddObject;
    using PhysicsWorld::RemoveObject;

    WorldBlock root;
    std::vector<SceneObject*> updateList;
    std::vector<SceneObject*> postStepList;

private:
    void Insert(SceneObject* object);
    void CollectBlock(WorldBlock* block, WorldBase* world, Camera* camera,
                      std::vector<SceneObject*>& sortedList, std::vector<SceneObject*>& opaqueList,
                      bool thisBlockOnly);
    static WorldBlock* FindOccupied(WorldBlock* block);
};

} // namespace zk
