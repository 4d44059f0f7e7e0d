/*
 * Checks how waypoints are drawn for debugging and how route units are put on them. The drawing
 * tests share a fixture that swaps the rig's geometry renderer for one that notes each line and
 * still passes it on, so the line list and the rig's log both see a draw. The line shader and
 * material are static members of WaypointSet, so the fixture forgets them before and after each
 * test to keep tests independent. The route tests need no renderer: they compare positions, flags
 * and a log of hook calls, with random draws predicted by reseeding.
 */
#include "game/world/RouteGroup.h"
#include "game/world/WaypointSet.h"
#include "game/world/World.h"
#include "game/world/testing/RecordingServices.h"
#include "game/world/testing/WaypointFixtures.h"
#include "game/world/tests/WorldTestSupport.h"

#include "engine/core/Random.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/tests/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zk {
namespace {

struct Line {
    Vector3 a;
    Vector3 b;
    bool white;  // drawn with the null colour
};

// The facility's geometry renderer, noting every line before it draws it.
class LineRecorder final : public D3D8GeomRenderer {
public:
    using D3D8GeomRenderer::D3D8GeomRenderer;
    // Copies the end points, since the caller's pointers need not outlive the call, and keeps of
    // the colour only whether it was null. Passing the call on keeps the real draw reaching the
    // rig's log.
    void DrawLine(const Vector3* a, const Vector3* b, const uint32_t* colour) override
    {
        lines.push_back({*a, *b, colour == nullptr});
        D3D8GeomRenderer::DrawLine(a, b, colour);
    }
    std::vector<Line> lines;
};

class Waypoints : public ::testing::Test {
protected:
    Waypoints() : recorder(rig.facility)
    {
        WaypointSet::ForgetLineStates();
        original = rig.facility->geomRenderer;
        rig.facility->geomRenderer = &recorder;
    }
    ~Waypoints() override
    {
        // Must happen in the destructor body: recorder is destroyed before rig, so the facility
        // would otherwise be left pointing at a dead renderer while the rig shuts down.
        rig.facility->geomRenderer = original;
        WaypointSet::ForgetLineStates();
    }

    static void ExpectLine(const Line& l, const Vector3& a, const Vector3& b)
    {
        EXPECT_TRUE(l.white);
        EXPECT_EQ(l.a.x, a.x);
        EXPECT_EQ(l.a.y, a.y);
        EXPECT_EQ(l.a.z, a.z);
        EXPECT_EQ(l.b.x, b.x);
        EXPECT_EQ(l.b.y, b.y);
        EXPECT_EQ(l.b.z, b.z);
    }

