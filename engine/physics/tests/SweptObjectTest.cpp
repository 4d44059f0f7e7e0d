// Swept objects: a sphere that moves farther in one step than it and what it meets are wide is
// met along the way it went, with the filters and listeners of its own geom, once per pair.
#include "PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace zk {
namespace swepttest {

using test::RecordingListener;
using test::SphereBody;

constexpr float Speed = 3500.0f;

float Distance(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return std::sqrt(d.Dot(d));
}

// One step per frame whatever its length, as the game sets its world; no gravity.
class SweptObjectTest : public ::testing::Test {
protected:
    SweptObjectTest()
    {
        world.SetGravity(Vector3(0, 0, 0));
        world.SetStepSize(50.0f);
    }

    // A thin wall across the x axis at x = 1000, 20 thick; a body that contacts never push.
    std::unique_ptr<RigidBody> Wall(float x = 1000.0f)
    {
        auto wall = std::make_unique<RigidBody>(new CollisionBox(Vector3(20, 400, 400)));
        wall->SetPosition(Vector3(x, 0, 0));
        wall->SetKinematic();
        wall->Enable();
        wall->AddToWorld();
        return wall;
    }

    // A sphere of radius 10 flying along +x at 3500 a second from the origin, swept or not; its
    // listener refuses the contacts, so that nothing stops it.
    std::unique_ptr<RigidBody> Shot(bool swept, RecordingListener& listener, const Vector3& from = Vector3())
    {
        auto shot = SphereBody(10.0f, from);
        static_cast<CollisionSphere*>(shot->collisionObject)->SetSwept(swept);
        shot->SetKinematic();
        shot->SetLinearVelocity(Vector3(Speed, 0, 0));
        listener.accept = false;
        shot->collisionObject->AddListener(&listener);
        return shot;
    }

    static float X(RigidBody& body)
    {
        Vector3 p;
        body.GetPosition(p);
        return p.x;
    }

