// The computer's pilot and its look-ahead sphere: throttle, the steering and side tables, firing
// on a held lock, the sweep and what the sphere reports.
#include "game/units/AIPilot.h"
#include "game/units/tests/FighterTestSupport.h"

#include "engine/core/Debugger.h"
#include "engine/core/MathUtil.h"
#include "engine/physics/CollisionShapes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace zk::units {
namespace {

using testing::FighterWorld;
using Calls = std::vector<std::pair<PilotInput, float>>;

// One frame in seconds. Thirty make a second, so the frame counts below can be read as times, for
// example 165 frames as 5.5 s.
constexpr float Frame30 = 1.0f / 30.0f;
constexpr float Deg = Pi / 180.0f;

// Keeps the inputs in the order in which they were applied, so a test can check the sequence as
// well as the amounts.
class Recorder : public PilotControls {
public:
    void Apply(PilotInput input, float amount) override { calls.emplace_back(input, amount); }
    Calls calls;
};

const char* Name(PilotInput i)
{
    // There is no default case, so a compiler can warn when an enumerator is missing; the return
    // after the switch serves values outside the list.
    switch (i) {
    case PilotInput::YawLeft: return "YawLeft";
    case PilotInput::YawRight: return "YawRight";
    case PilotInput::PitchUp: return "PitchUp";
    case PilotInput::PitchDown: return "PitchDown";
    case PilotInput::RollLeft: return "RollLeft";
    case PilotInput::RollRight: return "RollRight";
    case PilotInput::Accelerate: return "Accelerate";
    case PilotInput::Decelerate: return "Decelerate";
    }
    return "?";
}

// Two call lists are compared as text, which makes a failure readable. std::to_string writes six
// decimals, so amounts that differ by less than that count as equal, while a different order of
// the same inputs does not.
std::string Text(const Calls& calls)
{
    std::string s;
    for (const auto& [input, amount] : calls)
        s += std::string(Name(input)) + "(" + std::to_string(amount) + ") ";
    return s;
}

// d = position - aim for an aim `degrees` off the nose (-z) toward +x, at `drop` below.
Vector3 AimOffNose(float degrees, float drop = 0.0f)
{
    // At 90 degrees d is (-1000, drop, 0), which puts the aim 1000 toward +x; at 0 it is (0, drop,
    // 1000), dead ahead. A negative drop puts the aim above the aircraft.
    return Vector3(-std::sin(degrees * Deg) * 1000.0f, drop, std::cos(degrees * Deg) * 1000.0f);
}

class AIPilotTest : public FighterWorld {
protected:
    // A fighter at (0, 5000, 0) turned by q, with a pilot whose inputs are recorded.
    AIPilot& Pilot(const Quaternion& q = Quaternion())
    {
        fighter = MakeFighter(MakeType("Bandit"));
        fighter->SetPose(Vector3(0, 5000, 0), q);
        // The field is set to the same point as the pose, so both agree whichever one the pilot
        // reads.
        fighter->position = Vector3(0, 5000, 0);
        pilot = std::make_unique<AIPilot>(fighter, &recorder);
        // The constructor has already sent two roll inputs by now. They are dropped so that a test
        // sees just what its own calls cause.
        recorder.calls.clear();
        return *pilot;
    }
    // The steering's inputs for one direction.
    Calls SteerOnce(int32_t mode, const Vector3& d)
    {
        // Pilot() must have run first, since the steering needs the pilot it makes. The mode is
        // set directly, without an order, so the goal and the target play no part in the direction
        // given here.
        recorder.calls.clear();
        pilot->mode = mode;
        pilot->Steer(d);
        return recorder.calls;
    }
    // The y part of the side axis S that the steering table names. A roll of +60 degrees about z
    // gives -0.866 and one of -60 gives 0.866.
    float SideY() const { return -Axes(fighter).m[0][1]; }

