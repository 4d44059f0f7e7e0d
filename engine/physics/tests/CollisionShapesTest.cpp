/*
 * Checks how meshes, groups and handles collide in a PhysicsWorld without gravity, mostly by
 * counting listener calls. Most tests call world.Collide on one pair and read the answer; the
 * group tests run StepOnce, so that listing, the pass and delayed additions take part too. The
 * listeners are plain counters whose mask decides which callbacks reach them, and a mesh must be
 * built after its arrays are filled and before it collides. Tests that check log lines put a
 * recorder into Debugger and take it out again before they read what it collected.
 */
#include "PhysicsTestSupport.h"

#include "engine/core/Debugger.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace zk {
namespace {

using test::RecordingListener;
using test::SphereBody;

// A flat square of two triangles at y = 0, 20 units wide.
void FillSquare(CollisionTriMesh& mesh)
{
    // The triangles share the diagonal from (-10, 0, -10) to (10, 0, 10). Both are wound so that
    // the cross product of their edges points up: for the first, (0, 0, 20) x (20, 0, 20) = (0,
    // 400, 0). The tests place balls and rays on that upper side. Both arrays are replaced, not
    // extended, and Build is left to the caller.
    mesh.Vertices() = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}};
    mesh.Indices() = {0, 1, 2, 0, 2, 3};
}

// Accepts every triangle and ray hit by default and counts what it is asked, so a test can tell a
// callback that was not made from one that answered true.
struct TriangleListener : CollisionListener {
    // The mask belongs to the base class, so it is assigned in the body; a member initialiser list
    // cannot name it.
    explicit TriangleListener(uint32_t mask_) { mask = mask_; }
    bool AcceptTriangle(CollisionObject*, CollisionObject*, int triangle) override
    {
        ++asked;
        return triangle != rejected;
    }
    bool AcceptRayTriangle(CollisionObject*, CollisionObject* ray, int, float, float) override
    {
        ++rayAsked;
        lastRay = ray;
        return acceptRay;
    }
    void OnTriangles(const int32_t*, int count) override { listed += count; }
    // No triangle has index -1, so while this value stands AcceptTriangle answers true for all of
    // them.
    int rejected = -1;
    int asked = 0;
    int rayAsked = 0;
    int listed = 0;
    bool acceptRay = true;
    CollisionObject* lastRay = nullptr;
};

class CollisionShapesTest : public ::testing::Test {
protected:
    CollisionShapesTest() { world.SetGravity(Vector3(0, 0, 0)); }
    // As a fixture member the world is new for each test and outlives the objects a test body
    // creates on its stack.
    PhysicsWorld world;
};