    PhysicsWorld world;
};

TEST_F(SweptObjectTest, ASweptSphereMeetsAThinWallAtAnyFrameLength)
{
    // At 1/60 s the sphere moves 58, less than it and the wall are wide together (40): it
    // meets the wall also where it stands. From 0.05 s on it steps over it unless swept.
    struct Case {
        float frame;
        bool swept;
        bool meets;
    };
    const Case cases[] = {
        {1.0f / 60.0f, false, true}, {0.05f, false, false}, {0.1f, false, false},
        {1.0f / 60.0f, true, true},  {0.05f, true, true},   {0.1f, true, true},
        {0.25f, true, true},         {1.0f, true, true}, // the longest frame the engine hands on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frame << (c.swept ? " swept" : " not swept"));
        auto wall = Wall();
        RecordingListener heard(CollisionListener::MaskOnContact);
        wall->collisionObject->AddListener(&heard);
        RecordingListener told(CollisionListener::MaskOnContact);
        Vector3 place;
        bool placed = false;
        CollisionObject* met = nullptr;
        told.onContact = [&](CollisionObject* self, CollisionObject* other, Vector3* position, Vector3*, float*) {
            met = other;
            placed = self->PlaceOnWay(other, *position, place);
        };
        auto shot = Shot(c.swept, told);
        // Until it is well past, and one step more: a step meets the way that led to it.
        for (int i = 0; i < 40 && X(*shot) < 3000.0f; ++i)
            world.Step(c.frame);
        world.Step(c.frame);
        EXPECT_GT(X(*shot), 1000.0f) << "it flew past";
        EXPECT_EQ(told.contacts > 0, c.meets);
        EXPECT_EQ(heard.contacts > 0, c.meets) << "the wall hears of it too";
        EXPECT_EQ(met == wall->collisionObject, c.meets);
        if (c.meets && c.swept && c.frame > 0.02f) {
            // Met along its way: it was at the wall when it touched it, not a frame on.
            ASSERT_TRUE(placed);
            EXPECT_NEAR(place.x, 980.0f, 1.0f) << "touching the wall's near face";
            EXPECT_LT(std::fabs(place.y) + std::fabs(place.z), 1.0f);
        }
        Vector3 out;
        EXPECT_FALSE(shot->collisionObject->PlaceOnWay(wall->collisionObject, Vector3(1000, 0, 0), out))
            << "only inside its step";
    }
}

TEST_F(SweptObjectTest, AContactAlongTheWayPushesAsAContactWhereItStandsWould)
{
    // A sphere that accepts the contact makes a joint with the wall, which is pushed.
    auto wall = std::make_unique<RigidBody>(new CollisionBox(Vector3(20, 400, 400)));
    wall->SetPosition(Vector3(1000, 0, 0));
    wall->Enable();
    wall->AddToWorld();
    auto shot = SphereBody(10.0f, Vector3());
    static_cast<CollisionSphere*>(shot->collisionObject)->SetSwept(true);
    shot->SetLinearVelocity(Vector3(Speed, 0, 0));
    for (int i = 0; i < 6; ++i)
        world.Step(0.1f);
    EXPECT_GT(wall->GetLinearVelocity().x, 1.0f) << "the wall was not pushed";
}

TEST_F(SweptObjectTest, OnlyTheWayFlownInTheWorldIsMet)
{
    // Taken out of the world and put back beyond the wall it jumps (a projectile taken from its
    // pool and launched anew); moved there while in the world it went that way (a homing pull).
    struct Case {
        const char* name;
        bool leaves;
        bool meets;
    };
    const Case cases[] = {
        {"out of the world and back", true, false},
        {"moved in the world", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wall = Wall();
        RecordingListener told(CollisionListener::MaskOnContact);
        auto shot = Shot(true, told, Vector3(500, 0, 0));
        shot->SetLinearVelocity(Vector3());
        world.Step(0.1f);
        if (c.leaves)
            shot->RemoveFromWorld();
        shot->SetPosition(Vector3(1500, 0, 0));
        if (c.leaves)
            shot->AddToWorld();
        world.Step(0.1f);
        world.Step(0.1f);
        EXPECT_EQ(told.contacts > 0, c.meets);
    }
}

TEST_F(SweptObjectTest, TheFiltersAndListenersOfTheSphereHoldAlongItsWay)
{
    struct Case {
        const char* name;
        bool filtered;
        bool ignored;
    };
    const Case cases[] = {{"filtered out", true, false}, {"ignored by its listener", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wall = Wall();
        RecordingListener told(CollisionListener::MaskOnContact | CollisionListener::MaskIgnoreCollision);
        told.ignore = c.ignored;
        auto shot = Shot(true, told);
        if (c.filtered)
            shot->collisionObject->filter.push_back(wall->collisionObject);
        for (int i = 0; i < 6; ++i)
            world.Step(0.1f);
        EXPECT_GT(X(*shot), 1500.0f);
        EXPECT_EQ(told.contacts, 0);
    }
}

TEST_F(SweptObjectTest, TwoWaysThatCrossMeetOnceAStep)
{
    // Head on, each 350 a step: the later listed one's way meets the other where it stands,
    // and the pair is reported once in the step in which they meet.
    RecordingListener a(CollisionListener::MaskOnTouch | CollisionListener::MaskOnContact);
    RecordingListener b(CollisionListener::MaskOnTouch | CollisionListener::MaskOnContact);
    auto first = Shot(true, a, Vector3(0, 0, 0));
    auto second = Shot(true, b, Vector3(1000, 0, 0));
    second->SetLinearVelocity(Vector3(-Speed, 0, 0));
    int stepsWithContact = 0;
    for (int i = 0; i < 4; ++i) {
        const int before = a.touches;
        world.Step(0.1f);
        EXPECT_EQ(a.touches, b.touches);
        EXPECT_LE(a.touches - before, 1) << "the pair twice in one step";
        stepsWithContact += a.touches > before ? 1 : 0;
    }
    EXPECT_GE(stepsWithContact, 1) << "they crossed without meeting";
    EXPECT_GT(X(*first), X(*second)) << "they passed each other";
}

TEST_F(SweptObjectTest, ASphereDeletedByItsOwnContactAlongTheWayIsSafe)
{
    // The hit takes the projectile away inside the step; nothing of it is read after.
    auto wall = Wall();
    RecordingListener told(CollisionListener::MaskOnContact);
    auto shot = Shot(true, told);
    RigidBody* raw = shot.release();
    told.onContact = [&raw](CollisionObject*, CollisionObject*, Vector3*, Vector3*, float*) {
        delete raw;
        raw = nullptr;
    };
    for (int i = 0; i < 6 && raw != nullptr; ++i)
        world.Step(0.1f);
    EXPECT_EQ(raw, nullptr) << "it never met the wall";
    EXPECT_EQ(told.contacts, 1);
    world.Step(0.1f);
}

} // namespace swepttest
} // namespace zk
