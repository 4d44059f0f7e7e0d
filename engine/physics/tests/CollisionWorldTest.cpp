/*
 * Checks how CollisionWorld files scene objects in a tree of blocks that splits in x and z, and
 * how it updates, moves and collects them. Probe objects with fixed answers are added to a world
 * without gravity, and the tests then read each probe's block pointer and counters. In an update,
 * the probe's own answer or its body's motion decides whether it is filed again under its new
 * position. The tree comes from SetBounds, which the fixture calls before any object is added and
 * one test calls again with an object in place.
 */
#include "PhysicsTestSupport.h"

#include "engine/core/Debugger.h"
#include "engine/physics/CollisionWorld.h"
#include "engine/physics/PhysicalObject.h"

#include <gtest/gtest.h>

#include <string>

namespace zk {
namespace {

// A scene object that answers as told and counts its calls.
struct Probe : PhysicalObject {
    Probe(const Vector3& at, float radius, uint32_t flags_)
    {
        position = at;
        boundRadius = radius;
        flags = flags_;
    }
    uint32_t Update(WorldBase*, Camera*) override
    {
        ++updates;
        return updateResult;
    }
    int QueryVisibility(WorldBase*, Camera*) override { return visibility; }
    int GetBodyCount() override { return body ? 1 : 0; }
    // Agrees with GetBodyCount: index 0 yields the body if there is one, and any other index
    // clears out and answers false.
    bool GetBody(int index, RigidBody*& out) override
    {
        out = index == 0 ? body : nullptr;
        return out != nullptr;
    }
    // Copies the body's position to the scene object, so that its block can follow where the step
    // took the body.
    void PostPhysicsUpdate() override
    {
        ++postSteps;
        if (body)
            body->GetPosition(position);
    }

    uint32_t updateResult = 0;
    // The collecting test expects 1 to land in the sorted list, 2 in the opaque list and 7 in
    // neither.
    int visibility = 2;
    int updates = 0;
    int postSteps = 0;
    RigidBody* body = nullptr;
};

class CollisionWorldTest : public ::testing::Test {
protected:
    CollisionWorldTest()
    {
        world.SetGravity(Vector3(0, 0, 0));
        world.SetBounds(Vector3(4000, 1000, 4000), 500);
    }
    CollisionWorld world;
};

// Counts the steps up to the root, which has depth 0; b must not be null.
int DepthOf(const WorldBlock* b)
{
    int depth = 0;
    for (; b->parent; b = b->parent)
        ++depth;
    return depth;
}

TEST_F(CollisionWorldTest, BoundsBuildTheTree)
{
    EXPECT_EQ(world.root.CountBlocks(), 341); // 1 + 4 + 16 + 64 + 256
    const WorldBlock* leaf = &world.root;
    // Child 0 is the low x, low z quarter, so this ends in the corner leaf.
    while (leaf->children)
        leaf = &leaf->children[0];
    // Four halvings take 4000 to 250, and the corner leaf's centre is at -4000 + 250 = -3750.
    // Height is not split, so y keeps the full 1000.
    EXPECT_EQ(DepthOf(leaf), 4);
    EXPECT_FLOAT_EQ(leaf->halfExtents.x, 250.0f);
    EXPECT_FLOAT_EQ(leaf->halfExtents.y, 1000.0f);
    EXPECT_FLOAT_EQ(leaf->centre.x, -3750.0f);
    // Child order: x low/z low, x low/z high, x high/z low, x high/z high.
    EXPECT_LT(world.root.children[1].centre.x, 0.0f);
    EXPECT_GT(world.root.children[1].centre.z, 0.0f);
    EXPECT_GT(world.root.children[2].centre.x, 0.0f);
    EXPECT_LT(world.root.children[2].centre.z, 0.0f);

    // Extents far beyond the cell size, or a cell size of 0, stop at the deepest tree.
    EXPECT_EQ(CollisionWorld::ComputeDepth(Vector3(1e30f, 0, 1e30f), 1), CollisionWorld::MaxDepth);
    EXPECT_EQ(CollisionWorld::ComputeDepth(Vector3(4000, 0, 4000), 0), CollisionWorld::MaxDepth);
    // The short z side holds the depth at 1, although 4000 by 4000 with the same cell gives 4.
    EXPECT_EQ(CollisionWorld::ComputeDepth(Vector3(4000, 0, 100), 500), 1);
}

TEST_F(CollisionWorldTest, ObjectsSitInTheSmallestBlockHoldingTheirSphere)
{
    // A sphere at the origin crosses the borders of all four quarters, so only the root holds it.
    // The one at -3700 spans -3710 to -3690 and fits the leaf from -4000 to -3500. The third
    // shares that spot but is pinned to the root by its flag, and the last gets no block, having
    // only the Updated flag.
    Probe centre(Vector3(0, 0, 0), 10, SceneFlags::Drawable);
    Probe small(Vector3(-3700, 0, -3700), 10, SceneFlags::Drawable);
    Probe fixed(Vector3(-3700, 0, -3700), 10, SceneFlags::Drawable | SceneFlags::FixedInRoot);
    Probe unplaced(Vector3(0, 0, 0), 10, SceneFlags::Updated);
    world.AddObject(&centre);
    world.AddObject(&small);
    world.AddObject(&fixed);
    world.AddObject(&unplaced);
    EXPECT_EQ(centre.block, &world.root);
    ASSERT_NE(small.block, nullptr);
    EXPECT_EQ(small.block->children, nullptr);
    EXPECT_EQ(DepthOf(small.block), 4);
    EXPECT_EQ(fixed.block, &world.root);
    EXPECT_EQ(unplaced.block, nullptr);

    std::vector<std::pair<int, std::string>> lines;
    Debugger::SetRecorder([&](int level, std::string_view line) { lines.emplace_back(level, line); });
    // Lies beyond the bounds of 4000, so it falls back to the root, with one line logged at level
    // 3.
    Probe outside(Vector3(9000, 0, 0), 10, SceneFlags::Drawable);
    world.AddObject(&outside);
    Debugger::SetRecorder(nullptr);
    EXPECT_EQ(outside.block, &world.root);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, 3);
    EXPECT_EQ(lines[0].second, "No block for object!");

