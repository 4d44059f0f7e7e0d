/*
 * Checks a rigid body against the ODE body it drives: where its reference point lies, which mass
 * and inertia it ends up with, when it is enabled and which owner can be reached from its
 * collision object. Each test runs in a fixture whose world is built before the bodies, and they
 * register in it on construction without being handed it. Results are read partly through the
 * body's getters and partly from ODE itself, so that an error shared by a setter and its getter
 * still shows.
 */
#include "PhysicsTestSupport.h"

#include "engine/core/Debugger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>

namespace zk {
namespace {

class RigidBodyTest : public ::testing::Test {
protected:
    // With no gravity a body moves only by the velocities a test gives it, so expected positions
    // need no falling term.
    RigidBodyTest() { world.SetGravity(Vector3(0, 0, 0)); }

    static void ExpectNear(const Vector3& a, const Vector3& b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.y, b.y, 1e-4f);
        EXPECT_NEAR(a.z, b.z, 1e-4f);
    }
    // Returns a copy of ODE's mass record; after another setter it has to be fetched again.
    static dMass MassOf(const RigidBody& body)
    {
        dMass m;
        dBodyGetMass(body.body, &m);
        return m;
    }

    // Outlives the bodies local to a test, since the fixture is destroyed after the test body
    // returns.
    PhysicsWorld world;
};

TEST_F(RigidBodyTest, ReferencePointSitsTheRotatedMassOffsetAwayFromTheBody)
{
    RigidBody body(new CollisionBox(Vector3(1, 1, 1)));
    Quaternion quarter;
    quarter.RotateY(1.5707964f);
    body.SetOrientation(quarter);
    body.SetMassOffset(Vector3(0, 0, 1));
    body.SetPosition(Vector3(10, 20, 30));

    Vector3 reference;
    ExpectNear(body.GetPosition(reference), Vector3(10, 20, 30));
    // Rotated offset: R · (0, 0, 1) for a quarter turn about y.
    dVector3 rotated;
    // ODE's position is the centre of mass, so taking the turned offset from it must give back the
    // reference point. The turn carries (0, 0, 1) onto the x axis, hence the check for a length of
    // 1 there.
    dBodyVectorToWorld(body.body, 0, 0, 1, rotated);
    const dReal* p = dBodyGetPosition(body.body);
    ExpectNear(Vector3(static_cast<float>(p[0] - rotated[0]), static_cast<float>(p[1] - rotated[1]),
                       static_cast<float>(p[2] - rotated[2])),
               Vector3(10, 20, 30));
    EXPECT_NEAR(std::fabs(rotated[0]), 1.0, 1e-5); // the offset really turned

    // A new offset keeps the reference point.
    body.SetMassOffset(Vector3(3, -2, 0.5f));
    ExpectNear(body.GetPosition(reference), Vector3(10, 20, 30));

    Quaternion back;
    body.GetOrientation(back);
    // A turn about y has only y and w parts, both about 0.7071 here, and neither offset may
    // disturb them.
    EXPECT_NEAR(back.y, quarter.y, 1e-5f);
    EXPECT_NEAR(back.w, quarter.w, 1e-5f);
}

TEST_F(RigidBodyTest, InertiaSetters)
{
    RigidBody body(new CollisionSphere(1));
    body.SetMass(5.0f);
    // Inertia is worked out from the mass already set: 2/5 · 5 · 2² = 8 about each axis.
    body.SetSphereInertia(2.0f);
    dMass m = MassOf(body);
    EXPECT_DOUBLE_EQ(m.mass, 5.0);
    // ODE stores the 3×3 tensor in rows of four, so entries 0, 5 and 10 are its diagonal.
    EXPECT_DOUBLE_EQ(m.I[0], 8.0);
    EXPECT_DOUBLE_EQ(m.I[5], 8.0);
    EXPECT_DOUBLE_EQ(m.I[10], 8.0);

    body.SetMass(12.0f);
    body.SetBoxInertia(Vector3(0.5f, 1.0f, 1.5f)); // sides 1, 2, 3
    m = MassOf(body);
    EXPECT_DOUBLE_EQ(m.I[0], 13.0); // 12/12 · (4 + 9)
    EXPECT_DOUBLE_EQ(m.I[5], 10.0); // 1 + 9
    EXPECT_DOUBLE_EQ(m.I[10], 5.0); // 1 + 4
}

// Shifting the mass by d adds m · d² about the axes at right angles to the shift. ODE wants the
// centre of mass at the body's origin, so the centre returns to zero while the larger inertia
// stays.
TEST_F(RigidBodyTest, TranslateMassKeepsTheCentreAtTheOriginWithTheShiftedInertia)
{
    RigidBody body(new CollisionSphere(1));
    // ODE's default: mass 1, identity inertia.
    body.TranslateMass(Vector3(2, 0, 0));
    const dMass m = MassOf(body);
    EXPECT_DOUBLE_EQ(m.c[0], 0.0);
    EXPECT_DOUBLE_EQ(m.I[0], 1.0); // no arm about x
    EXPECT_DOUBLE_EQ(m.I[5], 5.0); // 1 + m · 2²
    EXPECT_DOUBLE_EQ(m.I[10], 5.0);
    // The body still steps.
    body.SetAngularVelocity(Vector3(0, 1, 0));
    world.StepOnce(0.01f);
}

TEST_F(RigidBodyTest, InvalidMassesAreRefusedAndLogged)
{
    std::vector<std::string> lines;
    Debugger::SetRecorder([&](int, std::string_view line) { lines.emplace_back(line); });
    RigidBody body(new CollisionSphere(1));
    body.SetMass(4.0f);
    body.SetMass(0.0f);
    body.SetMass(-3.0f);
    // NaN compares false with everything, so a plain "mass <= 0" check would let it through.
    body.SetMass(std::nanf(""));
    body.SetBoxInertia(Vector3(0, 0, 1)); // a rod has no inertia about its own axis
    body.SetSphereInertia(0.0f);
    // The recorder holds a reference to the local list, so it is removed before the list goes out
    // of scope.
    Debugger::SetRecorder(nullptr);
    const dMass m = MassOf(body);
    EXPECT_DOUBLE_EQ(m.mass, 4.0);
    // A zero radius would have made this 0; the inertia from before the refused calls must
    // survive.
    EXPECT_GT(m.I[0], 0.0);
    int refused = 0;
    for (const std::string& l : lines)
        refused += l.find("RigidBody: invalid mass") != std::string::npos;
    // Zero, negative and NaN mass, the rod and the zero radius make five; the first call, with
    // mass 4, is valid.
    EXPECT_EQ(refused, 5);
}

TEST_F(RigidBodyTest, EnableDisableAndWorldMembership)
{
    RigidBody body(new CollisionSphere(1));
    // Construction lists the body at once, but its collision object only joins with AddToWorld.
    EXPECT_EQ(world.bodies.size(), 1u);
    EXPECT_TRUE(body.IsEnabled());
    EXPECT_FALSE(world.IsListed(body.collisionObject));

    // Not awake: RemoveFromWorld leaves the enabled state alone.
    body.AddToWorld();
    EXPECT_TRUE(world.IsListed(body.collisionObject));
    body.RemoveFromWorld();
    EXPECT_TRUE(body.IsEnabled());
    EXPECT_FALSE(world.IsListed(body.collisionObject));

    // After Enable the same round trip ends with the body disabled, unlike the one above.
    body.Enable();
    body.AddToWorld();
    body.RemoveFromWorld();
    EXPECT_FALSE(body.IsEnabled());
    EXPECT_FALSE(body.collisionObject->HasFlag(CollisionFlags::Awake));
    body.Disable();
    body.AddToWorld(); // not awake: stays disabled
    EXPECT_FALSE(body.IsEnabled());

    body.SetKinematic();
    body.SetGhost(true);
    // Masked to the two bits under test, so other flags do not matter.
    EXPECT_EQ(body.collisionObject->flags & (CollisionFlags::Kinematic | CollisionFlags::Ghost),
              CollisionFlags::Kinematic | CollisionFlags::Ghost);
    body.ClearKinematic();
    body.SetGhost(false);
    EXPECT_FALSE(body.collisionObject->HasFlag(CollisionFlags::Kinematic));
    // The links run both ways: from collision object to body, and from ODE's user data to body.
    EXPECT_EQ(body.collisionObject->GetRigidBody(), &body);
    EXPECT_EQ(dBodyGetData(body.body), &body);
}

TEST_F(RigidBodyTest, BodyWithoutAShapeIgnoresShapeOperations)
{
    {
        // The inner scope destroys the body early, so that its removal from the world's list can
        // be checked below.
        RigidBody bare(nullptr);
        EXPECT_EQ(dBodyGetData(bare.body), nullptr);
        bare.Disable();
        EXPECT_TRUE(bare.IsEnabled());
        bare.SetGhost(true);
        bare.SetKinematic();
        bare.AddToWorld();
        bare.RemoveFromWorld();
        EXPECT_TRUE(world.objects.empty());
        EXPECT_TRUE(bare.IsEnabled());
        EXPECT_EQ(world.bodies.size(), 1u);
    }
    EXPECT_TRUE(world.bodies.empty());
}

TEST_F(RigidBodyTest, VelocitiesComeBackAsFloatsAndMoveTheBody)
{
    RigidBody body(new CollisionSphere(1));
    body.SetLinearVelocity(Vector3(1, 2, 3));
    body.SetAngularVelocity(Vector3(0, 0.5f, 0));
    const Vector3 v = body.GetLinearVelocity();
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_FLOAT_EQ(body.GetAngularVelocity().y, 0.5f);
    world.StepOnce(0.5f);
    Vector3 p;
    // One step of 0.5 s at 3 along z gives 1.5.
    EXPECT_NEAR(body.GetPosition(p).z, 1.5f, 1e-4f);
}

TEST_F(RigidBodyTest, OwnerTagAndOwnerBodyOverride)
{
    int unit = 1;
    ProjectileBody rocket(new CollisionSphere(0.5f));
    rocket.owner = OwnerTag{OwnerKind::Projectile, &rocket};
    rocket.collisionObject->owner = OwnerTag{OwnerKind::Projectile, &rocket};
    // The weapons read the marker to tell projectiles from units; a launch sets side and code.
    static_assert(std::is_same_v<decltype(rocket.marker), int32_t> && std::is_same_v<decltype(rocket.side), int32_t> &&
                  std::is_same_v<decltype(rocket.weaponCode), int32_t> && std::is_same_v<decltype(rocket.spare), int32_t>);
    EXPECT_EQ(rocket.marker, 1);
    EXPECT_EQ(rocket.side, 0);
    EXPECT_EQ(rocket.weaponCode, 0);
    EXPECT_EQ(rocket.spare, 0);
    // The way from a touched collision object to its projectile: first to the body, then through
    // the body's tag, asking for the expected kind.
    EXPECT_EQ(rocket.collisionObject->GetRigidBody()->owner.As<ProjectileBody>(OwnerKind::Projectile), &rocket);

    RigidBody target(nullptr);
    target.owner = OwnerTag{OwnerKind::Target, &unit};
    CollisionBox mapBox(Vector3(1, 1, 1));
    EXPECT_EQ(mapBox.GetRigidBody(), nullptr);
    // A shape that belongs to no body can name one, and GetRigidBody then answers with it.
    mapBox.ownerBody = &target;
    EXPECT_EQ(mapBox.GetRigidBody()->owner.As<int>(OwnerKind::Target), &unit);
}

} // namespace
} // namespace zk
