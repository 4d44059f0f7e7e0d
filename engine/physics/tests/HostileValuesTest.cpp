// Values that ODE aborts the process on, driven in from outside the physics layer: each is
// refused with one log line and the previous value stays; the world then collides and steps.

#include "PhysicsTestSupport.h"

#include "engine/core/Debugger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace zk {
namespace {

// Feeds each bad value through a setter or constructor on a freshly built Scene, using a table
// whose rows hold the call, the text its log line must contain and a check of the state
// afterwards. The check runs before the scene is stepped, because contacts and motion would change
// the values being compared; after the steps only finiteness is asked for. Log lines arrive
// through the recorder of Debugger, which is shared by the whole process and so is installed only
// around the calls under test. A second test sends extreme but usable values the same way and
// expects no line.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// NaN compares equal to nothing, so a NaN that got through fails here as surely as a wrong number.
void ExpectVector(const Vector3& v, const Vector3& expected)
{
    EXPECT_FLOAT_EQ(v.x, expected.x);
    EXPECT_FLOAT_EQ(v.y, expected.y);
    EXPECT_FLOAT_EQ(v.z, expected.z);
}

// Two overlapping awake spheres, A moving and turning, and a ray over A, so that whatever got
// through to ODE would be collided and stepped.
struct Scene {
    Scene()
    {
        world.SetGravity(Vector3(0, 0, 0));
        a = test::SphereBody(1, Vector3(0, 0, 0));
        // The centres are 1.5 apart and the radii add up to 2, so the spheres overlap by 0.5 from
        // the first step.
        b = test::SphereBody(1, Vector3(1.5f, 0, 0));
        a->SetLinearVelocity(Vector3(1, 0, 0));
        a->SetAngularVelocity(Vector3(0, 1, 0));
        ray.Set(Vector3(0, 5, 0), Vector3(0, -1, 0));
        // Ghost keeps the ray's contacts from pushing A, so the ray is collided without disturbing
        // the bodies.
        ray.SetFlag(CollisionFlags::AlwaysTested | CollisionFlags::Ghost, true);
        ray.AddToWorld();
    }
    // A body for a shape made by a case, overlapping A.
    void AddBody(CollisionObject* shape)
    {
        // The body takes over the shape, which the cases pass straight from new.
        extra = std::make_unique<RigidBody>(shape);
        // A refused size leaves a shape of extent 0; at 0.5 from the centre of A it still lies
        // inside that sphere.
        extra->SetPosition(Vector3(0.5f, 0, 0));
        extra->Enable();
        extra->AddToWorld();
    }
    // A group made by a case, holding a sphere that overlaps A.
    void AddGroup(const BoundingBox& bounds)
    {
        group = std::make_unique<CollisionGroup>(bounds, 10.0f);
        inner.SetPosition(Vector3(0.5f, 0, 0));
        group->Add(&inner);
        group->AddToWorld();
    }

