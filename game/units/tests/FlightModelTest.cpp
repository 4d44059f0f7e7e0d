// How a fighter flies through the world's update: speed from the throttle, turns from the
// setters, fuel, the area limit, the landing autopilot and frames far longer than usual.
#include "game/units/tests/FighterTestSupport.h"

#include "engine/core/MathUtil.h"

#include <cmath>
#include <functional>

namespace zk::units {
namespace {

using testing::FighterWorld;

// The tests drive the aircraft in two ways. Frame(seconds) runs a world frame, while setting
// rig.engine->frameTime and calling Update on the fighter runs only that one method, so a single
// step can be checked against exact numbers.
class FlightModelTest : public FighterWorld {};

constexpr float Frame30 = 1.0f / 30.0f;

// Ten seconds of flight, 300 frames of 1/30 s, leave time for the speed to settle before it is
// read.
TEST_F(FlightModelTest, LevelFlightAtThrottleFourSettlesNearTheThrust)
{
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    for (int i = 0; i < 300; ++i)
        Frame(Frame30);
    const Vector3 v = f->GetTargetBody()->GetLinearVelocity();
    EXPECT_NEAR(Length(v), 760.0f, 10.0f);
    EXPECT_NEAR(f->speed, 760.0f, 10.0f);
    // Lift and sink cancel: it holds its height.
    EXPECT_NEAR(v.y, 0.0f, 25.0f);
    // At a speed of 760 a dot product of 700 means a cosine of about 0.92, so the nose may stand
    // some 23 degrees off the path at most.
    EXPECT_GT(Nose(f).Dot(v), 700.0f) << "it flies nose first";
}

TEST_F(FlightModelTest, EachSetterTurnsTheWayItsNameSays)
{
    // +x is the aircraft's left; the nose is -z, the up axis +y.
    struct Case {
        const char* name;
        void (Fighter::*setter)(float);
        std::function<float(Fighter*)> measure;  // grows when the turn goes the named way
    };
    const Case cases[] = {
        {"YawLeft", &Fighter::YawLeft, [](Fighter* f) { return Nose(f).x; }},
        {"YawRight", &Fighter::YawRight, [](Fighter* f) { return -Nose(f).x; }},
        {"PitchUp", &Fighter::PitchUp, [](Fighter* f) { return Nose(f).y; }},
        {"PitchDown", &Fighter::PitchDown, [](Fighter* f) { return -Nose(f).y; }},
        {"RollLeft", &Fighter::RollLeft, [](Fighter* f) { return Up(f).x; }},
        {"RollRight", &Fighter::RollRight, [](Fighter* f) { return -Up(f).x; }},
    };
    FighterType* type = MakeType("Bandit");
    float z = 0.0f;
    for (const Case& c : cases) {
        Fighter* f = FlyPlayer(Vector3(0, 5000, z), type);
        // Each case starts 3000 units behind the one before, since the nose points along -z, and
        // its aircraft is removed afterwards, so the cases do not meet.
        z += 3000.0f;
        for (int i = 0; i < 30; ++i)
            Frame(Frame30);
        // The reading after a second of level flight is the baseline. Only the change from it
        // counts, so a nose that has dipped a little while settling does not decide the pitch
        // cases.
        const float before = c.measure(f);
        for (int i = 0; i < 15; ++i) {
            (f->*c.setter)(1.0f);
            Frame(Frame30);
        }
        EXPECT_GT(c.measure(f) - before, 0.05f) << c.name;
        world->RemoveObject(f);
    }
}

TEST_F(FlightModelTest, NearTheCeilingPitchingUpMovesOnlyTheFlaps)
{
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    Frame(Frame30);
    f->ceiling = 1000.0f;
    f->typeCeiling = 1000.0f;
    // This frame brings altitudeFraction up to date with the lowered ceiling. At a height of about
    // 5000 under a ceiling of 1000 it must pass 0.8 before the pitch setters are tried.
    Frame(Frame30);
    ASSERT_GT(f->altitudeFraction, 0.8f);

    f->PitchUp(1.0f);
    EXPECT_EQ(f->turnRates.x, 0.0f);
    EXPECT_GT(f->flapDeflection[0], 0.0f);
    EXPECT_EQ(f->pitchUp, 1);
    Frame(Frame30);
    // The limit works one way only: pitching down still gives a turn rate, so the aircraft can
    // leave the ceiling.
    f->PitchDown(1.0f);
    EXPECT_LT(f->turnRates.x, 0.0f);
}

TEST_F(FlightModelTest, TheThrottleMovesTwoPerSecondWithinOneToTen)
{
    struct Case {
        float start;
        bool accelerate;
        int frames;
        float expected;
    };
    const Case cases[] = {
        {4.0f, true, 5, 5.0f},  {9.5f, true, 5, 10.0f}, {4.0f, false, 5, 3.0f},
        {1.5f, false, 5, 1.0f}, {10.0f, true, 1, 10.0f},
    };
    Fighter* f = MakeFighter(MakeType("Bandit"));
    // A call with amount 1 moves the throttle by 2 x 0.1 = 0.2. Five calls take 4.0 to 5.0, while
    // 9.5 would reach 10.5 and is held at 10, and 1.5 would reach 0.5 and is held at 1.
    rig.engine->frameTime = 0.1f;
    for (const Case& c : cases) {
        f->throttle = c.start;
        // The speed is kept well under the maximum, because at full speed Accelerate leaves the
        // throttle alone. The local velocity agrees with it, forward being -z.
        f->speed = 1000.0f;
        f->localVelocity.z = -1000.0f;
        for (int i = 0; i < c.frames; ++i)
            c.accelerate ? f->Accelerate(1.0f) : f->Decelerate(1.0f);
        EXPECT_FLOAT_EQ(f->throttle, c.expected) << c.start << " " << c.accelerate;
    }
    // At full speed the throttle stays, but the step still counts as accelerating.
    f->throttle = 4.0f;
    f->speed = 2000.0f;
    // Cleared first, so that the 1 read below can only come from this call and not from the cases
    // above.
    f->accelerating = 0;
    f->Accelerate(1.0f);
    EXPECT_EQ(f->throttle, 4.0f);
    EXPECT_EQ(f->accelerating, 1);
    // A zero amount or a dead aircraft changes nothing.
    f->speed = 1000.0f;
    // With the speed back at 1000 the throttle is free to rise again, so a throttle still at 4
    // shows that the zero amount and the zero health stop it, not the speed limit.
    f->Accelerate(0.0f);
    f->target->health = 0.0f;
    f->Accelerate(1.0f);
    EXPECT_EQ(f->throttle, 4.0f);
}

TEST_F(FlightModelTest, FuelBurnsByHealthBandAndRunsOut)
{
    struct Case {
        float health;  // out of 5000
        float burnPerSecond;
    };
    // throttle 4 x 1.5 x band
    const Case cases[] = {{5000.0f, 0.6f}, {2500.0f, 1.8f}, {1000.0f, 3.0f}, {250.0f, 6.0f}};
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    // With a frame of one second, a single Update burns exactly the amount per second.
    rig.engine->frameTime = 1.0f;
    for (const Case& c : cases) {
        f->target->health = c.health;
        f->throttle = 4.0f;
        f->fuel = 1000.0f;
        f->Update(world.get(), &rig.camera);
        EXPECT_NEAR(f->fuel, 1000.0f - c.burnPerSecond, 1e-3f) << c.health;
    }
    f->target->health = 5000.0f;
    // Less than one second's burn is left, so the tank goes below zero. That cuts the throttle but
    // does not wreck the aircraft; the wreck comes only far below zero, as the -100.5 case shows.
    f->fuel = 0.1f;
    f->Update(world.get(), &rig.camera);
    EXPECT_LT(f->fuel, 0.0f);
    EXPECT_EQ(f->throttle, 0.0f);
    EXPECT_EQ(f->wrecked, 0);
    f->fuel = -100.5f;
    f->Update(world.get(), &rig.camera);
    EXPECT_EQ(f->wrecked, 1);
    EXPECT_EQ(f->target->health, -10.0f);

    // Every other aircraft has its tank held full.
    Fighter* other = MakeFighter(types.back().get());
    world->AddObject(other);
    // The tank is filled before the burn is taken off: 5 becomes 2000, then 1999.4. The other
    // order would leave 2000.
    other->fuel = 5.0f;
    other->Update(world.get(), &rig.camera);
    EXPECT_NEAR(other->fuel, 2000.0f - 0.6f, 1e-3f) << "filled, then one second burnt";
}

TEST_F(FlightModelTest, AtTheZoneEdgeItIsTurnedBackInside)
{
    struct Case {
        int32_t kind;
        Vector3 origin;
        Vector3 offset;
        bool turned;
    };
    // The distance is taken from the zone's own origin, which is x = 90000 on the air map. With
    // the height of 3000 the turned cases lie about 50090 out and the last about 49092, so the
    // limit is between the two.
    const Case cases[] = {
        {MapLand, {0, 0, 0}, {30000, 0, 40000}, true},
        {MapAir, {90000, 0, 0}, {0, 0, -50000}, true},
        {MapLand, {0, 0, 0}, {49000, 0, 0}, false},
    };
    rig.engine->frameTime = Frame30;
    for (const Case& c : cases) {
        SetMapKind(c.kind);
        Fighter* f = FlyPlayer(c.origin + c.offset + Vector3(0, 3000, 0));
        // Heights count too: take the point as placed.
        const Vector3 from = Pos(f) - c.origin;
        f->Update(world.get(), &rig.camera);
        const Vector3 to = Pos(f) - c.origin;
        if (c.turned) {
            // A turned aircraft is set back on the same line from the origin, at 47500, well
            // inside the limit so that it is not caught again at once.
            EXPECT_NEAR(Length(to), 47500.0f, 0.5f) << c.kind;
            EXPECT_NEAR(to.Dot(from) / (Length(to) * Length(from)), 1.0f, 1e-5f) << c.kind;
            EXPECT_NEAR(Nose(f).z, 1.0f, 1e-5f) << "heading reversed";
        } else {
            EXPECT_EQ(to.x, from.x);
            EXPECT_NEAR(Nose(f).z, -1.0f, 1e-5f);
        }
        world->RemoveObject(f);
    }
}

// The orientation that the landing takes as lined up: its third column (R13, R23, R33) along the
// path from its second point to its third, turned about the vertical by `yaw` radians after.
Quaternion LinedUp(const Fighter* f, float yaw)
{
    Vector3 z = f->landingPath[2] - f->landingPath[1];
    z = z * (1.0f / std::sqrt(z.Dot(z)));
    // This is the vertical crossed with z, so x is level and at right angles to the path. The
    // path's last leg must not be vertical, or x has no length and the division fails. For a leg
    // along -z, x is (-1, 0, 0) and y comes out as (0, 1, 0).
    Vector3 x(z.z, 0.0f, -z.x);
    x = x * (1.0f / std::sqrt(x.Dot(x)));
    const Vector3 y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
    Matrix m;
    const Vector3 columns[3] = {x, y, z};
    // The axes go into the columns. Written into the rows they would give the transpose, which is
    // the opposite rotation.
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = columns[c].x;
        m.m[1][c] = columns[c].y;
        m.m[2][c] = columns[c].z;
    }
    Quaternion q(m);
    q.RotateY(yaw);
    return q;
}

TEST_F(FlightModelTest, LandingAnswersByDistanceAndAlignment)
{
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    const Vector3 first = f->landingPath[0];
    struct Case {
        Vector3 at;
        float offAxis;
        int answer;
    };
    // The first case is lined up but too far out, the second near enough but 0.3 radians off, the
    // third meets both conditions. The accepted case must stay last, because once a landing runs,
    // further calls answer 0.
    const Case cases[] = {
        {first + Vector3(20001, 0, 0), 0.0f, 1},
        {first + Vector3(19000, 0, 0), 0.3f, 2},
        {first + Vector3(19000, 0, 0), 0.0f, 3},
    };
    for (const Case& c : cases) {
        f->SetPose(c.at, LinedUp(f, c.offAxis));
        EXPECT_EQ(f->TryStartLanding(5), c.answer) << c.answer;
        EXPECT_EQ(f->landing, c.answer == 3 ? 1 : 0);
        // An accepted landing switches the physics body off; a refused one leaves it flying.
        EXPECT_EQ(f->GetTargetBody()->IsEnabled(), c.answer != 3);
    }
    EXPECT_EQ(f->TryStartLanding(5), 0) << "already landing";
    EXPECT_EQ(f->savedCameraMode, 5);
}

TEST_F(FlightModelTest, ALandingIsServicedAndTakesOffAgain)
{
    Fighter* f = FlyPlayer(Vector3(0, 0, 0));
    f->SetPose(f->landingPath[0] + Vector3(100, 0, 0), LinedUp(f, 0.0f));
    ASSERT_EQ(f->TryStartLanding(7), 3);
    // Fuel, ammunition, bombs and health all start below full, so the full amounts found later can
    // only come from the servicing.
    f->fuel = 50.0f;
    f->gunAmmo = {1, 2};
    f->bombs = 0;
    f->target->health = 1000.0f;

    int frames = 0;
    bool serviced = false;
    // The cap of 2000 frames, 200 seconds, makes a landing that never ends fail the checks below
    // instead of hanging the test.
    while (f->landing && frames < 2000) {
        Frame(0.1f);
        ++frames;
        // Checked once, on the first frame of the take-off: by then the servicing must be
        // complete, while the body is still switched off.
        if (f->takingOff && !serviced) {
            serviced = true;
            EXPECT_EQ(f->fuel, 2000.0f);
            EXPECT_EQ(f->target->health, 5000.0f);
            EXPECT_EQ(f->gunAmmo[0], 100);
            EXPECT_EQ(f->gunAmmo[1], 200);
            EXPECT_EQ(f->bombs, 6);
            EXPECT_GT(f->landingServiceTime, 10.0f);
            EXPECT_FALSE(f->GetTargetBody()->IsEnabled());
        }
    }
    EXPECT_TRUE(serviced);
    EXPECT_EQ(f->landing, 0);
    EXPECT_TRUE(f->GetTargetBody()->IsEnabled());
    EXPECT_LT(Length(Pos(f) - f->landingPath[0]), 500.0f);
    EXPECT_EQ(app.viewMode, 7) << "the player's view is the one before the landing";
    // Flying again: the next frame's step moves it.
    const Vector3 before = Pos(f);
    Frame(0.1f);
    EXPECT_GT(Length(Pos(f) - before), 1.0f);
}

TEST_F(FlightModelTest, AFrameOfOnePointFourFiveSecondsOvershootsNothing)
{
    constexpr float Long = 1.45f;
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    rig.engine->frameTime = Long;

    // Control surfaces return to rest, not past it.
    f->rudder = 0.3f;
    // One flap starts on each side of zero, so overshooting would show whether the return adds or
    // subtracts.
    f->flapDeflection = {0.3f, -0.3f};
    f->Update(world.get(), &rig.camera);
    EXPECT_EQ(f->rudder, 0.0f);
    EXPECT_EQ(f->flapDeflection[0], 0.0f);
    EXPECT_EQ(f->flapDeflection[1], 0.0f);

    // Approach: onto the last path point (and the frame's sink), not beyond it.
    f->SetPose(f->landingPath[0], LinedUp(f, 0.0f));
    ASSERT_EQ(f->TryStartLanding(1), 3);
    // A single update covers the whole approach from the first path point to the last. The sink is
    // one unit a second, so the aircraft ends 1.45 below the point.
    f->Update(world.get(), &rig.camera);
    const Vector3 landed = Pos(f);
    EXPECT_NEAR(landed.x, f->landingPath[2].x, 0.01f);
    EXPECT_NEAR(landed.z, f->landingPath[2].z, 0.01f);
    EXPECT_NEAR(landed.y, f->landingPath[2].y - Long, 0.01f);
    // The landing camera reaches its point and stops there.
    const Vector3 camera = rig.camera.position;
    // A camera that had overshot, or not yet arrived, would move again in this second long update.
    f->Update(world.get(), &rig.camera);
    EXPECT_NEAR(Length(rig.camera.position - camera), 0.0f, 0.01f);

    // Servicing fills up to the full amounts, never past them.
    ASSERT_EQ(f->servicing, 1);
    f->fuel = 10.0f;
    f->target->health = 100.0f;
    f->Update(world.get(), &rig.camera);
    EXPECT_EQ(f->fuel, 2000.0f);
    EXPECT_EQ(f->target->health, 5000.0f);

    // Air map: below the sea line the nose comes up to the pitch-up, no further.
    f->Respawn();
    SetMapKind(MapAir);
    // The point is the air zone's origin, only 10 units down, so the area limit plays no part and
    // only the pull-up acts.
    f->SetPose(Vector3(90000, -10, 0), Quaternion());
    f->Update(world.get(), &rig.camera);
    // The pitch-up is 1 radian, so the nose's height is sin(1), about 0.84.
    EXPECT_NEAR(Nose(f).y, std::sin(1.0f), 1e-4f);
}

TEST_F(FlightModelTest, AVerticalNoseAtRestKeepsTheVelocitiesFinite)
{
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    // A quarter turn about +x carries the nose from -z to +y. Pointing straight up it has no level
    // part, and with no velocity there is no flight direction either, so a direction scaled to
    // unit length from either would divide by zero.
    Quaternion up(Vector3(1, 0, 0), HalfPi);
    f->SetPose(Vector3(0, 5000, 0), up);
    ASSERT_NEAR(Nose(f).y, 1.0f, 1e-5f);
    f->GetTargetBody()->SetLinearVelocity(Vector3(0, 0, 0));
    // The 9s are markers: without them the finite check would also pass if the step had left the
    // angular velocity alone.
    f->GetTargetBody()->SetAngularVelocity(Vector3(9, 9, 9));
    f->knifeEdge = 1;
    f->speedFraction = 0.0f;
    rig.engine->frameTime = Frame30;
    // Called directly, the step sees exactly the state set above, with no update in between.
    f->OnStep(0.01f);
    const Vector3 w = f->GetTargetBody()->GetAngularVelocity();
    EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z));
    EXPECT_NE(w.x, 9.0f) << "the step wrote its angular velocity";
    EXPECT_TRUE(std::isfinite(f->stabiliser.x));
}

} // namespace
} // namespace zk::units
