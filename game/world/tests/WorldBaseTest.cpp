/*
 * Checks the zone origin chosen for a map kind, and how WorldBase registers, collects, sorts and
 * draws its objects and sets its bounds. Probe objects write their hooks and draws to one shared
 * log, so the order of calls can be compared as a list of strings. Tests that add objects and then
 * check draws must clear that log in between, because adding writes to it as well.
 */
#include "game/world/MapKind.h"
#include "game/world/World.h"
#include "game/world/WorldBase.h"
#include "game/world/testing/RecordingServices.h"

#include "engine/base/SceneObject.h"
#include "engine/render/Camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zk {
namespace {

using testing::ScopedRecordingServices;

TEST(ZoneOrigin, FollowsTheRunningMissionsMapKind)
{
    ScopedRecordingServices services;
    Globals().missionRunner = std::make_unique<testing::RecordingMissionRunner>(&services.log);
    struct Case {
        int32_t kind;
        Vector3 origin;
    };
    // Air and sea lie 90000 either side of land on x; kinds outside the three named ones, here 3
    // and -1, fall back to zero like land.
    const Case cases[] = {{MapAir, {90000, 0, 0}}, {MapLand, {0, 0, 0}}, {MapSea, {-90000, 0, 0}},
                          {3, {0, 0, 0}},          {-1, {0, 0, 0}}};
    for (const Case& c : cases) {
        // GetZoneOrigin takes no argument and reads the kind from the global runner, so it has to
        // be set before each call.
        services.Runner().mapKind = c.kind;
        const Vector3 o = World::GetZoneOrigin();
        EXPECT_EQ(o.x, c.origin.x) << c.kind;
        EXPECT_EQ(o.y, 0.0f) << c.kind;
        EXPECT_EQ(o.z, 0.0f) << c.kind;
    }
}

// Records its hooks and draws, with whether the collision world held it at each hook.
class Probe final : public SceneObject {
public:
    Probe(std::vector<std::string>* log, std::string name, Vector3 at) : log_(log), name_(std::move(name))
    {
        position = at;
        flags = SceneFlags::Drawable | SceneFlags::Listed;
    }
    int QueryVisibility(WorldBase*, Camera*) override { return list; }
    void Render(WorldBase*, Camera*) override { log_->push_back("draw " + name_); }
    void OnAdding(WorldBase*) override { Hook("OnAdding"); }
    void OnAdded(WorldBase*) override { Hook("OnAdded"); }
    void OnRemoving(WorldBase*) override { Hook("OnRemoving"); }
    void OnRemoved(WorldBase*) override { Hook("OnRemoved"); }

    // The answer given to CollectVisible: 2 puts the probe in opaqueList, 0 keeps it out of both
    // lists.
    int list = 1;

private:
    void Hook(const char* what)
    {
        // A non-null block means the collision world holds the object at this moment, so the
        // suffix shows which side of the registration a hook ran on.
        log_->push_back(std::string(what) + (block ? " listed" : " unlisted"));
    }

    std::vector<std::string>* log_;
    std::string name_;
};

class WorldBaseCase : public ::testing::Test {
protected:
    WorldBase world;
    Camera camera;
    std::vector<std::string> log;
};

TEST_F(WorldBaseCase, HooksRunAroundTheRegistrationInOrder)
{
    Probe p(&log, "p", {0, 0, 0});
    world.AddObject(&p);
    world.RemoveObject(&p);
    EXPECT_EQ(log, (std::vector<std::string>{"OnAdding unlisted", "OnAdded listed", "OnRemoving listed",
                                             "OnRemoved unlisted"}));
}

TEST_F(WorldBaseCase, SortedPassDrawsFarthestFirstTiesInCollectionOrderAndTheCameraLast)
{
    // From x 10, far is 50 away, east and west are both 10 away, and atCamera is at distance 0.
    camera.position = Vector3(10, 0, 0);
    Probe atCamera(&log, "camera", {10, 0, 0});
    Probe east(&log, "east", {20, 0, 0});
    Probe west(&log, "west", {0, 0, 0});  // as far as east
    Probe far(&log, "far", {10, 50, 0});
    // Filled by hand, so no object is added and the log holds draws alone.
    world.sortedList = {&atCamera, &east, &west, &far};
    world.RenderSorted(&camera);
    EXPECT_EQ(log, (std::vector<std::string>{"draw far", "draw east", "draw west", "draw camera"}));

    // The same objects collected the other way round: the tie follows the new order.
    log.clear();
    world.sortedList = {&west, &east};
    world.RenderSorted(&camera);
    EXPECT_EQ(log, (std::vector<std::string>{"draw west", "draw east"}));
    // The first pass needed four flags; the later pass over two objects must not cut them back.
    EXPECT_GE(world.drawnFlags.size(), 4u);  // kept, never shrunk
}

TEST_F(WorldBaseCase, CollectVisibleEmptiesAndRefillsBothListsAndOpaqueDrawsInOrder)
{
    Probe a(&log, "a", {0, 0, 0});
    Probe b(&log, "b", {1, 0, 0});
    Probe hidden(&log, "hidden", {2, 0, 0});
    a.list = 2;
    b.list = 2;
    hidden.list = 0;
    for (Probe* p : {&a, &b, &hidden})
        world.AddObject(p);
    // A stale entry: hidden answers 0 and is not collected again, so the list ends empty only if
    // CollectVisible clears it first.
    world.sortedList = {&hidden};
    world.CollectVisible(&camera, true);
    EXPECT_TRUE(world.sortedList.empty());
    EXPECT_EQ(world.opaqueList, (std::vector<SceneObject*>{&a, &b}));
    // Drops the lines written by the adding hooks.
    log.clear();
    world.RenderOpaque(&camera);
    EXPECT_EQ(log, (std::vector<std::string>{"draw a", "draw b"}));
    // The probes are locals and die before the fixture's world, so it must let go of them here.
    for (Probe* p : {&a, &b, &hidden})
        world.RemoveObject(p);
}

TEST_F(WorldBaseCase, SetBoundsTakesTheLargestMagnitudesWithHeightTimesHundred)
{
    // With no vertices the extents are zero, whatever the second argument.
    world.SetBounds({}, 4000.0f);
    EXPECT_EQ(world.collisionWorld.root.halfExtents.x, 0.0f);
    EXPECT_EQ(world.collisionWorld.root.halfExtents.y, 0.0f);
    EXPECT_EQ(world.collisionWorld.root.halfExtents.z, 0.0f);

    // Each axis takes its largest absolute value, possibly from different vertices: x from -300, z
    // from -800, and y from -5, which times 100 gives 500.
    const std::vector<Vector3> vertices = {{-300, 2, 10}, {100, -5, -800}, {250, 1, 700}};
    world.SetBounds(vertices, 4000.0f);
    EXPECT_EQ(world.collisionWorld.root.halfExtents.x, 300.0f);
    EXPECT_EQ(world.collisionWorld.root.halfExtents.y, 500.0f);
    EXPECT_EQ(world.collisionWorld.root.halfExtents.z, 800.0f);
}

} // namespace
} // namespace zk