TEST_F(CollisionShapesTest, TriangleFiltersFollowTheListenersMasks)
{
    struct Case {
        const char* name;
        uint32_t mask;      // 0: no listener at all
        bool defaultAnswer; // use the base class's AcceptTriangle
        bool contact;
    };
    // Overrides nothing, so the answer under test is the base class's own.
    struct DefaultListener : CollisionListener {
        explicit DefaultListener(uint32_t m) { mask = m; }
    };
    // The second and third rows use the same listener class and differ only in the mask: without
    // the bit the rejecting default is not consulted and the contact stands, with it the contact
    // is lost.
    const Case cases[] = {
        {"no listener", 0, false, true},
        {"listener without the bit", CollisionListener::MaskOnTouch, true, true},
        {"default AcceptTriangle rejects", CollisionListener::MaskAcceptTriangle, true, false},
        {"own AcceptTriangle accepts", CollisionListener::MaskAcceptTriangle, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionTriMesh mesh;
        FillSquare(mesh);
        ASSERT_TRUE(mesh.Build());
        DefaultListener plain(c.mask);
        TriangleListener own(c.mask);
        // Mask 0 adds no listener. The cast gives both arms of the conditional one type, since
        // pointers to two sibling classes do not convert to each other.
        if (c.mask)
            mesh.AddListener(c.defaultAnswer ? static_cast<CollisionListener*>(&plain) : &own);
        CollisionSphere ball(1);
        // With radius 1 and its centre at 0.5, the ball reaches 0.5 below the plane of the square,
        // well inside the outer edges.
        ball.SetPosition(Vector3(2, 0.5f, 3));
        EXPECT_EQ(world.Collide(&mesh, &ball), c.contact);
    }
}

TEST_F(CollisionShapesTest, TriangleArrayAndRayCallbacks)
{
    CollisionTriMesh mesh;
    FillSquare(mesh);
    ASSERT_TRUE(mesh.Build());
    // MaskAcceptTriangle is left out, so the sphere's contact does not hang on AcceptTriangle.
    TriangleListener listener(CollisionListener::MaskOnTriangles | CollisionListener::MaskAcceptRayTriangle);
    mesh.AddListener(&listener);

    CollisionSphere ball(1);
    ball.SetPosition(Vector3(0, 0.5f, 0));
    EXPECT_TRUE(world.Collide(&mesh, &ball));
    // The number of triangles listed depends on how the ball lies across the diagonal, so only a
    // count above zero is required.
    EXPECT_GT(listener.listed, 0);

    CollisionRay ray(100);
    // Starting at y = 50 and pointing down, the ray meets the square after 50 of its 100 units.
    ray.Set(Vector3(3, 50, 2), Vector3(0, -1, 0));
    EXPECT_TRUE(world.Collide(&mesh, &ray));
    EXPECT_GT(listener.rayAsked, 0);
    EXPECT_EQ(listener.lastRay, &ray);
    // Nothing but the answer changes here, so the lost contact must come from the listener's
    // refusal.
    listener.acceptRay = false;
    EXPECT_FALSE(world.Collide(&mesh, &ray));
    // The ray now ends at y = 40. Accepting is switched back on so that only the length can
    // explain the miss.
    ray.SetLength(10); // too short to reach now
    listener.acceptRay = true;
    EXPECT_FALSE(world.Collide(&mesh, &ray));
}

// A listener of a mesh may delete the mesh, or the object or ray it meets, from inside its own
// triangle callback: nothing of either is read afterwards (the sanitizer watches), no later
// listener hears of them, and the world goes on.
TEST_F(CollisionShapesTest, DeletingInsideATriangleCallbackIsSafe)
{
    enum class Callback { Accept, Array, Ray };
    struct Case {
        const char* name;
        Callback callback;
        bool mesh; // the mesh is deleted, else the other object
    };
    const Case cases[] = {
        {"AcceptTriangle deletes the mesh", Callback::Accept, true},
        {"AcceptTriangle deletes the sphere", Callback::Accept, false},
        {"OnTriangles deletes the mesh", Callback::Array, true},
        {"OnTriangles deletes the sphere", Callback::Array, false},
        {"AcceptRayTriangle deletes the mesh", Callback::Ray, true},
        {"AcceptRayTriangle deletes the ray", Callback::Ray, false},
    };
    struct Deleter : CollisionListener {
        bool AcceptTriangle(CollisionObject*, CollisionObject*, int) override { return Act(); }
        void OnTriangles(const int32_t*, int) override { Act(); }
        bool AcceptRayTriangle(CollisionObject*, CollisionObject*, int, float, float) override { return Act(); }
        // Runs the deletion once. The exchange empties victim before the call, so a further
        // callback would count but not delete again. The answer is true, so a contact is not
        // dropped because the listener refused it.
        bool Act()
        {
            ++calls;
            if (victim)
                std::exchange(victim, nullptr)();
            return true;
        }
        std::function<void()> victim;
        int calls = 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto triangles = std::make_unique<CollisionTriMesh>();
        FillSquare(*triangles);
        ASSERT_TRUE(triangles->Build());
        // Both pointers are held as the base type so that the conditional in the victim lambda
        // names one of the two unique_ptr objects itself, and reset acts on that one.
        std::unique_ptr<CollisionObject> mesh = std::move(triangles);
        std::unique_ptr<CollisionObject> other;
        if (c.callback == Callback::Ray) {
            auto ray = std::make_unique<CollisionRay>(100);
            ray->Set(Vector3(3, 50, 2), Vector3(0, -1, 0));
            other = std::move(ray);
        } else {
            other = std::make_unique<CollisionSphere>(1);
            other->SetPosition(Vector3(2, 0.5f, 3));
        }
        Deleter deleter;
        deleter.mask = c.callback == Callback::Accept  ? CollisionListener::MaskAcceptTriangle
                       : c.callback == Callback::Array ? CollisionListener::MaskOnTriangles
                                                       : CollisionListener::MaskAcceptRayTriangle;
        // Has the same mask but no victim, so it only counts. It must be added after deleter, as
        // its expected count of 0 means that the deletion stopped the calls to later listeners.
        Deleter after;
        after.mask = deleter.mask;
        mesh->AddListener(&deleter);
        mesh->AddListener(&after);
        deleter.victim = [&] { (c.mesh ? mesh : other).reset(); };
        world.Collide(mesh.get(), other.get());
        EXPECT_EQ(deleter.calls, 1);
        EXPECT_EQ(after.calls, 0);
        // The pass has to be closed even when one of its objects vanished half way.
        EXPECT_FALSE(world.InCollidePass());
        EXPECT_TRUE(c.mesh ? mesh == nullptr : other == nullptr);
    }
    // The world goes on with new objects.
    CollisionTriMesh mesh;
    FillSquare(mesh);
    ASSERT_TRUE(mesh.Build());
    CollisionSphere ball(1);
    ball.SetPosition(Vector3(0, 0.5f, 0));
    EXPECT_TRUE(world.Collide(&mesh, &ball));
}

TEST_F(CollisionShapesTest, TriMeshRejectsBadIndicesAndRebuilds)
{
    std::vector<std::string> lines;
    // The lambda holds lines by reference, so the recorder must be cleared before the vector goes.
    // The checks in between are EXPECT, which do not return early and so cannot skip the clearing.
    Debugger::SetRecorder([&](int, std::string_view line) { lines.emplace_back(line); });
    CollisionTriMesh mesh;
    FillSquare(mesh);
    // Three kinds of bad input follow: index 7 with only vertices 0 to 3, a count that is no
    // multiple of three, and a negative index. Each failed build is expected to log one line.
    mesh.Indices() = {0, 1, 7};
    EXPECT_FALSE(mesh.Build());
    mesh.Indices() = {0, 1};
    EXPECT_FALSE(mesh.Build());
    mesh.Indices() = {0, -1, 2};
    EXPECT_FALSE(mesh.Build());
    Debugger::SetRecorder(nullptr);
    EXPECT_EQ(lines.size(), 3u);

    // Built twice: the second build replaces the first (no leak under the sanitizer build).
    FillSquare(mesh);
    ASSERT_TRUE(mesh.Build());
    // The new triangle lies far from the old square, so a ball at the origin touches only if the
    // first build's data is still in use. The point (105, 115) is inside, as the triangle covers
    // the half where z is at least x.
    mesh.Vertices() = {{100, 0, 100}, {100, 0, 120}, {120, 0, 120}};
    mesh.Indices() = {0, 1, 2};
    ASSERT_TRUE(mesh.Build());
    CollisionSphere ball(1);
    ball.SetPosition(Vector3(0, 0.5f, 0));
    EXPECT_FALSE(world.Collide(&mesh, &ball));
    ball.SetPosition(Vector3(105, 0.5f, 115));
    EXPECT_TRUE(world.Collide(&mesh, &ball));

    // An empty mesh builds and touches nothing.
    CollisionTriMesh empty;
    EXPECT_TRUE(empty.Build());
    EXPECT_FALSE(world.Collide(&empty, &ball));
}

TEST_F(CollisionShapesTest, GroupDepthIsClampedAndLogged)
{
    struct Case {
        Vector3 half;
        float cell;
        int depth;
    };
    // Rows one and three differ only in x yet share a depth, so the longer side does not decide
    // it. A z width of 1000 halved four times gives 62.5, the first value not above 100. A cell as
    // wide as the group still expects 1, while huge extents and cells of zero or less expect
    // MaxDepth.
    const Case cases[] = {
        {{1000, 10, 500}, 100, 4},
        {{1000, 10, 500}, 1000, 1},
        {{500, 10, 500}, 100, 4},
        {{1e30f, 10, 1e30f}, 1, CollisionGroup::MaxDepth},
        {{1000, 10, 1000}, 0, CollisionGroup::MaxDepth},
        {{1000, 10, 1000}, -5, CollisionGroup::MaxDepth},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollisionGroup::ComputeDepth(BoundingBox(Vector3(), c.half), c.cell), c.depth);

    std::vector<std::pair<int, std::string>> lines;
    // Set before the group is made, because the line is logged during its construction.
    Debugger::SetRecorder([&](int level, std::string_view line) { lines.emplace_back(level, line); });
    CollisionGroup group(BoundingBox(Vector3(), Vector3(1000, 10, 500)), 100);
    Debugger::SetRecorder(nullptr);
    EXPECT_EQ(group.Depth(), 4);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, 1);
    EXPECT_EQ(lines[0].second, "CollisionGroup depth = 4");
    EXPECT_TRUE(group.HasFlag(CollisionFlags::AlwaysTested));
}

