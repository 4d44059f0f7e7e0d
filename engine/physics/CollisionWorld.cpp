/*
 * Scene objects are filed in a quadtree of blocks and in an update list, and each frame runs them
 * around the physics step. Flags decide which of the two an object joins and whether its bodies go
 * to the physics world. An object's block pointer and that block's list change together, so
 * removal needs no search of the tree. Visibility queries walk the same tree, jumping over empty
 * levels.
 */
#include "engine/physics/CollisionWorld.h"

#include "engine/core/Debugger.h"
#include "engine/base/Engine.h"
#include "engine/physics/PhysicalObject.h"
#include "engine/physics/RigidBody.h"
#include "engine/base/SceneObject.h"

#include <algorithm>

namespace zk {

namespace {

constexpr uint32_t TreeFlags = SceneFlags::Drawable | SceneFlags::Physical | SceneFlags::Listed;

template <class F>
void ForEachBody(SceneObject* object, F&& f)
{
    auto* physical = dynamic_cast<PhysicalObject*>(object);
    if (!physical)
        return;
    for (int i = physical->GetBodyCount() - 1; i >= 0; --i) {
        RigidBody* body = nullptr;
        if (physical->GetBody(i, body) && body)
            f(body);
    }
}

void Erase(std::vector<SceneObject*>& list, SceneObject* object)
{
    auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end())
        list.erase(it);
}

} // namespace

// Half extents (100, 50, 100) at depth 1 give four leaves of (50, 50, 50), centred at x and z of
// -50 or 50. Old children are destroyed here with their lists, so objects must be out of them
// first; this block's own list is left as it is.
void WorldBlock::Build(const Vector3& centre_, const Vector3& halfExtents_, WorldBlock* parent_,
                       int depth)
{
    centre = centre_;
    halfExtents = halfExtents_;
    parent = parent_;
    children.reset();
    if (depth <= 0)
        return;
    children = std::make_unique<WorldBlock[]>(ChildCount);
    const Vector3 half(halfExtents.x / 2, halfExtents.y, halfExtents.z / 2);
    const float dx[ChildCount] = {-half.x, -half.x, half.x, half.x};
    const float dz[ChildCount] = {-half.z, half.z, -half.z, half.z};
    for (int i = 0; i < ChildCount; ++i)
        children[i].Build(Vector3(centre.x + dx[i], centre.y, centre.z + dz[i]), half, this, depth - 1);
}

WorldBlock* WorldBlock::Root()
{
    WorldBlock* b = this;
    while (b->parent)
        b = b->parent;
    return b;
}

int WorldBlock::CountBlocks() const
{
    int n = 1;
    if (children)
        for (int i = 0; i < ChildCount; ++i)
            n += children[i].CountBlocks();
    return n;
}

// Goes down while exactly one child touches the sphere, stops where two do, and climbs when none
// does. Under a root with half extents of 100, a sphere of radius 10 at x 50, z 50 enters one
// child; at x 5 it crosses the middle, touches two and stays in the root. A leaf given as start is
// returned untested.
WorldBlock* WorldBlock::FindBlock(WorldBlock* start, SceneObject* object)
{
    WorldBlock* current = start;
    if (!current->children)
        return current;
    const Vector3 c = object->position + object->boundCentre;
    const float r = object->boundRadius;
    WorldBlock* cameUpFrom = nullptr;
    for (;;) {
        WorldBlock* hit = nullptr;
        int touched = 0;
        for (int i = 0; i < ChildCount && touched < 2; ++i) {
            if (current->children[i].Box().TouchesSphere(c, r)) {
                ++touched;
                hit = &current->children[i];
            }
        }
        if (touched >= 2)
            return current;
        if (touched == 1) {
            // Rounding can leave a hairline between children; a block the search just came up
            // from holds the sphere even when none of its children does.
            if (!hit->children || hit == cameUpFrom)
                return hit;
            current = hit;
            cameUpFrom = nullptr;
            continue;
        }
        // The root takes a sphere that none of its children touches, so the object still has a
        // block and CollectVisible reaches it.
        if (!current->parent) {
            Debugger::Get().Log(3, "No block for object!");
            return current;
        }
        cameUpFrom = current;
        current = current->parent;
    }
}

void WorldBlock::UpdateObject(SceneObject* object)
{
    WorldBlock* from = object->block;
    if (!from)
        return;
    WorldBlock* root = from->Root();
    WorldBlock* to = (object->flags & SceneFlags::FixedInRoot) ? root : FindBlock(root, object);
    if (to == from)
        return;
    Erase(from->objects, object);
    to->objects.push_back(object);
    object->block = to;
}

// Halves the shorter half extent until it is no more than the cell size: 800 with cells of 100
// goes 400, 200, 100 and gives 4, hence leaves 100 wide along that axis. MaxDepth also ends the
// loop for a cell size of zero.
int CollisionWorld::ComputeDepth(const Vector3& halfExtents, float cellSize)
{
    float size = std::min(halfExtents.x, halfExtents.z);
    int depth = 1;
    while (size > cellSize && depth < MaxDepth) {
        size *= 0.5f;
        ++depth;
    }
    return depth;
}

