// The target seeker: what its box finds ahead of the nose, the side filters, the lock and the
// memory, and what a projectile in the box does to the remembered target.
#include "game/weapons/tests/RocketTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zk::weapons {
namespace {

using testing::FakeFighter;
using testing::Unit;

class SeekerTest : public testing::WeaponsWorld {
protected:
    // The seeker of a fighter at the origin whose nose points along -z, its box in the world.
    SeekerTest() : owner(MakeFighter(Vector3(0, 0, 0))), seeker(owner->Object())
    {
        seeker.AddToWorld();
        seeker.Place(Vector3(0, 0, 0));
        seeker.SetRotation(Quaternion());
    }
    ~SeekerTest() override { seeker.RemoveFromWorld(); }

    // One physics step and the seeker's tick.
    void Step(float dt = 0.01f)
    {
        physics.StepOnce(dt);
        seeker.Tick(nullptr, dt);
    }

    FakeFighter* owner;
    TargetSeeker seeker;
};

TEST_F(SeekerTest, ANewSeekerHoldsNothingAndIsNotLocked)
{
    EXPECT_EQ(seeker.GetTarget(), nullptr);
    EXPECT_FALSE(seeker.IsLocked());
    EXPECT_EQ(seeker.sideFilter, 2);
    Step();
    EXPECT_EQ(seeker.GetTarget(), nullptr) << "its own fighter lies in the box but is never found";
    EXPECT_EQ(owner->radarLocks, 0);
}

TEST_F(SeekerTest, FindsOnlyWhatLiesWithinTheBoxAheadOfTheNose)
{
    // Small units (half size 1) about the box: 10000 long ahead of the owner, 8 to each side.
    struct Case {
        Vector3 at;
        bool found;
    };
    const Case cases[] = {
        {Vector3(0, 0, -5000), true},       {Vector3(0, 0, -9990), true},     {Vector3(0, 0, -10002), false},
        {Vector3(0, 0, -12000), false},     {Vector3(6.5f, 0, -300), true},   {Vector3(9.5f, 0, -300), false},
        {Vector3(0, -9.5f, -300), false},   {Vector3(0, 6.5f, -8000), true},  {Vector3(0, 0, 300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << ", " << c.at.y << ", " << c.at.z);
        seeker.target = nullptr;
        seeker.timer = TargetSeeker::NeverTouched;
        Unit* unit = MakeUnit("Static", c.at, 1.0f);
        Step();
        EXPECT_EQ(seeker.GetTarget() == unit->box, c.found);
        EXPECT_EQ(seeker.IsLocked(), c.found);
        unit->target->body.RemoveFromWorld();
    }
}

TEST_F(SeekerTest, TheBoxFollowsTheOwnersNose)
{
    // The owner turned a quarter to the right (nose along +x): ahead is now +x.
    const Quaternion right(Vector3(0, 1, 0), -3.14159265f / 2);
    owner->GetTargetBody()->SetOrientation(right);
    owner->GetTargetBody()->SetPosition(Vector3(100, 0, 0));
    seeker.Place(Vector3(100, 0, 0));
    seeker.SetRotation(right);
    Unit* before = MakeUnit("Static", Vector3(0, 0, -3000), 1.0f);
    Unit* ahead = MakeUnit("Static", Vector3(3100, 0, 0), 1.0f);
    Step();
    EXPECT_EQ(seeker.GetTarget(), ahead->box);
    before->target->body.RemoveFromWorld();
    ahead->target->body.RemoveFromWorld();
}

TEST_F(SeekerTest, SideFiltersChooseWhatCountsAndAProjectileCountsAsNoFighter)
{
    // A rocket body stands in for any projectile: its weapon code is never a live state.
    ProjectileBody projectile(new CollisionSphere(2.0f));
    projectile.weaponCode = 2;
    projectile.SetPosition(Vector3(0, 0, -600));

    struct Case {
        int32_t filter;
        const char* touched;  // "fighter", "static", "projectile"
        // What the seeker holds after the touch, having held `held` before it.
        const char* holds;    // "touched", "held", "none"
    };
    const Case cases[] = {
        {0, "fighter", "touched"},  {0, "static", "held"},    {0, "projectile", "held"},
        {1, "fighter", "held"},     {1, "static", "touched"}, {1, "projectile", "none"},
        {2, "fighter", "touched"},  {2, "static", "touched"}, {2, "projectile", "none"},
    };
    FakeFighter* fighter = MakeFighter(Vector3(0, 0, -400));
    Unit* building = MakeUnit("Village", Vector3(0, 0, -500), 5.0f);
    CollisionBox held(Vector3(1, 1, 1));  // stands for a target found earlier; never in the world
    fighter->unit.target->body.RemoveFromWorld();
    building->target->body.RemoveFromWorld();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "filter " << c.filter << ", " << c.touched);
        seeker.sideFilter = c.filter;
        seeker.target = &held;
        seeker.timer = 3.0f;
        fighter->radarLocks = 0;
        const std::string touched = c.touched;
        CollisionObject* object = touched == "fighter"  ? fighter->Object()
                                  : touched == "static" ? static_cast<CollisionObject*>(building->box)
                                                        : projectile.collisionObject;
        object->GetRigidBody()->AddToWorld();
        Step();
        object->GetRigidBody()->RemoveFromWorld();
        const std::string holds = c.holds;
        if (holds == "touched") {
            EXPECT_EQ(seeker.GetTarget(), object);
            EXPECT_TRUE(seeker.IsLocked());
            // Told once for each contact point of the step.
            EXPECT_EQ(fighter->radarLocks > 0, touched == "fighter") << "a fighter found is told";
        } else {
            EXPECT_EQ(seeker.GetTarget(), holds == "held" ? &held : nullptr);
            EXPECT_FALSE(seeker.IsLocked()) << "the clock runs on";
            EXPECT_EQ(fighter->radarLocks, 0);
        }
    }
}

