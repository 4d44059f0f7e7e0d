// The target seeker: what its box finds ahead of the nose, the side filters, the lock and the
// memory, and what a projectile in the box does to the remembered target.
#include "game/weapons/tests/RocketTestSupport.h"

#include <gtest/gtest.h>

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