    Fighter* fighter = nullptr;
    // Declared before the pilot, which holds its address, so it is destroyed after the pilot.
    Recorder recorder;
    std::unique_ptr<AIPilot> pilot;
};

TEST_F(AIPilotTest, TheConstructorClearsTheRollInputAndStartsWithoutAGoal)
{
    Fighter* f = MakeFighter(MakeType("Bandit"));
    Recorder r;
    AIPilot p(f, &r);
    // Both amounts are zero, which releases the rolls; the right one comes first, and the text
    // comparison holds that order.
    EXPECT_EQ(Text(r.calls), Text({{PilotInput::RollRight, 0.0f}, {PilotInput::RollLeft, 0.0f}}));
    EXPECT_EQ(p.fireTimer, 0.0f);
    EXPECT_EQ(p.target, nullptr);
    // The steering table's knife-edge case with an aim drop of 0.0005 relies on this band being
    // wider than that.
    EXPECT_NEAR(p.rudderBand, 0.00098f, 0.00001f);
}

TEST_F(AIPilotTest, TheThrottleHoldsTheWantedSpeedButNeverBelow800)
{
    // The wanted speed is the larger of the told one and 800, with a dead band of 10 on both sides
    // that includes its ends. Told 100, the pilot holds 800: it accelerates at 789, does nothing
    // from 790 to 810 and decelerates at 811. Told 1000, the same edges lie at 990 and 1010.
    struct Case {
        float told, speed;
        int expect;  // +1 accelerate, -1 decelerate, 0 neither
    };
    const Case cases[] = {
        {100, 789, +1}, {100, 790, 0}, {100, 800, 0}, {100, 810, 0}, {100, 811, -1},
        {1000, 989, +1}, {1000, 990, 0}, {1000, 1010, 0}, {1000, 1011, -1}, {1000, 600, +1},
    };
    AIPilot& p = Pilot();
    for (const Case& c : cases) {
        p.SetOrder(Vector3(0, 5000, -10000), c.told, AIPilot::ModeClimb, nullptr);
        fighter->speed = c.speed;
        recorder.calls.clear();
        p.Update();
        // Full inputs are summed with their sign, so a doubled call gives 2 and fails. Calls with
        // another amount, such as a release with 0, are not counted.
        int got = 0;
        for (const auto& [input, amount] : recorder.calls) {
            if (input == PilotInput::Accelerate && amount == 1.0f)
                got += 1;
            if (input == PilotInput::Decelerate && amount == 1.0f)
                got -= 1;
        }
        EXPECT_EQ(got, c.expect) << "told " << c.told << " at " << c.speed;
    }
}

TEST_F(AIPilotTest, ModeFourCruisesUpTo90DegreesOffTheNoseAndModeOneAlwaysTurns)
{
    // Level, a turn always rolls fully and a cruise never rolls.
    struct Case {
        int32_t mode;
        float degrees;
        bool turns;
    };
    // Mode 4 changes over between 80 and 100 degrees on both sides. Mode 1 turns even with the aim
    // dead ahead, and mode 5 cruises even with the aim straight behind.
    const Case cases[] = {
        {4, 0, false},   {4, 80, false},  {4, -80, false}, {4, 100, true}, {4, -100, true},
        {4, 180, true},  {1, 0, true},    {1, 80, true},   {1, -170, true}, {5, 100, false},
        {5, 180, false},
    };
    // One pilot serves all the cases: the inputs end in the recorder and no world frame runs, so
    // the aircraft stays level.
    Pilot();
    for (const Case& c : cases) {
        const Calls calls = SteerOnce(c.mode, AimOffNose(c.degrees));
        bool rolledFully = false;
        // A roll of exactly 1 marks a turn. The smaller rolls of 0.3 and 0.6 in the steering table
        // belong to gentle turns and to rolling back, and must not count here.
        for (const auto& [input, amount] : calls)
            rolledFully |= (input == PilotInput::RollLeft || input == PilotInput::RollRight) && amount == 1.0f;
        EXPECT_EQ(rolledFully, c.turns) << "mode " << c.mode << " at " << c.degrees << ": " << Text(calls);
    }
}

TEST_F(AIPilotTest, SteeringFollowsTheTurnAndCruiseTables)
{
    using I = PilotInput;
    struct Case {
        const char* name;
        float rollDegrees;  // about the nose line; the sign is chosen so that S.y is as named
        float sideY;        // the wanted S.y, checked before steering
        int32_t mode;
        Vector3 d;
        Calls expect;
    };
    // A positive d.y means the aim is below: in a level cruise 100 gives half pitch down and -100
    // full pitch up. On the knife edge the yaw takes over the height: with d.y at -300 it is full
    // right at a roll of +90 and full left at -90, while 0.0005 gives no yaw at all.
    const Case cases[] = {
        {"level cruise, aim below", 0, 0, 5, Vector3(0, 100, 1000), {{I::PitchDown, 0.5f}, {I::YawRight, 0.5f}}},
        {"level cruise, aim above", 0, 0, 5, Vector3(0, -100, 1000), {{I::PitchUp, 1.0f}, {I::YawRight, 0.5f}}},
        {"level cruise, aim 80 left", 0, 0, 4, AimOffNose(-80), {{I::PitchDown, 0.5f}, {I::YawLeft, 0.5f}}},
        {"level turn, 100 left", 0, 0, 4, AimOffNose(-100), {{I::YawLeft, 1.0f}, {I::RollLeft, 1.0f}}},
        {"level turn, 100 right", 0, 0, 4, AimOffNose(100), {{I::YawRight, 1.0f}, {I::RollRight, 1.0f}}},
        {"level attack, aim above: pitch trim", 0, 0, 1, Vector3(0, -100, 1000),
         {{I::YawRight, 1.0f}, {I::RollRight, 1.0f}, {I::PitchUp, 0.3f}}},
        {"level attack, aim below: pitch trim", 0, 0, 1, Vector3(0, 100, 1000),
         {{I::YawRight, 1.0f}, {I::RollRight, 1.0f}, {I::PitchDown, 0.3f}}},
        {"banked 60, side: gentle turn", 60, -0.866f, 1, AimOffNose(-100),
         {{I::RollLeft, 0.3f}, {I::PitchUp, 0.5f}}},
        {"banked 60, other side: hard turn", 60, -0.866f, 1, AimOffNose(100),
         {{I::YawRight, 1.0f}, {I::RollRight, 1.0f}}},
        {"banked -60, not side: gentle turn, aim above", -60, 0.866f, 1, AimOffNose(100, -300),
         {{I::RollRight, 0.3f}, {I::PitchUp, 0.5f}, {I::YawLeft, 1.0f}}},
        {"banked 60, cruise, rolls back", 60, -0.866f, 5, AimOffNose(0, -100),
         {{I::YawRight, 0.5f}, {I::RollRight, 0.6f}}},
        {"knife edge, cruise, aim above", 90, -1.0f, 5, AimOffNose(0, -300),
         {{I::PitchUp, 1.0f}, {I::YawRight, 1.0f}, {I::RollRight, 0.6f}}},
        {"knife edge the other way, aim above", -90, 1.0f, 5, AimOffNose(0, -300),
         {{I::PitchUp, 1.0f}, {I::YawLeft, 1.0f}, {I::RollLeft, 0.6f}}},
        {"knife edge, aim level: inside the rudder band", 90, -1.0f, 5, AimOffNose(0, 0.0005f),
         {{I::PitchUp, 1.0f}, {I::RollRight, 0.6f}}},
    };
    for (const Case& c : cases) {
        fighters.clear();
        Pilot(Quaternion(Vector3(0, 0, 1), c.rollDegrees * Deg));
        // Checked first because the expected inputs depend on which way the aircraft is banked;
        // with the opposite roll sign the table would be compared against the wrong case.
        ASSERT_NEAR(SideY(), c.sideY, 0.001f) << c.name;
        EXPECT_EQ(Text(SteerOnce(c.mode, c.d)), Text(c.expect)) << c.name;
    }
}

TEST_F(AIPilotTest, AVerticalBackAxisOrAimIsStraightAheadNotOnTheSide)
{
    // Mode 4 turns for c <= 0: a vanished horizontal vector must read as c = 1, so it cruises.
    struct Case {
        const char* name;
        Quaternion pose;
        Vector3 d;
    };
    // The last two aims would call for a turn from level flight, at 180 and 90 degrees off the
    // nose. With the nose vertical the back axis has no horizontal part, so the angle has no
    // meaning and straight ahead must win.
    const Case cases[] = {
        {"aim straight below", Quaternion(), Vector3(0, 1000, 0)},
        {"aim straight above", Quaternion(), Vector3(0, -1000, 0)},
        {"aim on the fighter", Quaternion(), Vector3(0, 0, 0)},
        {"nose straight up", Quaternion(Vector3(1, 0, 0), 90 * Deg), AimOffNose(180)},
        {"nose straight down", Quaternion(Vector3(1, 0, 0), -90 * Deg), AimOffNose(90)},
    };
    for (const Case& c : cases) {
        fighters.clear();
        AIPilot& p = Pilot(c.pose);
        EXPECT_FALSE(p.IsOnSide(Vector3(c.d.x, 0, c.d.z))) << c.name;
        const Calls calls = SteerOnce(AIPilot::ModeGoTo, c.d);
        // Without this, a pilot that sent nothing would pass the loop below unchecked.
        ASSERT_FALSE(calls.empty()) << c.name;
        for (const auto& [input, amount] : calls) {
            // Normalising a zero-length horizontal vector would give NaN, which could travel on
            // into an input amount.
            EXPECT_TRUE(std::isfinite(amount)) << c.name;
            const bool roll = input == PilotInput::RollLeft || input == PilotInput::RollRight;
            EXPECT_FALSE(roll && amount == 1.0f) << c.name << " turned: " << Text(calls);
        }
    }
}

// Flying for real, a pilot turns toward a goal on either side (+x is the aircraft's left).
TEST_F(AIPilotTest, APilotTurnsTowardAGoalOnEitherSide)
{
    for (const float side : {1.0f, -1.0f}) {
        Fighter* f = FlyPlayer(Vector3(side * 100000.0f, 5000.0f, 0.0f));
        // No recorder is passed, so the inputs move the aircraft itself.
        AIPilot flying(f);
        flying.mode = 1;
        // The goal lies 5000 to the side at the aircraft's own height, so the horizontal angle
        // starts at a right angle, 1.5708 rad.
        flying.goal = Vector3(side * 100000.0f + side * 5000.0f, 5000.0f, 0.0f);
        const auto offNose = [&] {
            Vector3 toGoal = flying.goal - Pos(f);
            Vector3 nose = Nose(f);
            toGoal.y = nose.y = 0.0f;
            // Rounding can push the cosine just past 1 or -1, where acos returns NaN; the clamp
            // prevents that.
            return std::acos(std::clamp(toGoal.Dot(nose) / (Length(toGoal) * Length(nose)), -1.0f, 1.0f));
        };
        const float before = offNose();
        // Four seconds of flight. The pilot updates before the world frame, so that its inputs act
        // in that same frame.
        for (int frame = 0; frame < 120; ++frame) {
            flying.Update();
            Frame(1.0f / 30.0f);
        }
        EXPECT_NEAR(before, 1.5708f, 0.01f) << side;
        // The angle must fall below about 0.94 rad, or 54 degrees. Turning the wrong way would
        // make it grow instead.
        EXPECT_LT(offNose(), 0.6f * before) << side;
        world->RemoveObject(f);
    }
}

TEST_F(AIPilotTest, TheSideTableTakesTheFirstRuleThatApplies)
{
    struct Case {
        float bx, bz, dx, dz;
        bool side;
    };
    const float h = std::sqrt(0.5f);
    // The order of the rules shows in (h, h) against (h, h): the first rule asks for dz < bz,
    // which is false for equal values, and it decides. The later rule for bz > 0 would ask for
    // -0.707 < 0.707 and say true.
    const Case cases[] = {
        // dx > 0 and bx > 0: dz < bz
        {h, h, 1, 0, true}, {h, -h, 1, 0, false}, {h, h, h, h, false},
        // dx < 0 and bx < 0: dz > bz
        {-h, -h, -1, 0, true}, {-h, h, -1, 0, false},
        // bz > 0 and dz > 0: dx > bx
        {0, 1, h, h, true}, {0, 1, -h, h, false}, {-h, h, 0, 1, true},
        // bz < 0 and dz < 0: dx < bx
        {0, -1, -h, -h, true}, {0, -1, h, -h, false},
        // bz > 0: -dx < bx
        {0, 1, -h, -h, false}, {h, h, -1, 0, false}, {0, 1, 1, 0, true}, {h, h, 0, -1, true},
        // otherwise: -dx > bx
        {0, -1, -h, h, true}, {0, -1, h, h, false}, {1, 0, -1, 0, false}, {-1, 0, 1, 0, false}, {0, -1, 0, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AIPilot::SideRule(c.bx, c.bz, c.dx, c.dz), c.side)
            << "b (" << c.bx << ", " << c.bz << ") d (" << c.dx << ", " << c.dz << ")";

    // Through a fighter: level, the back axis is +z; the argument is normalised first.
    AIPilot& p = Pilot();
    // With b at (0, 1), this argument becomes (0.707, 0.707) and the rule dx > bx holds. For the
    // last one dx is 0, which is not greater than 0, so dead ahead is not on the side.
    EXPECT_TRUE(p.IsOnSide(Vector3(700, 0, 700)));
    EXPECT_FALSE(p.IsOnSide(Vector3(-700, 0, 700)));
    EXPECT_FALSE(p.IsOnSide(Vector3(0, 0, 5)));
}

class AIPilotFiring : public AIPilotTest {
protected:
    // A pilot attacking a goal `range` ahead, its seeker holding the target.
    AIPilot& Attack(float range)
    {
        AIPilot& p = Pilot();
        // The prey takes the type that Pilot() has just made, so the pilot has to come first.
        prey = MakeFighter(types.back().get());
        // The range is that of the goal, and the prey is not moved there. The tests pick their
        // weapon by it: 5000 is beyond the 1300 limit and 1000 within it.
        p.SetOrder(Vector3(0, 5000, -range), 1000.0f, AIPilot::ModeAttack, prey->collisionBox);
        // The lock is written into the seeker by hand. Frames() runs no world step, so it holds
        // until a test changes it.
        fighter->seeker->remembered = prey->collisionBox;
        fighter->seeker->timer = 0.0f;  // the box touches the prey now: its warning shows
        rig.engine->frameTime = Frame30;
        return p;
    }
    // Updates the pilot alone. The aircraft does not move, so the range stays the same however
    // many frames pass.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            pilot->Update();
    }
    Fighter* prey = nullptr;
};

TEST_F(AIPilotFiring, ALockOfMoreThanFiveSecondsBeyond1300FiresWeaponTwoOnce)
{
    AIPilot& p = Attack(5000.0f);
    // The first 150 frames gather the five seconds, the next one fires and sets the timer to 0,
    // and the remaining 14 count up again.
    Frames(165);  // 5.5 s
    EXPECT_EQ(fighter->weaponCalls, 1);
    EXPECT_EQ(fighter->lastWeapon, 2);
    EXPECT_EQ(fighter->gunCalls, 0);
    // The shot went on the first frame past 5 s; the timer started again from 0 then.
    EXPECT_NEAR(p.fireTimer, 14 * Frame30, 1e-3f);
}

TEST_F(AIPilotFiring, ALostLockKeepsTheTimerAndOnlyTheHeldTargetCounts)
{
    AIPilot& p = Attack(5000.0f);
    Frames(90);  // 3 s
    fighter->seeker->remembered = nullptr;
    Frames(90);
    EXPECT_NEAR(p.fireTimer, 3.0f, 1e-3f) << "no lock, no time; and no reset";
    fighter->seeker->remembered = fighter->collisionBox;  // something else
    Frames(90);
    EXPECT_NEAR(p.fireTimer, 3.0f, 1e-3f);
    EXPECT_EQ(fighter->weaponCalls, 0);
    fighter->seeker->remembered = prey->collisionBox;
    // With the 3 s kept from before, 61 frames make 5.03 s, just past the limit. They also cover
    // the unbroken second of warning that a launch needs.
    Frames(61);
    EXPECT_EQ(fighter->weaponCalls, 1);

    // Outside attack mode the pilot never fires.
    p.mode = AIPilot::ModeGoTo;
    // Over 13 s with the lock still held, long enough for two more shots if the mode were ignored.
    Frames(400);
    EXPECT_EQ(fighter->weaponCalls, 1);
    EXPECT_EQ(fighter->gunCalls, 0);
}

// The five seconds may be gathered over several locks, but the rocket goes only from a lock the
// prey has been warned of for a second without a break: the seeker touching it now (its warning
// shows) counts, a lock only remembered does not.
TEST_F(AIPilotFiring, ARocketGoesOnlyAfterASecondOfTheLockThePreyIsWarnedOf)
{
    AIPilot& p = Attack(5000.0f);
    Frames(135);  // 4.5 s of lock
    fighter->seeker->remembered = nullptr;
    // The pause leaves the 4.5 s in the timer but breaks the warning's second, which must start
    // from 0 again.
    Frames(30);
    // Taken up again: the five seconds are full after 16 frames, the warning's second after 30.
    fighter->seeker->remembered = prey->collisionBox;
    // The timer now stands near 5.47 s, while the warning has lasted 29 of its 30 frames. The
    // warning alone holds the rocket back.
    Frames(29);
    EXPECT_GT(p.fireTimer, AIPilot::WeaponLockSeconds);
    EXPECT_EQ(fighter->weaponCalls, 0) << "launched before the prey had been warned for a second";
    // Two frames instead of one leave room for rounding in the summed frame times.
    Frames(2);
    EXPECT_EQ(fighter->weaponCalls, 1);

    // Held in memory after the box has left the prey, whose warning has gone out: no rocket, and
    // the second starts again when the box touches it once more.
    Frames(120);
    // Four seconds after the launch the timer is still short of five, so no second rocket may have
    // gone yet.
    ASSERT_EQ(fighter->weaponCalls, 1);
    fighter->seeker->timer = Fighter::LockWarningSeconds + 0.1f;
    // Two more seconds of the remembered lock would carry the timer past five, so a launch here
    // could be held back just by the missing warning.
    Frames(60);
    EXPECT_EQ(fighter->weaponCalls, 1) << "launched from a lock the prey was not warned of";
    fighter->seeker->timer = 0.0f;
    Frames(29);
    EXPECT_EQ(fighter->weaponCalls, 1);
    Frames(2);
    EXPECT_EQ(fighter->weaponCalls, 2);
}

TEST_F(AIPilotFiring, Within1300TheGunsFireEveryFrameOfTheLock)
{
    AIPilot& p = Attack(1000.0f);
    // About 6.7 s, longer than the rocket's lock time, which shows that a full timer launches
    // nothing at this range.
    Frames(200);
    EXPECT_EQ(fighter->gunCalls, 200);
    EXPECT_EQ(fighter->weaponCalls, 0);
    EXPECT_GT(p.fireTimer, 6.0f) << "the guns do not start the timer again";
    fighter->seeker->remembered = nullptr;
    Frames(10);
    EXPECT_EQ(fighter->gunCalls, 200);
}

class LookAheadSensorTest : public AIPilotTest {
protected:
    Fighter* Owner(const Vector3& at, const Vector3& velocity)
    {
        // The first call makes the type and later calls share it, so a test can place a second
        // aircraft with the same helper.
        Fighter* f = MakeFighter(types.empty() ? MakeType("Bandit") : types.back().get());
        f->SetPose(at, Quaternion());
        f->position = at;
        f->GetTargetBody()->SetLinearVelocity(velocity);
        return f;
    }
    static Vector3 SpherePosition(const LookAheadSensor& s)
    {
        Vector3 p;
        s.sphere->GetPosition(p);
        return p;
    }
};

TEST_F(LookAheadSensorTest, TheSphereSweepsAThousandAheadFiveTimesASecondAndThePhaseWraps)
{
    struct Case {
        float phase, dt, phaseAfter, ahead;
    };
    // The distance ahead is 1000 times the fraction of five times the new phase: 0.31 gives 1.55,
    // so 550. The phase wraps at 1000: 999.9 plus 0.2 becomes 0.1, and half a sweep is 500.
    const Case cases[] = {
        {999.9f, 0.2f, 0.1f, 500.0f},
        {0.0f, 0.05f, 0.05f, 250.0f},
        {0.3f, 0.01f, 0.31f, 550.0f},
        {12.0f, 0.19f, 12.19f, 950.0f},
    };
    Fighter* f = Owner(Vector3(100, 5000, 200), Vector3(0, 0, -800));
    LookAheadSensor s(f);
    for (const Case& c : cases) {
        s.phase = c.phase;
        rig.engine->frameTime = c.dt;
        s.Tick();
        EXPECT_NEAR(s.phase, c.phaseAfter, 1e-3f) << c.phase;
        const Vector3 p = SpherePosition(s);
        EXPECT_NEAR(p.x, 100.0f, 0.01f);
        EXPECT_NEAR(p.y, 5000.0f, 0.01f);
        // Floats near 1000 are about 0.00006 apart, and the sweep covers 5000 per unit of phase,
        // so the wrapping case can be off by a few tenths.
        EXPECT_NEAR(p.z, 200.0f - c.ahead, 0.5f) << c.phase;
    }
}

TEST_F(LookAheadSensorTest, WithoutAVelocityTheSphereStaysOnTheFighter)
{
    Fighter* f = Owner(Vector3(0, 5000, 0), Vector3(0, 0, 0));
    LookAheadSensor s(f);
    std::vector<std::string> complaints;
    // The lambda refers to the local list, so the recorder has to be taken out again before the
    // test returns.
    Debugger::SetRecorder([&](int level, std::string_view line) {
        if (level <= 2)
            complaints.emplace_back(line);
    });
    // Respawned elsewhere, still at rest, or wrecked with a vanishing drift.
    for (const Vector3& v : {Vector3(0, 0, 0), Vector3(0, 1e-5f, 0)}) {
        // The new place is far from where the sensor was made, so a sphere left behind at the old
        // position would be found.
        f->SetPose(Vector3(3000, 800, -4000), Quaternion());
        f->GetTargetBody()->SetLinearVelocity(v);
        rig.engine->frameTime = 0.1f;
        s.Tick();
        const Vector3 p = SpherePosition(s);
        EXPECT_NEAR(p.x, 3000.0f, 0.01f);
        EXPECT_NEAR(p.y, 800.0f, 0.01f);
        EXPECT_NEAR(p.z, -4000.0f, 0.01f);
    }
    Debugger::SetRecorder(nullptr);
    // The front of the list is read just when the check fails, and then the list is not empty.
    EXPECT_TRUE(complaints.empty()) << complaints.front();
}

TEST_F(LookAheadSensorTest, TheGroundAheadIsNoticedOnTheLandMapOnly)
{
    struct Case {
        int32_t map;
        float distance;
        uint8_t before, after;
    };
    // On the land map a contact sets the flag up to and including 1000 and clears it beyond. On
    // the other maps the flag stays as it was, which the last case shows by keeping a 1.
    const Case cases[] = {
        {MapLand, 999.0f, 0, 1}, {MapLand, 1000.0f, 0, 1}, {MapLand, 1001.0f, 1, 0},
        {MapAir, 500.0f, 0, 0},  {MapSea, 500.0f, 0, 0},   {MapSea, 2000.0f, 1, 1},
    };
    Fighter* f = Owner(Vector3(0, 5000, 0), Vector3(0, 0, -800));
    LookAheadSensor s(f);
    CollisionBox ground(Vector3(100, 100, 100));  // no rigid body, as terrain
    for (const Case& c : cases) {
        SetMapKind(c.map);
        s.groundAhead = c.before;
        Vector3 at(0, 5000, -c.distance), normal(0, 1, 0);
        float depth = 1.0f;
        EXPECT_FALSE(s.OnContact(s.sphere.get(), &ground, &at, &normal, &depth));
        EXPECT_EQ(s.groundAhead, c.after) << "map " << c.map << " at " << c.distance;
        // Ground is reported through the flag alone and adds no vector to steer away from.
        EXPECT_TRUE(s.avoidance.empty());
    }
}

TEST_F(LookAheadSensorTest, BodiesNearbyOrClosingGiveAvoidanceAndTheTargetOnlyWhenVeryClose)
{
    struct Case {
        const char* name;
        bool isTarget;
        Vector3 at, velocity;  // the other body, relative to the owner at the origin of the case
        Vector3 ownVelocity;
        bool appended;
    };
    // Distance is judged with the velocities added for one second: 1100 away and closing at 500
    // counts as 600. Other bodies are reported at 900 but not at 1100, the target at 400 but not
    // at 600.
    const Case cases[] = {
        {"near", false, Vector3(0, 0, -900), Vector3(0, 0, 0), Vector3(0, 0, 0), true},
        {"far", false, Vector3(0, 0, -1100), Vector3(0, 0, 0), Vector3(0, 0, 0), false},
        {"far but closing with its velocity", false, Vector3(0, 0, -1100), Vector3(0, 0, 500),
         Vector3(0, 0, 0), true},
        {"far plus the own velocity", false, Vector3(0, 0, -1100), Vector3(0, 0, 0), Vector3(0, 0, 500), true},
        {"target near", true, Vector3(0, 0, -400), Vector3(0, 0, 0), Vector3(0, 0, 0), true},
        {"target at 600", true, Vector3(0, 0, -600), Vector3(0, 0, 0), Vector3(0, 0, 0), false},
        {"target at 600 closing", true, Vector3(0, 0, -600), Vector3(0, 0, 200), Vector3(0, 0, 0), true},
    };
    const Vector3 o(0, 5000, 0);
    Fighter* f = Owner(o, Vector3(0, 0, 0));
    Fighter* other = Owner(o, Vector3(0, 0, 0));
    LookAheadSensor s(f);
    for (const Case& c : cases) {
        // Entries pile up over contacts, so the list is emptied to let the size check speak for
        // one case.
        s.avoidance.clear();
        s.targetBody = c.isTarget ? other->GetTargetBody() : nullptr;
        f->GetTargetBody()->SetLinearVelocity(c.ownVelocity);
        other->SetPose(o + c.at, Quaternion());
        other->GetTargetBody()->SetLinearVelocity(c.velocity);
        Vector3 contact = o + c.at, normal(0, 1, 0);
        float depth = 1.0f;
        EXPECT_FALSE(s.OnContact(s.sphere.get(), other->collisionBox, &contact, &normal, &depth));
        // This must stop the test on a wrong size, because the checks below read the first entry.
        ASSERT_EQ(s.avoidance.size(), c.appended ? 1u : 0u) << c.name;
        if (c.appended) {
            // The vector points from the other body's place one second on to the owner. The own
            // velocity helps decide whether the body is reported but is not part of the vector:
            // 1100 ahead with an own velocity of 500 still gives 1100.
            const Vector3 away = Vector3(0, 0, 0) - (c.at + c.velocity);
            EXPECT_NEAR(s.avoidance[0].x, away.x, 0.01f) << c.name;
            EXPECT_NEAR(s.avoidance[0].y, away.y, 0.01f) << c.name;
            EXPECT_NEAR(s.avoidance[0].z, away.z, 0.01f) << c.name;
        }
    }
}

// Counts the pairs with the own fighter that the physics step offered.
class CountingSensor : public LookAheadSensor {
public:
    using LookAheadSensor::LookAheadSensor;
    // Hands on the base class's answer unchanged, so the physics step behaves as with a plain
    // sensor while the ignored pairs are counted.
    bool IgnoreCollision(CollisionObject* self, CollisionObject* other) override
    {
        const bool ignored = LookAheadSensor::IgnoreCollision(self, other);
        ownOffered += ignored ? 1 : 0;
        return ignored;
    }
    int ownOffered = 0;
};

TEST_F(LookAheadSensorTest, InThePhysicsStepTheSphereFindsOthersButNeverItsOwnFighter)
{
    Fighter* f = FlyPlayer(Vector3(0, 5000, 0));
    f->position = Vector3(0, 5000, 0);
    // The fighter manager puts the bodies into collision when it spawns them.
    f->GetTargetBody()->AddToWorld();
    CountingSensor s(f);
    rig.engine->frameTime = Frame30;
    for (int i = 0; i < 30; ++i) {
        s.phase = 0.0f;  // keep the sphere on the fighter
        // Places the sphere before the world frame, so the physics step tests it where the fighter
        // is.
        s.Tick();
        Frame(Frame30);
    }
    // An empty avoidance list proves something just when the step did offer the pair and the
    // sensor turned it down.
    EXPECT_GT(s.ownOffered, 0) << "the sphere never met its fighter";
    EXPECT_TRUE(s.avoidance.empty()) << "it reported its own fighter";

    // Another aircraft inside the sphere is reported.
    Fighter* near = MakeFighter(types.back().get());
    Vector3 p;
    // The fighter has flown for a second by now, so the neighbour is placed from its current
    // position.
    f->GetTargetBody()->GetPosition(p);
    near->SetPose(p + Vector3(150, 0, 0), Quaternion());
    world->AddObject(near);
    near->GetTargetBody()->AddToWorld();
    near->GetTargetBody()->Enable();
    EXPECT_FALSE(s.IgnoreCollision(s.sphere.get(), near->collisionBox));
    // Stops at the first report and allows five steps at most, so a sphere that finds nothing
    // fails the test instead of looping on.
    for (int i = 0; i < 5 && s.avoidance.empty(); ++i) {
        s.phase = 0.0f;
        s.Tick();
        Frame(Frame30);
    }
    EXPECT_FALSE(s.avoidance.empty());
}

} // namespace
} // namespace zk::units