    world.RemoveObject(&small);
    EXPECT_EQ(small.block, nullptr);
    // Removing again, or re-placing an object in no block, changes nothing.
    world.RemoveObject(&small);
    world.root.UpdateObject(&small);
    EXPECT_EQ(small.block, nullptr);
    // 1 + 4 + 16 + 64 = 85: removing objects does not prune the tree.
    EXPECT_EQ(world.root.children[0].CountBlocks(), 85);
}

TEST_F(CollisionWorldTest, OnlyMovedOrPhysicalObjectsAreReplaced)
{
    Probe still(Vector3(-3700, 0, -3700), 10, SceneFlags::Updated | SceneFlags::Drawable);
    Probe mover(Vector3(-3700, 0, -3700), 10, SceneFlags::Updated | SceneFlags::Drawable);
    mover.updateResult = 1;
    world.AddObject(&still);
    world.AddObject(&mover);
    WorldBlock* start = still.block;
    // Both probes are moved alike from outside. Only mover returns nonzero from Update, so still
    // keeps a block that no longer matches its position.
    still.position = Vector3(3700, 0, 3700);
    mover.position = Vector3(3700, 0, 3700);
    world.Update(nullptr, nullptr, 0.01f);
    EXPECT_EQ(still.updates, 1);
    EXPECT_EQ(still.block, start);
    EXPECT_NE(mover.block, start);
    EXPECT_GT(mover.block->centre.x, 0.0f);

    auto body = std::make_unique<RigidBody>(new CollisionSphere(1));
    body->Enable();
    body->SetPosition(Vector3(-3700, 0, -3700));
    // 740000 * 0.01 = 7400, which takes the body from x = -3700 to about 3700.
    body->SetLinearVelocity(Vector3(740000, 0, 0)); // across the map in one 0.01 s step
    Probe ship(Vector3(-3700, 0, -3700), 10, SceneFlags::Updated | SceneFlags::Drawable | SceneFlags::Physical);
    ship.body = body.get();
    // Adding a Physical object also lists its body's collision object, and removing it later
    // unlists that and disables the body.
    world.AddObject(&ship);
    EXPECT_TRUE(world.IsListed(body->collisionObject));
    start = ship.block;
    // The ship's Update returns 0, so its new block comes from the physics path: the body moves,
    // PostPhysicsUpdate copies the position, and the object is filed again.
    world.Update(nullptr, nullptr, 0.01f);
    EXPECT_EQ(ship.postSteps, 1);
    EXPECT_GT(ship.position.x, 3000.0f);
    EXPECT_NE(ship.block, start);

    world.RemoveObject(&ship);
    EXPECT_FALSE(world.IsListed(body->collisionObject));
    EXPECT_FALSE(body->IsEnabled());
    // The probes still and mover remain.
    EXPECT_EQ(world.updateList.size(), 2u);
}

TEST_F(CollisionWorldTest, CollectVisibleWalksOccupiedBlocksAndSortsByAnswer)
{
    Probe rootSorted(Vector3(0, 0, 0), 10, SceneFlags::Drawable);
    rootSorted.visibility = 1;
    Probe leafOpaque(Vector3(-3700, 0, -3700), 10, SceneFlags::Drawable);
    Probe leafHidden(Vector3(3700, 0, 3700), 10, SceneFlags::Drawable);
    leafHidden.visibility = 7;
    // Would count as opaque by its answer, but without the Drawable flag it must not be collected.
    Probe notDrawable(Vector3(3700, 0, -3700), 10, SceneFlags::Listed);
    notDrawable.visibility = 2;
    for (Probe* p : {&rootSorted, &leafOpaque, &leafHidden, &notDrawable})
        world.AddObject(p);

    std::vector<SceneObject*> sorted, opaque;
    world.CollectVisible(nullptr, nullptr, sorted, opaque, false);
    EXPECT_EQ(sorted, std::vector<SceneObject*>{&rootSorted});
    EXPECT_EQ(opaque, std::vector<SceneObject*>{&leafOpaque});

    // Emptied so that the second result stands alone. With the last argument true the sorted list
    // is still filled and the opaque one stays empty.
    sorted.clear();
    opaque.clear();
    world.CollectVisible(nullptr, nullptr, sorted, opaque, true);
    EXPECT_EQ(sorted.size(), 1u);
    EXPECT_TRUE(opaque.empty());
}

TEST_F(CollisionWorldTest, NewBoundsTakePlacedObjectsAlong)
{
    Probe p(Vector3(-3700, 0, -3700), 10, SceneFlags::Drawable);
    world.AddObject(&p);
    // Doubling the extents adds one level, as 8000 / 32 = 250, so the leaf size is unchanged. The
    // block pointer must lead into the new tree, since RemoveObject relies on it afterwards.
    world.SetBounds(Vector3(8000, 1000, 8000), 500);
    ASSERT_NE(p.block, nullptr);
    EXPECT_EQ(p.block->children, nullptr);
    EXPECT_FLOAT_EQ(p.block->halfExtents.x, 250.0f);
    world.RemoveObject(&p);
    EXPECT_EQ(p.block, nullptr);
}

} // namespace
} // namespace zk
