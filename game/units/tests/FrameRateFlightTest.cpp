// One flight whatever the frame rate: the same input over the same game time flies the same path
// at frames of 1/10 to 1/120 s, for the player's setters and for the computer's pilot, in the
// physics a mission sets up.
#include "game/units/AIPilot.h"
#include "game/units/tests/FighterTestSupport.h"

#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zk::units {
namespace {

using testing::FighterWorld;

constexpr double Seconds = 20.0;
// Samples are taken at this spacing of game time, which every frame length tested divides.
constexpr double SampleEvery = 0.1;
const int FramesPerSecond[] = {10, 20, 30, 60, 120};

// The light fighter's handling as the data tool writes it: the player's usual aircraft.
std::vector<float> LightFighter()
{
    std::vector<float> p = testing::EvenParameters();
    p[0] = 12.0f;
    p[2] = 15000.0f;
    p[3] = 280.0f;
    p[4] = 2000.0f;
    p[7] = 4.0f;  // pitch ramp, floor, limit
    p[8] = 25.0f;
    p[9] = 70.0f;
    p[10] = 2.0f;  // yaw ramp, limit
    p[11] = 25.0f;
    p[12] = 8.0f;  // roll ramp, floor, limit
    p[13] = 40.0f;
    p[14] = 180.0f;
    return p;
}

struct Sample {
    Vector3 position;
    Quaternion orientation;
};

// The angle in degrees between two attitudes.
float Degrees(const Quaternion& a, const Quaternion& b)
{
    const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::min(dot, 1.0f)) * 57.29578f;
}

class FrameRateFlightTest : public FighterWorld {
protected:
    // Called before each frame with the game time at its start.
    using Pilot = std::function<void(Fighter*, double)>;

    std::vector<Sample> Fly(int fps, const Pilot& pilot)
    {
        SetUpFlightPhysics(*world->physicsWorld);
        Fighter* f = FlyPlayer(Vector3(0.0f, 6000.0f, 0.0f), MakeType("Light", LightFighter()));
        std::vector<Sample> samples;
        const int frames = static_cast<int>(Seconds * fps + 0.5);
        const int sampleFrames = static_cast<int>(SampleEvery * fps + 0.5);
        for (int i = 0; i <= frames; ++i) {
            if (i % sampleFrames == 0) {
                Sample s;
                f->GetTargetBody()->GetPosition(s.position);
                f->GetTargetBody()->GetOrientation(s.orientation);
                samples.push_back(s);
            }
            if (i == frames)
                break;
            pilot(f, static_cast<double>(i) / fps);
            Frame(1.0f / static_cast<float>(fps));
        }
        world->RemoveObject(f);
        return samples;
    }

    struct Spread {
        float metres = 0.0f;
        float degrees = 0.0f;
    };

    // The largest differences of each frame rate's path from the 1/120 s one, over the flight.
    Spread Measure(const char* name, const Pilot& pilot)
    {
        std::vector<std::vector<Sample>> paths;
        for (const int fps : FramesPerSecond)
            paths.push_back(Fly(fps, pilot));
        const std::vector<Sample>& reference = paths.back();
        Spread all;
        std::string line = std::string(name) + ":";
        for (size_t k = 0; k + 1 < paths.size(); ++k) {
            Spread s;
            EXPECT_EQ(paths[k].size(), reference.size());
            for (size_t i = 0; i < std::min(paths[k].size(), reference.size()); ++i) {
                const Vector3 d = paths[k][i].position - reference[i].position;
                s.metres = std::max(s.metres, std::sqrt(d.Dot(d)));
                s.degrees = std::max(s.degrees, Degrees(paths[k][i].orientation, reference[i].orientation));
            }
            char part[96];
            std::snprintf(part, sizeof part, "  1/%d s: %.1f units, %.2f deg", FramesPerSecond[k],
                          static_cast<double>(s.metres), static_cast<double>(s.degrees));
            line += part;
            all.metres = std::max(all.metres, s.metres);
            all.degrees = std::max(all.degrees, s.degrees);
        }
        const Vector3 flown = reference.back().position - reference.front().position;
        char tail[96];
        std::snprintf(tail, sizeof tail, "  (end %.0f units from the start, at height %.0f)",
                      static_cast<double>(std::sqrt(flown.Dot(flown))), static_cast<double>(reference.back().position.y));
        std::printf("%s%s\n", line.c_str(), tail);
        return all;
    }
};