TEST_F(CollisionShapesTest, GroupReportsContactsAgainstItsInnerObjects)
{
    SurfaceParams ground(100, 0, 0, 0.25f);
    CollisionGroup group(BoundingBox(Vector3(), Vector3(1000, 100, 1000)), 100);
    // The sizes are full widths, so the tops are at y = 1 and the boxes overlap for x from -1 to
    // 1.
    CollisionBox left(Vector3(10, 2, 10)), right(Vector3(10, 2, 10));
    left.SetPosition(Vector3(-4, 0, 0)); // x from -9 to 1
    right.SetPosition(Vector3(4, 0, 0)); // x from -1 to 9
    left.surface = &ground;
    group.Add(&left);
    group.Add(&right);
    group.AddToWorld();
    RecordingListener groupListener(CollisionListener::MaskOnTouch);
    RecordingListener leftListener(CollisionListener::MaskOnTouch | CollisionListener::MaskIgnoreCollision);
    leftListener.ignore = true; // inner objects are not filtered again
    group.AddListener(&groupListener);
    left.AddListener(&leftListener);

    auto ball = SphereBody(1, Vector3(-7, 1.5f, 0));
    ball->SetKinematic(); // stays where it is put
    RecordingListener ballListener(CollisionListener::MaskOnTouch);
    ball->collisionObject->AddListener(&ballListener);
    world.StepOnce(0.01f);
    // Contacts are reported on the inner box, not on the group that holds it; both sides of the
    // pair name left.
    EXPECT_EQ(groupListener.touches, 0);
    EXPECT_EQ(leftListener.touches, 1);
    EXPECT_EQ(leftListener.lastSelf, &left);
    EXPECT_EQ(leftListener.lastOther, ball->collisionObject);
    EXPECT_EQ(ballListener.lastOther, &left);

    // The ball straddles both boxes: one touch per inner pair.
    ball->SetPosition(Vector3(0, 1.5f, 0));
    ballListener.touches = 0;
    world.StepOnce(0.01f);
    EXPECT_EQ(ballListener.touches, 2);

    // Adding inside a callback waits for the end of the pass.
    CollisionBox late(Vector3(2, 2, 2));
    late.SetPosition(Vector3(0, 1.5f, 0));
    // This runs once per touch, so late is handed to the group twice in the same pass, and the
    // second Add must do no harm.
    ballListener.onTouch = [&](CollisionObject*, CollisionObject*) { group.Add(&late); };
    world.StepOnce(0.01f);
    EXPECT_EQ(dGeomGetSpace(late.geom), group.Space());
    // The count went from 2 to 4, so late was not yet tested in the step that added it, although
    // it is in the group's space when the step returns.
    EXPECT_EQ(ballListener.touches, 4);
    // Cleared so that the next step adds nothing; its three touches, left, right and late, bring
    // the count to 7.
    ballListener.onTouch = nullptr;
    world.StepOnce(0.01f);
    EXPECT_EQ(ballListener.touches, 7);
}