    // Declared first: the bodies, ray and group join it without being handed it, and members are
    // destroyed in reverse, so it also goes last.
    PhysicsWorld world;
    std::unique_ptr<RigidBody> a;
    std::unique_ptr<RigidBody> b;
    std::unique_ptr<RigidBody> extra;
    CollisionRay ray{10.0f};
    CollisionSphere inner{1.0f};
    // Declared after inner, so the group is destroyed while the sphere it was given still exists.
    std::unique_ptr<CollisionGroup> group;
};

Vector3 PositionOf(const RigidBody& body)
{
    Vector3 p;
    return body.GetPosition(p);
}

TEST(HostileValues, AreRefusedWithOneLogLineAndThePreviousValueStays)
{
    // The scene is a parameter because the table is built once, before any of the scenes exist.
    struct Case {
        const char* name;
        const char* logged; // what the refusal's log line says
        std::function<void(Scene&)> act;
        std::function<void(Scene&)> kept;
    };
    auto bodyAt = [](Vector3 expected) {
        // Captured by value, as the parameter is gone by the time the returned check runs.
        return [expected](Scene& s) { ExpectVector(PositionOf(*s.a), expected); };
    };
    auto identityOrientation = [](Scene& s) {
        Quaternion q;
        s.a->GetOrientation(q);
        // For a unit quaternion w = 1 leaves x, y and z at 0, so one component is enough. A has an
        // angular velocity but has not been stepped yet, hence no turn.
        EXPECT_FLOAT_EQ(q.w, 1.0f);
    };
    auto identityRotation = [](Scene& s) {
        EXPECT_DOUBLE_EQ(dGeomGetRotation(s.b->collisionObject->geom)[0], 1.0);
    };
    auto radiusOfB = [](Scene& s) { EXPECT_DOUBLE_EQ(dGeomSphereGetRadius(s.b->collisionObject->geom), 1.0); };
    // A new shape has no previous value to keep; a refused radius leaves 0.
    auto extraRadius0 = [](Scene& s) { EXPECT_DOUBLE_EQ(dGeomSphereGetRadius(s.extra->collisionObject->geom), 0.0); };
    auto extraBox0 = [](Scene& s) {
        dVector3 lengths;
        dGeomBoxGetLengths(s.extra->collisionObject->geom, lengths);
        // The sum is enough for these cases: (1, -1, 1) getting through would give 1, and (1, 1,
        // NaN) would give NaN.
        EXPECT_DOUBLE_EQ(lengths[0] + lengths[1] + lengths[2], 0.0);
    };
    // Set must refuse start and direction together. The cases offer a start y of 1 or 0 and a
    // direction y of 0, so the y values 5 and -1 show that neither half was taken.
    auto rayKept = [](Scene& s) {
        dVector3 start, direction;
        dGeomRayGet(s.ray.geom, start, direction);
        EXPECT_DOUBLE_EQ(start[1], 5.0);
        EXPECT_DOUBLE_EQ(direction[1], -1.0);
    };
    auto groupDepth1 = [](Scene& s) { EXPECT_EQ(s.group->Depth(), 1); };
    // Only x is bad, so one unusable component has to refuse the whole vector.
    const Vector3 nanVector(NaN, 0, 0);
    const Case cases[] = {
        {"body position NaN", "RigidBody: non-finite position", [&](Scene& s) { s.a->SetPosition(nanVector); },
         bodyAt(Vector3(0, 0, 0))},
        {"body position infinite", "RigidBody: non-finite position",
         [](Scene& s) { s.a->SetPosition(Vector3(0, Inf, 0)); }, bodyAt(Vector3(0, 0, 0))},
        {"body mass offset NaN", "RigidBody: non-finite mass offset",
         [&](Scene& s) { s.a->SetMassOffset(nanVector); },
         [](Scene& s) {
             ExpectVector(s.a->massOffset, Vector3(0, 0, 0));
             // Checked beside the stored offset, in case the NaN reached the position while the
             // offset itself was kept.
             ExpectVector(PositionOf(*s.a), Vector3(0, 0, 0));
         }},
        {"linear velocity NaN", "RigidBody: non-finite linear velocity",
         [&](Scene& s) { s.a->SetLinearVelocity(nanVector); },
         [](Scene& s) { ExpectVector(s.a->GetLinearVelocity(), Vector3(1, 0, 0)); }},
        {"linear velocity infinite", "RigidBody: non-finite linear velocity",
         [](Scene& s) { s.a->SetLinearVelocity(Vector3(-Inf, 0, 0)); },
         [](Scene& s) { ExpectVector(s.a->GetLinearVelocity(), Vector3(1, 0, 0)); }},
        {"angular velocity NaN", "RigidBody: non-finite angular velocity",
         [&](Scene& s) { s.a->SetAngularVelocity(nanVector); },
         [](Scene& s) { ExpectVector(s.a->GetAngularVelocity(), Vector3(0, 1, 0)); }},
        {"body orientation zero", "RigidBody: zero or non-finite orientation",
         [](Scene& s) { s.a->SetOrientation(Quaternion(0, 0, 0, 0)); }, identityOrientation},
        {"body orientation NaN", "RigidBody: zero or non-finite orientation",
         [](Scene& s) { s.a->SetOrientation(Quaternion(0, NaN, 0, 1)); }, identityOrientation},
        {"geom position NaN", "CollisionObject: non-finite position",
         [&](Scene& s) { s.b->collisionObject->SetPosition(nanVector); },
         [](Scene& s) { ExpectVector(PositionOf(*s.b), Vector3(1.5f, 0, 0)); }},
        {"geom rotation zero", "CollisionObject: zero or non-finite rotation",
         [](Scene& s) { s.b->collisionObject->SetRotation(Quaternion(0, 0, 0, 0)); }, identityRotation},
        {"geom rotation NaN", "CollisionObject: zero or non-finite rotation",
         [](Scene& s) { s.b->collisionObject->SetRotation(Quaternion(NaN, NaN, NaN, NaN)); }, identityRotation},
        {"sphere radius negative", "CollisionSphere: invalid radius",
         [](Scene& s) { static_cast<CollisionSphere*>(s.b->collisionObject)->SetRadius(-1.0f); }, radiusOfB},
        {"sphere radius NaN", "CollisionSphere: invalid radius",
         [](Scene& s) { static_cast<CollisionSphere*>(s.b->collisionObject)->SetRadius(NaN); }, radiusOfB},
        {"new sphere of negative radius", "CollisionSphere: invalid radius",
         [](Scene& s) { s.AddBody(new CollisionSphere(-2.0f)); }, extraRadius0},
        {"new sphere of radius NaN", "CollisionSphere: invalid radius",
         [](Scene& s) { s.AddBody(new CollisionSphere(NaN)); }, extraRadius0},
        {"box of negative size", "CollisionBox: invalid size",
         [](Scene& s) { s.AddBody(new CollisionBox(Vector3(1, -1, 1))); }, extraBox0},
        {"box of size NaN", "CollisionBox: invalid size",
         [](Scene& s) { s.AddBody(new CollisionBox(Vector3(1, 1, NaN))); }, extraBox0},
        {"ray of zero direction", "CollisionRay: non-finite start or zero or non-finite direction",
         [](Scene& s) { s.ray.Set(Vector3(0, 1, 0), Vector3(0, 0, 0)); }, rayKept},
        {"ray of direction NaN", "CollisionRay: non-finite start or zero or non-finite direction",
         [&](Scene& s) { s.ray.Set(Vector3(0, 1, 0), nanVector); }, rayKept},
        {"ray starting at NaN", "CollisionRay: non-finite start or zero or non-finite direction",
         [&](Scene& s) { s.ray.Set(nanVector, Vector3(1, 0, 0)); }, rayKept},
        {"group with centre NaN", "CollisionGroup: non-finite or negative bounds",
         [&](Scene& s) { s.AddGroup(BoundingBox(nanVector, Vector3(100, 100, 100))); }, groupDepth1},
        {"group with infinite extents", "CollisionGroup: non-finite or negative bounds",
         [](Scene& s) { s.AddGroup(BoundingBox(Vector3(), Vector3(Inf, 100, Inf))); }, groupDepth1},
        {"group with negative extents", "CollisionGroup: non-finite or negative bounds",
         [](Scene& s) { s.AddGroup(BoundingBox(Vector3(), Vector3(100, -100, 100))); }, groupDepth1},
        {"body position NaN inside a contact callback", "RigidBody: non-finite position",
         [&](Scene& s) {
             test::RecordingListener l(CollisionListener::MaskOnContact);
             // Runs once, which the single expected log line depends on: B meets only A, since the
             // ray runs along x = 0 and B begins at x = 0.5, and two spheres give one contact.
             l.onContact = [&](CollisionObject*, CollisionObject*, Vector3*, Vector3*, float*) {
                 s.b->SetPosition(nanVector);
             };
             s.b->collisionObject->AddListener(&l);
             // The contact may move B during this step, so this case checks for a finite position
             // instead of 1.5.
             s.world.StepOnce(0.001f);
             // The listener is a local of this lambda and the scene is stepped again later, so it
             // must be off the list before it goes.
             s.b->collisionObject->listeners.clear();
         },
         [](Scene& s) { EXPECT_TRUE(Finite(PositionOf(*s.b))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before the recorder is installed, so lines logged by the setup are not counted.
        Scene scene;
        std::vector<std::string> lines;
        Debugger::SetRecorder([&](int level, std::string_view line) {
            // A group always logs its depth.
            if (level == 1 && !line.starts_with("CollisionGroup depth"))
                lines.emplace_back(line);
        });
        c.act(scene);
        // Removed before the asserts: a failing ASSERT leaves the function, and the recorder would
        // go on referring to the destroyed lines.
        Debugger::SetRecorder(nullptr);
        // ASSERT, not EXPECT, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        c.kept(scene);
        for (int i = 0; i < 3; ++i)
            scene.world.StepOnce(0.01f);
        EXPECT_TRUE(Finite(PositionOf(*scene.a)));
        EXPECT_TRUE(Finite(PositionOf(*scene.b)));
        EXPECT_TRUE(Finite(scene.a->GetLinearVelocity()));
        EXPECT_TRUE(Finite(scene.a->GetAngularVelocity()));
    }
}

TEST(HostileValues, UsableValuesStillPass)
{
    // A rotation of any other length is normalised by ODE, not refused; so is a ray direction.
    Scene s;
    std::vector<std::string> lines;
    Debugger::SetRecorder([&](int level, std::string_view line) {
        if (level == 1)
            lines.emplace_back(line);
    });
    s.a->SetOrientation(Quaternion(0, 0, 0, 2));
    // The square of 1e-20 is 1e-40, below the normal range of float, yet the rotation must count
    // as nonzero and come out as y = 1.
    s.b->SetOrientation(Quaternion(0, 1e-20f, 0, 0));
    // The square of 1e-30 is 0 in float, so a zero test on a squared float length would wrongly
    // refuse this direction.
    s.ray.Set(Vector3(0, 1, 0), Vector3(0, 0, 1e-30f));
    // Zero is the smallest radius accepted; only negative or non-finite ones are refused.
    static_cast<CollisionSphere*>(s.b->collisionObject)->SetRadius(0.0f);
    Debugger::SetRecorder(nullptr);
    EXPECT_TRUE(lines.empty());
    Quaternion q;
    EXPECT_FLOAT_EQ(s.a->GetOrientation(q).w, 1.0f);
    EXPECT_FLOAT_EQ(s.b->GetOrientation(q).y, 1.0f);
    dVector3 start, direction;
    dGeomRayGet(s.ray.geom, start, direction);
    EXPECT_DOUBLE_EQ(direction[2], 1.0);
    s.world.StepOnce(0.01f);
    EXPECT_TRUE(Finite(PositionOf(*s.b)));
}

} // namespace
} // namespace zk