TEST_F(SeekerTest, TheLockEndsATenthAfterTheLastContactAndTheTargetAfterFiveAndAHalfSeconds)
{
    Unit* unit = MakeUnit("Static", Vector3(0, 0, -2000), 5.0f);
    Step();
    ASSERT_EQ(seeker.GetTarget(), unit->box);
    unit->target->body.RemoveFromWorld();
    // The step that found it ticked 0.01 s: the clock now reads the time since the contact.
    seeker.Tick(nullptr, 0.08f);
    EXPECT_TRUE(seeker.IsLocked());
    seeker.Tick(nullptr, 0.0101f);
    EXPECT_FALSE(seeker.IsLocked());

    // Exactly 5.5 s keeps the target; the first tick past it forgets it.
    seeker.timer = 0.0f;
    for (int i = 0; i < 11; ++i) {
        Step(0.5f);
        EXPECT_EQ(seeker.GetTarget(), unit->box) << "after " << 0.5f * float(i + 1) << " s";
    }
    Step(0.0001f);
    EXPECT_EQ(seeker.GetTarget(), nullptr);

    // A further contact refreshes it.
    unit->target->body.AddToWorld();
    Step();
    EXPECT_EQ(seeker.GetTarget(), unit->box);
    EXPECT_TRUE(seeker.IsLocked());
}

// A fighter turning at a radian a second (its body turned by the physics steps, as the flight
// turns one) sweeps the box across a small unit 1000 ahead, which lies in the box for about 0.02
// of a radian of the turn: a step of 1/60 s turns it less than that. The box placed once a frame
// only, as the fighter's frame does, went past the unit between two placements in most frames of
// 1/25 s; placed for every physics step it finds the unit at every frame rate, whatever part of
// a step the turn starts at. Frame lengths are the player's 1/25 to 1/144 s at the flight's 1.45
// game seconds a second.
TEST_F(SeekerTest, ATargetCrossingTheNoseOfATurningFighterIsFoundAtEveryFrameRate)
{
    physics.SetFixedStep(1.0f / 60.0f, 12);
    constexpr float Rate = 1.0f;
    constexpr float Bearing = 0.3f;  // of the unit, left of the nose at the start
    Unit* unit = MakeUnit("Static", Vector3(-1000.0f * std::sin(Bearing), 0, -1000.0f * std::cos(Bearing)), 2.0f);
    RigidBody* body = owner->GetTargetBody();
    for (int fps : {25, 45, 60, 100, 144}) {
        for (int phase = 0; phase < 8; ++phase) {
            SCOPED_TRACE(::testing::Message() << "1/" << fps << " s frames, phase " << phase);
            const float dt = 1.45f / float(fps);
            const float start = -float(phase) * Rate / 60.0f / 8.0f;
            body->SetPosition(Vector3(0, 0, 0));
            body->SetOrientation(Quaternion(Vector3(0, 1, 0), start));
            body->SetLinearVelocity(Vector3(0, 0, 0));
            body->SetAngularVelocity(Vector3(0, Rate, 0));
            seeker.target = nullptr;
            seeker.timer = TargetSeeker::NeverTouched;
            bool found = false;
            float t = 0.0f;
            for (; t * Rate < 2.0f * Bearing; t += dt) {
                // What the fighter's frame does before the physics steps.
                Vector3 p;
                Quaternion q;
                body->GetPosition(p);
                body->GetOrientation(q);
                seeker.Place(p);
                seeker.SetRotation(q);
                physics.Step(dt);
                seeker.Tick(nullptr, dt);
                found = found || seeker.GetTarget() == unit->box;
            }
            EXPECT_TRUE(found);
            // The physics turned the body: its nose has gone past the unit.
            Quaternion q;
            body->GetOrientation(q);
            const float yaw = 2.0f * std::atan2(q.y, q.w);
            EXPECT_GT(yaw, 1.5f * Bearing);
        }
    }
    body->SetAngularVelocity(Vector3(0, 0, 0));
}

TEST_F(SeekerTest, ARocketInTheBoxDropsTheTarget)
{
    // The fighter's own rocket, fired along the nose, crosses the box and drops what it held.
    RocketFlights flights(FighterRocketSettings());
    RocketLauncher launcher(owner->Object(), 0, {Vector3(30, 5, -20)}, &flights);
    Unit* unit = MakeUnit("Static", Vector3(0, 0, -9000), 5.0f);
    Step();
    ASSERT_EQ(seeker.GetTarget(), unit->box);
    unit->target->body.RemoveFromWorld();

    launcher.AdvanceReload(3.0f);
    ASSERT_TRUE(launcher.Fire(nullptr, Vector3(0, 0, 0), Vector3(0, 0, 0), Quaternion(), 8.0f, 0));
    Step();
    EXPECT_EQ(seeker.GetTarget(), nullptr);
    EXPECT_EQ(owner->Object()->GetRigidBody()->owner.kind, OwnerKind::Target) << "the shooter was not hit";
    EXPECT_EQ(owner->unit.Health(), 1000.0f);
    flights.ClearFlights();
}

} // namespace
} // namespace zk::weapons