TEST_F(CollisionShapesTest, GroupMayGoBeforeItsObjects)
{
    // Declared outside the inner scope so that it outlives the group.
    auto box = std::make_unique<CollisionBox>(Vector3(1, 1, 1));
    {
        CollisionGroup group(BoundingBox(Vector3(), Vector3(100, 100, 100)), 50);
        group.Add(box.get());
        group.AddToWorld();
        world.StepOnce(0.01f);
    }
    // The group's end takes the geom out of its space and leaves it alive, so the box can still be
    // queried, and the group also drops off the world's list.
    EXPECT_EQ(dGeomGetSpace(box->geom), nullptr);
    EXPECT_TRUE(world.objects.empty());
}

TEST_F(CollisionShapesTest, CollisionHandleWakesAndAdds)
{
    CollisionBox box(Vector3(1, 1, 1));
    SurfaceParams surface(3, 0, 0, 0);
    // The box is not added to the world by hand: the handle and its SetSurface call must leave it
    // awake, listed and pointing at the caller's surface object itself, not at a copy.
    CollisionHandle handle(&box);
    handle.SetSurface(&surface);
    EXPECT_TRUE(box.HasFlag(CollisionFlags::Awake));
    EXPECT_TRUE(world.IsListed(&box));
    EXPECT_EQ(box.surface, &surface);
    Vector3 p;
    box.SetPosition(Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(box.GetPosition(p).z, 3.0f);
}

} // namespace
} // namespace zk
