#include "PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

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
