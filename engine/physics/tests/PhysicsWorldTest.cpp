#include "PhysicsTestSupport.h"

#include "engine/core/Debugger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace zk {
namespace {

using test::JointsOf;
using test::RecordingListener;
using test::SphereBody;

struct StepRecorder : StepListener {
    void OnStep(float seconds) override { steps.push_back(seconds); }
    std::vector<float> steps;
};

class PhysicsWorldTest : public ::testing::Test {
protected:
    PhysicsWorldTest() { world.SetGravity(Vector3(0, 0, 0)); }
    PhysicsWorld world;
};

// The log lines of level 1 and 2 formatted while it lives.
struct LogLines {
    LogLines()
    {
        Debugger::SetRecorder([this](int level, std::string_view line) {
            if (level == 1 || level == 2)
                lines.emplace_back(line);
        });
    }
    ~LogLines() { Debugger::SetRecorder(nullptr); }
    int Count(std::string_view text) const
    {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [text](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    std::vector<std::string> lines;
};

TEST_F(PhysicsWorldTest, FrameTimeIsCutIntoSteps)
{
    struct Case {
        const char* name;
        float stepSize; // 0: keep the default rate
        float frame;
        size_t steps;
        float last;
    };
    const Case cases[] = {
        {"0.05 s at rate 100", 0.0f, 0.05f, 5, 0.01f},
        {"0.011 s is one longer step", 0.0f, 0.011f, 1, 0.011f},
        {"step size longer than the frame", 50.0f, 0.05f, 1, 0.05f},
        {"frame time 0 (time scalar 0)", 0.0f, 0.0f, 0, 0.0f},
        {"negative frame time", 0.0f, -0.02f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld w;
        StepRecorder recorder;
        w.stepListeners.push_back(&recorder);
        if (c.stepSize > 0.0f)
            w.SetStepSize(c.stepSize);
        w.Step(c.frame);
        ASSERT_EQ(recorder.steps.size(), c.steps);
        for (size_t i = 0; i + 1 < recorder.steps.size(); ++i)
            EXPECT_FLOAT_EQ(recorder.steps[i], 0.01f);
        if (c.steps > 0) {
            EXPECT_NEAR(recorder.steps.back(), c.last, 1e-6f);
        }
    }
}

// Fixed steps of 1/60 s: each frame takes the whole steps its time and the carried remainder
// hold, and a stalled frame stops at the cap with its excess dropped.
TEST_F(PhysicsWorldTest, FixedStepsCarryTheRemainderAndAFrameTakesAtMostTheCap)
{
    struct Case {
        const char* name;
        std::vector<float> frames;
        std::vector<size_t> steps; // steps taken by each frame
        float carried;             // left over after the last frame
    };
    const float s = 1.0f / 60.0f;
    const Case cases[] = {
        {"a frame of one step", {s}, {1}, 0.0f},
        {"1/10 s frames make six steps each", {0.1f, 0.1f, 0.1f}, {6, 6, 6}, 0.0f},
        {"1/120 s frames step every other frame", {s / 2, s / 2, s / 2, s / 2}, {0, 1, 0, 1}, 0.0f},
        {"1/25 s frames carry their rest", {0.04f, 0.04f, 0.04f}, {2, 2, 3}, 0.12f - 7.0f * s},
        {"a stalled frame stops at the cap, its rest dropped", {1.0f, s}, {8, 1}, 0.0f},
        {"no time, or a negative one, steps nothing", {0.0f, -0.1f}, {0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld w;
        w.SetFixedStep(s, 8);
        ASSERT_TRUE(w.HasFixedStep());
        StepRecorder recorder;
        w.stepListeners.push_back(&recorder);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            recorder.steps.clear();
            w.Step(c.frames[i]);
            EXPECT_EQ(recorder.steps.size(), c.steps[i]) << "frame " << i;
            for (const float step : recorder.steps)
                EXPECT_FLOAT_EQ(step, s);
        }
        EXPECT_NEAR(w.CarriedTime(), c.carried, 1e-4f);
    }

    // A bad length or cap changes nothing; a step size set later ends the fixed steps.
    PhysicsWorld w;
    LogLines log;
    w.SetFixedStep(0.0f, 4);
    w.SetFixedStep(s, 0);
    EXPECT_FALSE(w.HasFixedStep());
    EXPECT_EQ(log.Count("PhysicsWorld: fixed step"), 2);
    w.SetFixedStep(s, 4);
    w.SetStepSize(0.01f);
    EXPECT_FALSE(w.HasFixedStep());
}

// A body at a steady speed is drawn where it stood one step before the time given so far: each
// frame moves it by the time the frame holds, however many steps (none, one or two) it takes.
TEST_F(PhysicsWorldTest, DrawnPoseMovesByEachFramesTime)
{
    const float s = 1.0f / 60.0f;
    const float speed = 600.0f;
    struct Case {
        const char* name;
        std::vector<float> frames;
    };
    // Flight's 1.45 game seconds a second at 100 and 45 frames a second, and a jittery run.
    const Case cases[] = {
        {"1/100 s frames", std::vector<float>(40, 1.45f / 100.0f)},
        {"1/45 s frames", std::vector<float>(40, 1.45f / 45.0f)},
        {"jitter", {0.013f, 0.031f, 0.004f, 0.017f, 0.029f, 0.0f, 0.008f, 0.046f, 0.011f, 0.02f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld w;
        w.SetGravity(Vector3(0, 0, 0));
        w.SetFixedStep(s, 8);
        auto body = SphereBody(1, Vector3(0, 0, 0));
        body->SetLinearVelocity(Vector3(speed, 0, 0));
        // Turning about y at a steady rate as well.
        body->SetAngularVelocity(Vector3(0, 1.5f, 0));
        float given = 0.0f;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            w.Step(c.frames[i]);
            given += c.frames[i];
            if (given < s)
                continue; // nothing stepped yet: drawn where it stands
            const Vector3 drawn = body->GetDrawnPosition();
            EXPECT_NEAR(drawn.x, speed * (given - s), 0.02f) << "frame " << i;
            const Quaternion q = body->GetDrawnOrientation();
            const float angle = 2.0f * std::atan2(std::fabs(q.y), std::fabs(q.w));
            EXPECT_NEAR(angle, 1.5f * (given - s), 1e-3f) << "frame " << i;
            Vector3 now;
            body->GetPosition(now);
            EXPECT_LE(drawn.x, now.x) << "drawn between the last two steps, never beyond";
        }
    }

    // Without fixed steps there is nothing between: drawn at the pose itself.
    PhysicsWorld w;
    w.SetGravity(Vector3(0, 0, 0));
    auto body = SphereBody(1, Vector3(0, 0, 0));
    body->SetLinearVelocity(Vector3(speed, 0, 0));
    w.Step(0.013f);
    Vector3 now;
    body->GetPosition(now);
    EXPECT_FLOAT_EQ(body->GetDrawnPosition().x, now.x);
}

// A body put somewhere at once is drawn there at once, whether put between frames or by a listener
// during a step; a correction between steps without that carries the drawing along with it.
TEST_F(PhysicsWorldTest, BodyPutInPlaceIsDrawnThereAtOnce)
{
    const float s = 1.0f / 60.0f;
    struct Placer : StepListener {
        void OnStep(float) override
        {
            if (!armed)
                return;
            armed = false;
            body->SetPosition(Vector3(0, 5000, 0));
            body->ResetDrawnPose();
        }
        RigidBody* body = nullptr;
        bool armed = false;
    };
    PhysicsWorld w;
    w.SetGravity(Vector3(0, 0, 0));
    w.SetFixedStep(s, 8);
    auto body = SphereBody(1, Vector3(0, 0, 0));
    body->SetLinearVelocity(Vector3(600, 0, 0));
    Placer placer;
    placer.body = body.get();
    w.stepListeners.push_back(&placer);
    w.Step(2.5f * s); // two steps, half a step carried: drawn 5 back of 20

    // A correction between frames: the drawn body moves with it, still half a step behind.
    Vector3 now;
    body->GetPosition(now);
    EXPECT_NEAR(body->GetDrawnPosition().x, now.x - 5.0f, 1e-3f);
    body->SetPosition(now + Vector3(0, 0, 30));
    EXPECT_NEAR(body->GetDrawnPosition().x, now.x - 5.0f, 1e-3f);
    EXPECT_NEAR(body->GetDrawnPosition().z, 30.0f, 1e-3f);

    // Respawned between frames: drawn at the new place, turned as set.
    const Quaternion turned(Vector3(0, 1, 0), 1.0f);
    body->SetPosition(Vector3(-9000, 0, 0));
    body->SetOrientation(turned);
    body->ResetDrawnPose();
    EXPECT_NEAR(body->GetDrawnPosition().x, -9000.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(body->GetDrawnOrientation().y), std::fabs(turned.y), 1e-5f);
    // Its next step is motion again: a quarter of a step carried, drawn a quarter along it.
    w.Step(0.75f * s); // 1.25 carried: one step, a quarter left
    EXPECT_NEAR(body->GetDrawnPosition().x, -9000.0f + 600.0f * 0.25f * s, 1e-2f);

    // Put in place by a listener during a step: drawn there too, not swept from before.
    placer.armed = true;
    w.Step(s);
    body->GetPosition(now);
    EXPECT_NEAR(now.y, 5000.0f, 1e-3f);
    EXPECT_NEAR(body->GetDrawnPosition().y, 5000.0f, 1e-3f);
    EXPECT_NEAR(body->GetDrawnPosition().x, now.x, 1e-3f);
}

TEST_F(PhysicsWorldTest, StepsOfZeroOrLessAreSkippedAndStepSizeZeroIsIgnored)
{
    StepRecorder recorder;
    world.stepListeners.push_back(&recorder);
    auto body = SphereBody(1, Vector3(0, 0, 0));
    body->SetLinearVelocity(Vector3(1, 0, 0));
    world.StepOnce(0.0f);
    world.StepOnce(-1.0f);
    world.StepOnce(std::nanf(""));
    world.Step(); // no engine, no frame time
    EXPECT_TRUE(recorder.steps.empty());
    Vector3 p;
    EXPECT_EQ(body->GetPosition(p).x, 0.0f);

    world.SetStepSize(0.0f);
    world.SetStepSize(-1.0f);
    EXPECT_FLOAT_EQ(world.rate, 100.0f);
    world.SetStepSize(0.02f);
    EXPECT_FLOAT_EQ(world.rate, 50.0f);
}

TEST_F(PhysicsWorldTest, StepSizesTooSmallToMakeProgressAreRefused)
{
    struct Case {
        const char* name;
        float seconds;
        float rate; // afterwards; 100 when refused
        bool refused;
    };
    const Case cases[] = {
        {"zero", 0.0f, 100.0f, true},
        {"negative", -1.0f, 100.0f, true},
        {"not a number", std::nanf(""), 100.0f, true},
        {"infinite", std::numeric_limits<float>::infinity(), 100.0f, true},
        {"1e-40 (its rate is infinite)", 1e-40f, 100.0f, true},
        {"1e-30 (a step no frame time notices)", 1e-30f, 100.0f, true},
        {"0.02", 0.02f, 50.0f, false},
        {"50 (the mission start)", 50.0f, 0.02f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld w;
        LogLines log;
        w.SetStepSize(c.seconds);
        EXPECT_FLOAT_EQ(w.rate, c.rate);
        EXPECT_EQ(log.Count("PhysicsWorld: step size"), c.refused ? 1 : 0);
    }
}

TEST_F(PhysicsWorldTest, OneStepCallTakesABoundedNumberOfSteps)
{
    struct Case {
        const char* name;
        float rate;
        float frame;
        size_t steps; // steps the listeners are told of
        int dropped;  // log lines about dropped frame time
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        // A time scalar of 1e8 on a frame of 1.7 ms: the float frame time no longer shrinks by
        // a step of 0.01.
        {"frame time 1.7e5 s", 100.0f, 1.7e5f, PhysicsWorld::MaxStepsPerCall, 1},
        {"rate set to infinity (steps of length 0)", inf, 0.05f, 0, 1},
        {"a second of frame time", 100.0f, 1.0f, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld w;
        StepRecorder recorder;
        w.stepListeners.push_back(&recorder);
        w.rate = c.rate;
        LogLines log;
        w.Step(c.frame);
        EXPECT_EQ(recorder.steps.size(), c.steps);
        EXPECT_EQ(log.Count("of frame time dropped"), c.dropped);
    }
}

TEST_F(PhysicsWorldTest, ObjectAddedTwiceStaysInTheSpaceOnceAndMovesToTheEnd)
{
    CollisionSphere a(1), b(1);
    world.AddObject(&a);
    world.AddObject(&b);
    world.AddObject(&a);
    EXPECT_EQ(dSpaceGetNumGeoms(world.space), 2);
    ASSERT_EQ(world.objects.size(), 2u);
    EXPECT_EQ(world.objects[0], &b);
    EXPECT_EQ(world.objects[1], &a);
    world.RemoveObject(&a);
    world.RemoveObject(&a);
    EXPECT_EQ(dSpaceGetNumGeoms(world.space), 1);
    EXPECT_EQ(world.objects.size(), 1u);
}

TEST_F(PhysicsWorldTest, ActivityNeedsABodyOrAlwaysTested)
{
    CollisionSphere a(1), b(1);
    RecordingListener la(CollisionListener::MaskOnTouch);
    a.AddListener(&la);
    a.SetFlag(CollisionFlags::Awake, true);
    b.SetFlag(CollisionFlags::Awake, true);
    world.AddObject(&a);
    world.AddObject(&b);
    world.StepOnce(0.01f);
    EXPECT_EQ(la.touches, 0);

    b.SetFlag(CollisionFlags::AlwaysTested, true);
    world.StepOnce(0.01f);
    EXPECT_EQ(la.touches, 1);

    // AlwaysCollide skips the activity test altogether.
    b.SetFlag(CollisionFlags::AlwaysTested, false);
    a.SetFlag(CollisionFlags::AlwaysCollide, true);
    world.StepOnce(0.01f);
    EXPECT_EQ(la.touches, 2);
}

TEST_F(PhysicsWorldTest, FiltersAndIgnoreCollision)
{
    auto a = SphereBody(1, Vector3(0, 0, 0));
    auto b = SphereBody(1, Vector3(1, 0, 0));
    // Neither is pushed, so they keep overlapping from step to step.
    a->SetKinematic();
    b->SetKinematic();
    RecordingListener la(CollisionListener::MaskOnTouch | CollisionListener::MaskIgnoreCollision);
    a->collisionObject->AddListener(&la);
    CollisionObject* oa = a->collisionObject;
    CollisionObject* ob = b->collisionObject;

    struct Case {
        const char* name;
        std::vector<CollisionObject*> filterA;
        bool includeA;
        bool ignoreA;
        bool collides;
    };
    const Case cases[] = {
        {"no filter", {}, false, false, true},
        {"excluded", {ob}, false, false, false},
        {"include list without it", {}, true, false, false},
        {"include list with it", {ob}, true, false, true},
        {"listener ignores", {}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oa->filter = c.filterA;
        oa->SetFlag(CollisionFlags::IncludeFilter, c.includeA);
        la.ignore = c.ignoreA;
        la.touches = 0;
        world.StepOnce(0.001f);
        EXPECT_EQ(la.touches, c.collides ? 1 : 0);
    }
    // B's filter counts as much as A's.
    oa->filter.clear();
    oa->SetFlag(CollisionFlags::IncludeFilter, false);
    la.ignore = false;
    la.touches = 0;
    ob->filter.push_back(oa);
    world.StepOnce(0.001f);
    EXPECT_EQ(la.touches, 0);
}

TEST_F(PhysicsWorldTest, ListenerWithoutTheMaskBitIsNeverCalled)
{
    auto a = SphereBody(1, Vector3(0, 0, 0));
    auto b = SphereBody(1, Vector3(1, 0, 0));
    RecordingListener unmasked(CollisionListener::MaskOnTouch);
    RecordingListener masked(CollisionListener::MaskOnContact);
    a->collisionObject->AddListener(&unmasked);
    a->collisionObject->AddListener(&masked);
    world.StepOnce(0.001f);
    EXPECT_EQ(unmasked.contacts, 0);
    EXPECT_EQ(unmasked.touches, 1);
    EXPECT_GT(masked.contacts, 0);
    EXPECT_EQ(masked.touches, 0);
}

TEST_F(PhysicsWorldTest, SecondObjectSeesTheNormalNegatedAndChangesReachTheOther)
{
    auto a = SphereBody(1, Vector3(0, 0, 0));
    auto b = SphereBody(1, Vector3(1.5f, 0, 0));
    RecordingListener la(CollisionListener::MaskOnContact);
    RecordingListener lb(CollisionListener::MaskOnContact);
    a->collisionObject->AddListener(&la);
    b->collisionObject->AddListener(&lb);
    la.onContact = [](CollisionObject*, CollisionObject*, Vector3* p, Vector3*, float* d) {
        p->y = 42.0f;
        *d = 0.125f;
    };
    ASSERT_TRUE(world.Collide(a->collisionObject, b->collisionObject));
    EXPECT_EQ(la.contacts, 1);
    EXPECT_EQ(lb.contacts, 1);
    EXPECT_FLOAT_EQ(lb.lastNormal.x, -la.lastNormal.x);
    EXPECT_FLOAT_EQ(lb.lastPosition.y, 42.0f);
    EXPECT_FLOAT_EQ(lb.lastDepth, 0.125f);
    EXPECT_EQ(JointsOf(a->body).size(), 1u);
}

TEST_F(PhysicsWorldTest, ChangedNormalIsWhatTheJointPushesAlong)
{
    // A resting contact whose normal a listener turns sideways pushes the sphere sideways.
    CollisionBox ground(Vector3(100, 2, 100));
    ground.SetFlag(CollisionFlags::AlwaysTested, true);
    world.AddObject(&ground);
    auto ball = SphereBody(1, Vector3(0, 1.5f, 0));
    RecordingListener turn(CollisionListener::MaskOnContact);
    turn.onContact = [](CollisionObject*, CollisionObject*, Vector3*, Vector3* n, float*) {
        *n = Vector3(1, 0, 0);
    };
    ball->collisionObject->AddListener(&turn);
    world.StepOnce(0.01f);
    ASSERT_GT(turn.contacts, 0);
    EXPECT_GT(std::fabs(ball->GetLinearVelocity().x), 0.1f);
}

TEST_F(PhysicsWorldTest, OneRefusalDropsTheJointButEveryListenerIsAsked)
{
    auto a = SphereBody(1, Vector3(0, 0, 0));
    auto b = SphereBody(1, Vector3(1, 0, 0));
    RecordingListener la(CollisionListener::MaskOnContact);
    RecordingListener lb1(CollisionListener::MaskOnContact);
    RecordingListener lb2(CollisionListener::MaskOnContact);
    lb1.accept = false;
    a->collisionObject->AddListener(&la);
    b->collisionObject->AddListener(&lb1);
    b->collisionObject->AddListener(&lb2);
    ASSERT_TRUE(world.Collide(a->collisionObject, b->collisionObject));
    EXPECT_EQ(la.contacts, 1);
    EXPECT_EQ(lb1.contacts, 1);
    EXPECT_EQ(lb2.contacts, 1);
    EXPECT_EQ(dBodyGetNumJoints(a->body), 0);
}

TEST_F(PhysicsWorldTest, BehaviourFlagsDecideWhoIsPushedAndWhoIsTold)
{
    struct Case {
        const char* name;
        uint8_t flagsA;
        uint8_t flagsB;
        bool aTold;  // A's listener hears of the pair
        bool bTold;
        int joints;  // contact joints made
        bool aAttached;
        bool bAttached;
    };
    using F = CollisionFlags;
    const Case cases[] = {
        {"plain", 0, 0, true, true, 1, true, true},
        {"A ghost", F::Ghost, 0, true, false, 1, true, false},
        {"A kinematic", F::Kinematic, 0, true, true, 1, false, true},
        {"both kinematic", F::Kinematic, F::Kinematic, true, true, 0, false, false},
        {"A heavy", F::Heavy, 0, true, true, 1, false, true},
        {"both heavy", F::Heavy, F::Heavy, true, true, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = SphereBody(1, Vector3(0, 0, 0));
        auto b = SphereBody(1, Vector3(1, 0, 0));
        a->collisionObject->flags |= c.flagsA;
        b->collisionObject->flags |= c.flagsB;
        RecordingListener la(CollisionListener::MaskOnTouch | CollisionListener::MaskOnContact);
        RecordingListener lb(CollisionListener::MaskOnTouch | CollisionListener::MaskOnContact);
        a->collisionObject->AddListener(&la);
        b->collisionObject->AddListener(&lb);
        world.Collide(a->collisionObject, b->collisionObject);
        EXPECT_EQ(la.touches > 0 && la.contacts > 0, c.aTold);
        EXPECT_EQ(lb.touches > 0 || lb.contacts > 0, c.bTold);
        auto ja = JointsOf(a->body);
        auto jb = JointsOf(b->body);
        const int joints = static_cast<int>(std::max(ja.size(), jb.size()));
        EXPECT_EQ(joints, c.joints);
        EXPECT_EQ(!ja.empty(), c.aAttached);
        EXPECT_EQ(!jb.empty(), c.bAttached);
        // Empty the contact joints before the bodies go.
        dJointGroupEmpty(world.contactGroup);
    }
}

TEST_F(PhysicsWorldTest, TwoGhostsAreNeverTestedButAGhostStillMeetsOthers)
{
    auto a = SphereBody(1, Vector3(0, 0, 0));
    auto b = SphereBody(1, Vector3(1, 0, 0));
    a->SetGhost(true);
    b->SetGhost(true);
    RecordingListener la(CollisionListener::MaskOnTouch);
    a->collisionObject->AddListener(&la);
    world.StepOnce(0.001f);
    EXPECT_EQ(la.touches, 0);
    b->SetGhost(false);
    world.StepOnce(0.001f);
    EXPECT_EQ(la.touches, 1);
}

TEST_F(PhysicsWorldTest, ContactWakesASleepingBody)
{
    auto a = SphereBody(1, Vector3(0, 0, 0));
    auto b = SphereBody(1, Vector3(1, 0, 0));
    b->Disable();
    ASSERT_FALSE(b->IsEnabled());
    world.StepOnce(0.001f);
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_TRUE(b->collisionObject->HasFlag(CollisionFlags::Awake));

    // An object without a body only gets its flag.
    CollisionSphere loose(1);
    world.AddObject(&loose);
    world.StepOnce(0.001f);
    EXPECT_TRUE(loose.HasFlag(CollisionFlags::Awake));
}

TEST_F(PhysicsWorldTest, ChangesAskedForInsideCallbacksWaitForTheEndOfThePass)
{
    auto a = SphereBody(1, Vector3(0, 0, 0));
    auto b = SphereBody(1, Vector3(1, 0, 0));
    auto c = SphereBody(1, Vector3(-1, 0, 0));
    CollisionSphere added(1);
    RecordingListener la(CollisionListener::MaskOnContact);
    Vector3 seenInside(-1, -1, -1);
    bool asked = false;
    la.onContact = [&](CollisionObject*, CollisionObject* other, Vector3*, Vector3*, float*) {
        if (other != b->collisionObject || asked)
            return;
        asked = true;
        b->SetPosition(Vector3(50, 0, 0));
        b->GetPosition(seenInside);
        b->SetOrientation(Quaternion(0, 1, 0, 0));
        static_cast<CollisionSphere*>(b->collisionObject)->SetRadius(3.0f);
        b->SetMassOffset(Vector3(0, 0, 0));
        c->RemoveFromWorld();
        added.AddToWorld();
        added.SetPosition(Vector3(0, 100, 0));
    };
    a->collisionObject->AddListener(&la);
    world.StepOnce(0.001f);
    ASSERT_TRUE(asked);
    EXPECT_NEAR(seenInside.x, 1.0f, 1e-3f); // still the old place inside the pass
    Vector3 p;
    EXPECT_NEAR(b->GetPosition(p).x, 50.0f, 1.0f); // the contact made before the move still acts
    EXPECT_FLOAT_EQ(static_cast<float>(dGeomSphereGetRadius(b->collisionObject->geom)), 3.0f);
    EXPECT_FALSE(world.IsListed(c->collisionObject));
    EXPECT_TRUE(world.IsListed(&added));
    EXPECT_FLOAT_EQ(added.GetPosition(p).y, 100.0f);
    EXPECT_FALSE(world.InCollidePass());
}

TEST_F(PhysicsWorldTest, ObjectRemovedInThePassGetsNoFurtherContacts)
{
    // A touches B and C (which do not touch each other); its first touch takes it out.
    auto a = SphereBody(1, Vector3(0, 0, 0));
    auto b = SphereBody(1, Vector3(1, 0, 0));
    auto c = SphereBody(1, Vector3(-1.2f, 0, 0));
    RecordingListener la(CollisionListener::MaskOnTouch | CollisionListener::MaskOnContact);
    la.onTouch = [&](CollisionObject*, CollisionObject*) { a->RemoveFromWorld(); };
    a->collisionObject->AddListener(&la);
    RecordingListener lb(CollisionListener::MaskOnTouch), lc(CollisionListener::MaskOnTouch);
    b->collisionObject->AddListener(&lb);
    c->collisionObject->AddListener(&lc);
    world.StepOnce(0.001f);
    EXPECT_EQ(la.touches, 1);
    EXPECT_EQ(la.contacts, 0);
    // The partner of the first pair may hear of it before A's listener runs; the other never.
    EXPECT_LE(lb.touches + lc.touches, 1);
    EXPECT_FALSE(world.IsListed(a->collisionObject));
}

TEST_F(PhysicsWorldTest, BodyDestroyedInsideACallbackIsForgotten)
{
    auto a = SphereBody(1, Vector3(0, 0, 0));
    auto b = SphereBody(1, Vector3(1, 0, 0));
    auto c = SphereBody(1, Vector3(-1, 0, 0));
    RecordingListener la(CollisionListener::MaskOnTouch);
    la.onTouch = [&](CollisionObject*, CollisionObject* other) {
        if (b && other == b->collisionObject) {
            b->SetPosition(Vector3(9, 9, 9)); // queued, then dropped with the body
            b.reset();
        } else if (c && other == c->collisionObject) {
            c.reset();
        }
    };
    a->collisionObject->AddListener(&la);
    world.StepOnce(0.001f);
    world.StepOnce(0.001f);
    EXPECT_FALSE(b);
    EXPECT_FALSE(c);
    EXPECT_EQ(world.objects.size(), 1u);
    EXPECT_EQ(world.bodies.size(), 1u);
}

// Deletes one object (the owning body when it has one) from inside one of the callbacks.
struct DeletingListener : CollisionListener {
    enum When { OnIgnore, OnTouching, OnContacting };
    DeletingListener()
    {
        mask = MaskIgnoreCollision | MaskOnTouch | MaskOnContact;
    }
    bool IgnoreCollision(CollisionObject*, CollisionObject*) override
    {
        Fire(OnIgnore);
        return false;
    }
    void OnTouch(CollisionObject*, CollisionObject*) override { Fire(OnTouching); }
    bool OnContact(CollisionObject*, CollisionObject*, Vector3*, Vector3*, float*) override
    {
        Fire(OnContacting);
        return true;
    }
    void Fire(When now)
    {
        if (now != when || !victim)
            return;
        deleted = victim();
        victim = nullptr;
    }
    When when = OnTouching;
    std::function<const void*()> victim; // deletes and answers the deleted object's address
    const void* deleted = nullptr;
};

// Counts the calls that name an object already deleted.
struct WatchingListener : test::RecordingListener {
    explicit WatchingListener(const void* const& deleted_)
        : RecordingListener(MaskIgnoreCollision | MaskOnTouch | MaskOnContact), deleted(deleted_)
    {
        onTouch = [this](CollisionObject* self, CollisionObject* other) { Check(self, other); };
        onContact = [this](CollisionObject* self, CollisionObject* other, Vector3*, Vector3*, float*) {
            Check(self, other);
        };
    }
    bool IgnoreCollision(CollisionObject* self, CollisionObject* other) override
    {
        Check(self, other);
        return false;
    }
    void Check(CollisionObject* self, CollisionObject* other)
    {
        if (deleted && (self == deleted || other == deleted))
            ++afterDeletion;
    }
    const void* const& deleted;
    int afterDeletion = 0;
};

TEST_F(PhysicsWorldTest, DeletingAnObjectInsideItsOwnOrItsPartnersCallbackIsSafe)
{
    using When = DeletingListener::When;
    struct Case {
        const char* name;
        When when;
        bool self;      // A deletes itself, else B
        bool bodyless;  // A is a loose object with AlwaysTested instead of a body
        bool collide;   // through Collide(A, B) instead of a step
    };
    const Case cases[] = {
        {"OnTouch deletes its own body", When::OnTouching, true, false, false},
        {"OnTouch deletes the other body", When::OnTouching, false, false, false},
        {"OnContact deletes its own body", When::OnContacting, true, false, false},
        {"OnContact deletes the other body", When::OnContacting, false, false, false},
        {"IgnoreCollision deletes its own body", When::OnIgnore, true, false, false},
        {"IgnoreCollision deletes the other body", When::OnIgnore, false, false, false},
        {"OnContact deletes its own loose object", When::OnContacting, true, true, false},
        {"OnTouch deletes its own loose object", When::OnTouching, true, true, false},
        {"OnContact deletes its own body inside Collide", When::OnContacting, true, false, true},
        {"OnTouch deletes the other body inside Collide", When::OnTouching, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A touches B, B touches C; A and C are apart.
        std::unique_ptr<RigidBody> bodyA;
        std::unique_ptr<CollisionSphere> looseA;
        CollisionObject* a = nullptr;
        if (c.bodyless) {
            looseA = std::make_unique<CollisionSphere>(1.0f);
            looseA->SetFlag(CollisionFlags::AlwaysTested, true);
            looseA->AddToWorld();
            a = looseA.get();
        } else {
            bodyA = SphereBody(1, Vector3(0, 0, 0));
            a = bodyA->collisionObject;
        }
        auto bodyB = SphereBody(1, Vector3(1.5f, 0, 0));
        auto bodyC = SphereBody(1, Vector3(3.0f, 0, 0));
        CollisionObject* b = bodyB->collisionObject;

        DeletingListener deleter;
        deleter.when = c.when;
        WatchingListener afterA(deleter.deleted), onB(deleter.deleted), onC(deleter.deleted);
        // Listeners after the deleting one keep the loop going past the deletion.
        a->AddListener(&deleter);
        a->AddListener(&afterA);
        b->AddListener(&onB);
        bodyC->collisionObject->AddListener(&onC);
        deleter.victim = [&]() -> const void* {
            if (!c.self) {
                const void* gone = bodyB->collisionObject;
                bodyB.reset();
                return gone;
            }
            const void* gone = a;
            bodyA.reset();
            looseA.reset();
            return gone;
        };

        if (c.collide)
            world.Collide(a, b);
        else
            world.StepOnce(0.001f);
        ASSERT_NE(deleter.deleted, nullptr);
        EXPECT_EQ(afterA.afterDeletion + onB.afterDeletion + onC.afterDeletion, 0);
        EXPECT_EQ(world.objects.size(), 2u);
        EXPECT_FALSE(world.InCollidePass());
        // The survivors go on colliding.
        world.StepOnce(0.001f);
        if (c.self)
            EXPECT_GT(onC.touches, 0);
        EXPECT_EQ(afterA.afterDeletion + onB.afterDeletion + onC.afterDeletion, 0);
        dJointGroupEmpty(world.contactGroup);
    }
}

// ODE's step memory through a manager that refuses the blocks `refuse` names (by their index
// in the world's life and their size) and remembers the largest block asked for.
struct StepMemory {
    static inline std::function<bool(int, size_t)> refuse;
    static inline int count = 0;
    static inline size_t largest = 0;
    static void* Alloc(dsizeint size)
    {
        largest = std::max(largest, static_cast<size_t>(size));
        return refuse(count++, size) ? nullptr : std::malloc(size);
    }
    static void* Shrink(void* block, dsizeint, dsizeint smaller) { return std::realloc(block, smaller); }
    static void Free(void* block, dsizeint) { std::free(block); }
    static void Install(dWorldID world, std::function<bool(int, size_t)> refuse_)
    {
        refuse = std::move(refuse_);
        count = 0;
        largest = 0;
        dWorldStepMemoryFunctionsInfo functions{sizeof(dWorldStepMemoryFunctionsInfo), &Alloc, &Shrink, &Free};
        dWorldSetStepMemoryManager(world, &functions);
    }
};

TEST_F(PhysicsWorldTest, APileOfThreeHundredOverlappingSpheresStepsInBoundedMemory)
{
    // Every sphere overlaps every other: 44,850 pairs. With friction each contact is three
    // constraint rows, which the direct solver would hold as one dense matrix of hundreds of
    // gigabytes.
    constexpr size_t MemoryLimit = size_t{256} << 20;
    StepMemory::Install(world.world, [](int, size_t size) { return size > MemoryLimit; });
    SurfaceParams rough(1.0f, 0, 0, 0);
    std::vector<std::unique_ptr<RigidBody>> pile;
    for (int i = 0; i < 300; ++i) {
        pile.push_back(SphereBody(1, Vector3((i % 7) * 0.1f, (i / 7 % 7) * 0.1f, (i / 49) * 0.1f)));
        pile.back()->SetSurface(&rough);
    }
    auto extent = [&] {
        float lo = 1e30f, hi = -1e30f;
        for (const auto& body : pile) {
            Vector3 p;
            body->GetPosition(p);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        return hi - lo;
    };
    const float before = extent();
    LogLines log;
    for (int i = 0; i < 4; ++i)
        world.StepOnce(0.01f);
    EXPECT_GT(extent(), before);
    EXPECT_LE(StepMemory::largest, MemoryLimit);
    EXPECT_EQ(log.Count("failed"), 0);
    // Reported once when the cutting starts, not again while it goes on.
    EXPECT_EQ(log.Count("contacts in one step"), 1);
}

TEST_F(PhysicsWorldTest, AFailedWorldStepIsReportedAndTheFrameGoesOn)
{
    // ODE's first block is its island bookkeeping, which it cannot do without; each solver
    // asks for its own block after it.
    struct Case {
        const char* name;
        std::function<bool(int, size_t)> refuse;
        const char* logged;
        bool moved;
    };
    const Case cases[] = {
        {"the direct solver's block refused", [](int index, size_t) { return index == 1; },
         "PhysicsWorld: step of 0.01 s failed in the direct solver; solved iteratively", true},
        {"every solver block refused", [](int index, size_t) { return index >= 1; },
         "PhysicsWorld: step of 0.01 s failed; the bodies keep their state", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld w;
        w.SetGravity(Vector3(0, 0, 0));
        StepMemory::Install(w.world, c.refuse);
        auto a = SphereBody(1, Vector3(0, 0, 0));
        auto b = SphereBody(1, Vector3(1.5f, 0, 0));
        a->SetLinearVelocity(Vector3(-1, 0, 0));
        StepRecorder recorder;
        w.stepListeners.push_back(&recorder);
        LogLines log;
        w.StepOnce(0.01f);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], c.logged);
        Vector3 p;
        EXPECT_EQ(a->GetPosition(p).x < 0.0f, c.moved);
        EXPECT_EQ(recorder.steps.size(), 1u);
        EXPECT_EQ(dBodyGetNumJoints(a->body), 0); // the contact joints were emptied all the same

        StepMemory::Install(w.world, [](int, size_t) { return false; });
        w.StepOnce(0.01f);
        EXPECT_LT(a->GetPosition(p).x, 0.0f);
    }
}

TEST_F(PhysicsWorldTest, LargestIslandCountsTheJointsOfBodiesConnectedThroughJoints)
{
    // A-B-C is one island of two joints; D-E another of one; F meets only the static ground.
    auto a = SphereBody(1, Vector3(0, 0, 0));
    auto b = SphereBody(1, Vector3(1.5f, 0, 0));
    auto c = SphereBody(1, Vector3(3.0f, 0, 0));
    auto d = SphereBody(1, Vector3(20, 0, 0));
    auto e = SphereBody(1, Vector3(21.5f, 0, 0));
    auto f = SphereBody(1, Vector3(40, 0, 0));
    CollisionBox ground(Vector3(10, 1, 10));
    ground.SetPosition(Vector3(40, -1.5f, 0));
    EXPECT_EQ(world.LargestIslandJoints(), 0);
    world.Collide(a->collisionObject, b->collisionObject);
    world.Collide(c->collisionObject, b->collisionObject);
    world.Collide(d->collisionObject, e->collisionObject);
    EXPECT_EQ(world.LargestIslandJoints(), 2);
    world.Collide(f->collisionObject, &ground);
    world.Collide(f->collisionObject, &ground);
    world.Collide(f->collisionObject, &ground);
    EXPECT_EQ(world.LargestIslandJoints(), 3);
    dJointGroupEmpty(world.contactGroup);
}

TEST_F(PhysicsWorldTest, CollideAnswersWhetherThereWasContact)
{
    CollisionSphere a(1), b(1);
    b.SetPosition(Vector3(5, 0, 0));
    EXPECT_FALSE(world.Collide(&a, &b));
    b.SetPosition(Vector3(1.5f, 0, 0));
    EXPECT_TRUE(world.Collide(&a, &b));
}

TEST_F(PhysicsWorldTest, ObjectsAndBodiesMayOutliveTheirWorld)
{
    std::unique_ptr<RigidBody> body;
    std::unique_ptr<CollisionSphere> loose;
    {
        PhysicsWorld inner;
        body = SphereBody(1, Vector3(0, 0, 0));
        loose = std::make_unique<CollisionSphere>(2.0f);
        loose->AddToWorld();
        inner.StepOnce(0.01f);
    }
    EXPECT_EQ(body->body, nullptr);
    Vector3 p;
    body->GetPosition(p);
    body->SetLinearVelocity(Vector3(1, 0, 0));
    loose.reset();
    body.reset();
}

TEST(OwnerTag, AnswersOnlyForItsKind)
{
    int unit = 7;
    OwnerTag tag{OwnerKind::Target, &unit};
    EXPECT_EQ(tag.As<int>(OwnerKind::Target), &unit);
    EXPECT_EQ(tag.As<int>(OwnerKind::Projectile), nullptr);
    EXPECT_EQ(OwnerTag().As<int>(OwnerKind::None), nullptr);
}

} // namespace
} // namespace zk