// The aircraft flies some 15000 units in 20 s: the paths may part by a few tens of units and a
// couple of degrees, no more.
constexpr float MostUnits = 60.0f;
constexpr float MostDegrees = 2.0f;

TEST_F(FrameRateFlightTest, ThePlayersInputFliesTheSamePathAtEveryFrameRate)
{
    struct Case {
        const char* name;
        Pilot pilot;
    };
    const Case cases[] = {
        {"hands off", [](Fighter*, double) {}},
        {"held pull", [](Fighter* f, double) { f->PitchUp(1.0f); }},
        // A second's roll to the left, a pull through the turn, then the stick let go.
        {"roll and turn",
         [](Fighter* f, double t) {
             if (t < 1.0)
                 f->RollLeft(1.0f);
             else if (t < 6.0)
                 f->PitchUp(1.0f);
         }},
        // Yaw, pull and roll together, as the mouse stick gives them, for 10 s.
        {"yaw, pull and roll",
         [](Fighter* f, double t) {
             if (t >= 10.0)
                 return;
             f->YawRight(3.0f * 0.2f * 0.2f);
             f->PitchUp(0.25f * 0.25f);
             f->RollRight(0.05f);
         }},
    };
    for (const Case& c : cases) {
        const Spread s = Measure(c.name, c.pilot);
        EXPECT_LT(s.metres, MostUnits) << c.name;
        EXPECT_LT(s.degrees, MostDegrees) << c.name;
    }
}

TEST_F(FrameRateFlightTest, TheComputersPilotFliesTheSamePathAtEveryFrameRate)
{
    struct Case {
        const char* name;
        int32_t mode;
        Vector3 goal;
    };
    const Case cases[] = {
        {"pilot turning to a goal behind", AIPilot::ModeGoTo, Vector3(8000.0f, 7000.0f, 20000.0f)},
        {"pilot cruising to a goal ahead", AIPilot::ModeGoTo, Vector3(-6000.0f, 4000.0f, -30000.0f)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<AIPilot> pilot;
        const Spread s = Measure(c.name, [&](Fighter* f, double t) {
            if (t == 0.0) {
                pilot = std::make_unique<AIPilot>(f);
                pilot->SetOrder(c.goal, 1000.0f, c.mode, nullptr);
            }
            pilot->Update();
        });
        EXPECT_LT(s.metres, MostUnits) << c.name;
        EXPECT_LT(s.degrees, MostDegrees) << c.name;
    }
}

} // namespace
} // namespace zk::units

namespace zk::units {
namespace {

// A frame's steps take back what its setters did to fly it again step by step, but not what
// anything else set after them: the throttle's digit keys set the throttle outright.
TEST_F(FrameRateFlightTest, AThrottleSetAfterTheFramesSettersStays)
{
    SetUpFlightPhysics(*world->physicsWorld);
    Fighter* f = FlyPlayer(Vector3(0.0f, 6000.0f, 0.0f), MakeType("Light", LightFighter()));
    Frame(1.0f / 30.0f);
    f->PitchUp(1.0f);
    f->Accelerate(1.0f);
    f->throttle = 9.0f;
    Frame(1.0f / 30.0f);
    // The frame's acceleration is flown on from the throttle set: 2 a second over its steps.
    EXPECT_NEAR(f->throttle, 9.0f + 2.0f / 30.0f, 1e-4f);
    f->Accelerate(1.0f);
    Frame(1.0f / 30.0f);
    EXPECT_NEAR(f->throttle, 9.0f + 4.0f / 30.0f, 1e-4f);
    world->RemoveObject(f);
}

} // namespace
} // namespace zk::units