    // Declared before recorder, whose constructor takes rig.facility; swapping the two would read
    // an unbuilt rig.
    testing::EngineRig rig;
    LineRecorder recorder;
    D3D8GeomRenderer* original = nullptr;
};

TEST_F(Waypoints, MarkerHeightFollowsTheLevel)
{
    struct Case {
        int32_t level;
        float height;
    };
    // The marker rises 20 for level 0 and 20 more per level: level 2 gives 60, so the line runs
    // from y 7 to y 67.
    for (const Case c : {Case{0, 20.0f}, Case{1, 40.0f}, Case{2, 60.0f}}) {
        WaypointSet set;
        testing::FillWaypointSet(set, {{5, 7, -3}}, {}, c.level);
        // The recorder outlives each set, so without this the second round would find two lines.
        recorder.lines.clear();
        set.DebugDraw();
        ASSERT_EQ(recorder.lines.size(), 1u) << c.level;  // no links: the marker alone
        ExpectLine(recorder.lines[0], {5, 7, -3}, {5, 7 + c.height, -3});
    }
    // Nothing clears the log between rounds, so three rounds of one line each add up to 3.
    EXPECT_EQ(rig.log->Count("DrawFromMemory"), 3u);
}

TEST_F(Waypoints, AMutualLinkIsDrawnFromBothEnds)
{
    WaypointSet set;
    // The single pair {0, 1} links both ways. Each waypoint draws its marker, then its links, in
    // index order: three markers and two link lines make five.
    testing::FillWaypointSet(set, {{0, 0, 0}, {100, 0, 0}, {0, 0, 50}}, {{0, 1}});
    set.DebugDraw();
    ASSERT_EQ(recorder.lines.size(), 5u);
    ExpectLine(recorder.lines[0], {0, 0, 0}, {0, 20, 0});
    ExpectLine(recorder.lines[1], {0, 0, 0}, {100, 0, 0});
    ExpectLine(recorder.lines[2], {100, 0, 0}, {100, 20, 0});
    ExpectLine(recorder.lines[3], {100, 0, 0}, {0, 0, 0});
    ExpectLine(recorder.lines[4], {0, 0, 50}, {0, 20, 50});
}

TEST_F(Waypoints, OnlyTheFirstSetMakesTheLineStates)
{
    // Counted before any set exists; the fixture has already dropped the line states, so the first
    // constructor has to make them.
    const size_t shaders = rig.facility->shaderManager.Shaders().size();
    WaypointSet first;
    ASSERT_NE(WaypointSet::lineShader, nullptr);
    ASSERT_NE(WaypointSet::lineMaterial, nullptr);
    Shader* shader = WaypointSet::lineShader;
    Material* material = WaypointSet::lineMaterial;
    // Read once the first set is built, so equality below shows that further sets take no extra
    // reference.
    const int32_t shaderRefs = shader->referenceCount;
    const int32_t materialRefs = material->referenceCount;
    EXPECT_EQ(rig.facility->shaderManager.Shaders().size(), shaders + 1);

    WaypointSet second;
    WaypointSet third;
    EXPECT_EQ(WaypointSet::lineShader, shader);
    EXPECT_EQ(WaypointSet::lineMaterial, material);
    EXPECT_EQ(shader->referenceCount, shaderRefs);
    EXPECT_EQ(material->referenceCount, materialRefs);
    EXPECT_EQ(rig.facility->shaderManager.Shaders().size(), shaders + 1);
}

TEST_F(Waypoints, AnEmptyOrClearedSetDrawsNothingButLeavesTheLineStatesCurrent)
{
    WaypointSet set;
    // Clearing a set that was never filled must leave a zero count and a null array.
    set.Clear();
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.waypoints, nullptr);
    testing::FillWaypointSet(set, {{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
    set.Clear();
    EXPECT_EQ(set.count, 0);
    rig.log->Clear();
    // The states are made current even with no waypoint to draw, which is what the checks after
    // the empty list rely on.
    set.DebugDraw();
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_EQ(rig.facility->shaderManager.CurrentShader(), WaypointSet::lineShader);
    EXPECT_EQ(rig.facility->shaderManager.CurrentMaterial(), WaypointSet::lineMaterial);
    // Unlit, no depth test, depth writes on.
    using port::gfx::RenderState;
    EXPECT_EQ(rig.Device().GetRenderState(RenderState::Lighting), 0u);
    EXPECT_EQ(rig.Device().GetRenderState(RenderState::DepthEnable), 0u);
    EXPECT_EQ(rig.Device().GetRenderState(RenderState::DepthWriteEnable), 1u);
}

// Notes its trips out of the scene and back.
class Unit final : public RouteUnit {
public:
    explicit Unit(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name))
    {
        flags = SceneFlags::Listed;
    }
    void OnRemoving(WorldBase*) override { log_->push_back("remove " + name_); }
    void OnAdding(WorldBase*) override { log_->push_back("add " + name_); }

private:
    // Not owned; the log must outlive the unit.
    std::vector<std::string>* log_;
    std::string name_;
};

TEST(RouteUnit, PlacedOnAWaypointWithWhatItCarries)
{
    std::vector<std::string> log;
    Unit unit(&log, "u");
    SceneObject carried;
    unit.attachment = &carried;
    // Nonzero progress and zeroed change marks make the effects visible: placement has to reset
    // the first and set the second, on the unit and on its attachment alike.
    unit.progress[0] = 4;
    unit.progress[1] = 9;
    unit.position.changed = 0;
    carried.position.changed = 0;
    Waypoint w;
    w.position = Vector3(10, 20, 30);
    unit.PlaceOnWaypoint(&w);
    EXPECT_EQ(unit.progress[0], 0);
    EXPECT_EQ(unit.progress[1], 0);
    EXPECT_EQ(unit.currentWaypoint, &w);
    EXPECT_EQ(unit.position.y, 20.0f);
    EXPECT_EQ(unit.position.changed, 1);
    EXPECT_EQ(carried.position.z, 30.0f);
    EXPECT_EQ(carried.position.changed, 1);
}

TEST(RouteGroups, UnitsGoToDrawnCandidatesAndAGroupWithoutCandidatesIsSkipped)
{
    testing::ScratchDataRoot root;
    testing::ScopedRecordingServices services;
    World world;
    // Each waypoint's x is its index times 100, so a unit's x alone tells where it went: 500 means
    // waypoint 5.
    world.waypoints.resize(6);
    for (size_t i = 0; i < world.waypoints.size(); ++i)
        world.waypoints[i].position = Vector3(float(i) * 100, 0, 0);
    std::vector<std::string> log;
    Unit a(&log, "a"), b(&log, "b"), c(&log, "c"), stay(&log, "stay");
    for (Unit* u : {&a, &b, &c, &stay}) {
        // No waypoint has a negative x, so -1 still in place afterwards proves a unit was not
        // moved.
        u->position = Vector3(-1, -1, -1);
        u->resetFlag = 1;
        world.AddObject(u);
    }
    world.routeGroups.resize(2);
    // A unit but no candidates. This group comes first, so a random draw spent on it would shift
    // the results expected for a, b and c.
    world.routeGroups[0].units = {&stay};
    world.routeGroups[1].candidates = {5, 2, 3};
    world.routeGroups[1].units = {&a, &b, &c};

    // Seeding twice with the same value replays the sequence: the loop predicts one draw per unit,
    // in order. A remainder of 1 picks candidate 2, hence x 200.
    Random::Seed(77);
    std::vector<float> expected;
    for (int i = 0; i < 3; ++i)
        expected.push_back(world.waypoints[size_t(world.routeGroups[1].candidates[size_t(Random::Next() % 3)])].position.x);
    Random::Seed(77);
    // AddObject has already run the OnAdding hooks, which would otherwise head the list.
    log.clear();
    world.PlaceRouteUnits();

    EXPECT_EQ(a.position.x, expected[0]);
    EXPECT_EQ(b.position.x, expected[1]);
    EXPECT_EQ(c.position.x, expected[2]);
    EXPECT_EQ(stay.position.x, -1.0f);
    EXPECT_EQ(stay.resetFlag, 1);
    EXPECT_EQ(a.resetFlag + b.resetFlag + c.resetFlag, 0);
    // Each unit leaves the scene and returns before the next is touched.
    EXPECT_EQ(log, (std::vector<std::string>{"remove a", "add a", "remove b", "add b", "remove c", "add c"}));
    // The units are destroyed before world, so they are taken out first to leave it no pointers to
    // dead objects.
    for (Unit* u : {&a, &b, &c, &stay})
        world.RemoveObject(u);
}

} // namespace
} // namespace zk