void CollisionWorld::SetBounds(const Vector3& halfExtents, float cellSize)
{
    // Objects already placed would keep pointers into the old tree: take them along.
    std::vector<SceneObject*> placed;
    auto gather = [&placed](auto& self, WorldBlock& b) -> void {
        for (SceneObject* o : b.objects) {
            o->block = nullptr;
            placed.push_back(o);
        }
        b.objects.clear();
        if (b.children)
            for (int i = 0; i < WorldBlock::ChildCount; ++i)
                self(self, b.children[i]);
    };
    gather(gather, root);
    root.Build(Vector3(0, 0, 0), halfExtents, nullptr, ComputeDepth(halfExtents, cellSize));
    // Insert rather than AddObject: the rebuild leaves the update list and the bodies alone, so
    // only the block is renewed.
    for (SceneObject* o : placed)
        Insert(o);
}

// Expects an object without a block; otherwise it would end up in two lists.
void CollisionWorld::Insert(SceneObject* object)
{
    WorldBlock* b = (object->flags & SceneFlags::FixedInRoot) ? &root : WorldBlock::FindBlock(&root, object);
    b->objects.push_back(object);
    object->block = b;
}

void CollisionWorld::AddObject(SceneObject* object)
{
    if (!object)
        return;
    if (object->flags & SceneFlags::Updated)
        updateList.push_back(object);
    if ((object->flags & TreeFlags) && !object->block)
        Insert(object);
    if (object->flags & SceneFlags::Physical)
        ForEachBody(object, [this](RigidBody* body) { AddRigidBody(body); });
}

void CollisionWorld::RemoveObject(SceneObject* object)
{
    if (!object)
        return;
    if (object->flags & SceneFlags::Updated)
        Erase(updateList, object);
    // An object that never got a block (or lost it) has nothing to leave.
    if ((object->flags & TreeFlags) && object->block) {
        Erase(object->block->objects, object);
        object->block = nullptr;
    }
    if (object->flags & SceneFlags::Physical)
        ForEachBody(object, [this](RigidBody* body) {
            // RemoveRigidBody takes out only the collision object and does nothing to the body
            // itself, so the body is switched off here.
            body->Disable();
            RemoveRigidBody(body);
        });
}

void CollisionWorld::Update(WorldBase* world, Camera* camera)
{
    const Engine* engine = Engine::Instance();
    // Without an engine the frame time is 0: objects still update, but physics does not advance.
    Update(world, camera, engine ? engine->frameTime : 0.0f);
}

void CollisionWorld::Update(WorldBase* world, Camera* camera, float frameTime)
{
    postStepList.clear();
    // Read by index because an object's Update may add others and move the array; those added are
    // updated in this same pass.
    for (size_t i = 0; i < updateList.size(); ++i) {
        SceneObject* object = updateList[i];
        const uint32_t result = object->Update(world, camera);
        // Physical objects are re-filed after the step, which can still move them, whatever Update
        // returned. Others are re-filed now, and only when bit 0 of the result is set.
        if (object->flags & SceneFlags::Physical)
            postStepList.push_back(object);
        else if ((result & 1) && !(object->flags & SceneFlags::FixedInRoot) && object->block)
            object->block->UpdateObject(object);
    }
    Step(frameTime);
    // The list holds plain pointers across Step, so its objects must stay alive until this pass
    // ends.
    for (SceneObject* object : postStepList) {
        if (auto* physical = dynamic_cast<PhysicalObject*>(object))
            physical->PostPhysicsUpdate();
        if (!(object->flags & SceneFlags::FixedInRoot) && object->block)
            object->block->UpdateObject(object);
    }
}

void CollisionWorld::CollectVisible(WorldBase* world, Camera* camera, std::vector<SceneObject*>& sortedList,
                                    std::vector<SceneObject*>& opaqueList, bool thisBlockOnly)
{
    // With thisBlockOnly set, only objects held by the root itself are asked, such as those
    // straddling its middle.
    CollectBlock(&root, world, camera, sortedList, opaqueList, thisBlockOnly);
}

void CollisionWorld::CollectBlock(WorldBlock* block, WorldBase* world, Camera* camera,
                                  std::vector<SceneObject*>& sortedList,
                                  std::vector<SceneObject*>& opaqueList, bool thisBlockOnly)
{
    for (size_t i = 0; i < block->objects.size(); ++i) {
        SceneObject* object = block->objects[i];
        if (!(object->flags & SceneFlags::Drawable))
            continue;
        const int list = object->QueryVisibility(world, camera);
        if (list == 1)
            sortedList.push_back(object);
        else if (list == 2)
            opaqueList.push_back(object);
    }
    if (thisBlockOnly || !block->children)
        return;
    for (int i = 0; i < WorldBlock::ChildCount; ++i)
        if (WorldBlock* occupied = FindOccupied(&block->children[i]))
            CollectBlock(occupied, world, camera, sortedList, opaqueList, false);
}

// Finds where the walk has to go next: the first block down this branch that has objects or splits
// into two occupied children. A lone object three levels down is returned as its own block
// directly; null means the branch is empty.
WorldBlock* CollisionWorld::FindOccupied(WorldBlock* block)
{
    if (!block->objects.empty())
        return block;
    if (!block->children)
        return nullptr;
    WorldBlock* found = nullptr;
    int count = 0;
    for (int i = 0; i < WorldBlock::ChildCount; ++i) {
        if (WorldBlock* r = FindOccupied(&block->children[i])) {
            found = r;
            if (++count >= 2)
                return block;
        }
    }
    return found;
}

} // namespace zk
