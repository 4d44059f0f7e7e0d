// The generated aircraft in the generated demo world on the OpenGL device, headless: the map
// loaded by the World's tasks, a land mission started, and frames of World::Update and
// World::Render with real physics. The picture is written under $ZK_TEST_BINARY_DIR/pictures:
// "fighters": from 450 units over the sea off the village, looking north over the shore: the
// Tornado and the F14 each with wings spread at rest beside one swept back at full throttle, the
// enemy Bandit, and the F16 in a held left roll with its flaps deflected; flames at the exhausts.
#include "game/units/Fighter.h"
#include "game/units/FighterType.h"
#include "game/world/FireTrail.h"
#include "game/world/MeshBatch.h"
#include "game/world/WorldObject.h"
#include "game/world/tests/WorldDemoSupport.h"

#include "tools/datagen/World.h"

#include "engine/core/Debugger.h"
#include "engine/core/Viewport.h"
#include "engine/render/tests/GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

using namespace worlddemo;

constexpr int Width = 800;
constexpr int Height = 600;
constexpr float Pi = 3.14159265f;

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
bool Differs(uint32_t a, uint32_t b)
{
    for (int shift : {16, 8, 0})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 40)
            return true;
    return false;
}
// The fire trail's flames: bright, red over blue.
bool Flame(uint32_t p) { return Channel(p, 16) > 200 && Channel(p, 8) > 90 && Channel(p, 16) > Channel(p, 0) + 70; }

struct Suite {
    DemoRig rig;
    std::vector<std::string> complaints;  // errors and warnings while the types loaded
    std::vector<std::unique_ptr<FighterType>> types;  // F16, Tornado, F14, Bandit
};
Suite* suite = nullptr;
std::string setUpFailure;

enum TypeIndex { F16, Tornado, F14, Bandit };

class FightersInTheDemoWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        suite = new Suite;
        setUpFailure = suite->rig.Start(ZKDATA_TREE, Width, Height, false);
        if (!setUpFailure.empty())
            return;
        if (!suite->rig.LoadAll()) {
            setUpFailure = "the demo map did not load";
            return;
        }
        Debugger::SetRecorder([](int level, std::string_view line) {
            if (level <= 2)
                suite->complaints.emplace_back(line);
        });
        for (const char* file : {"F16.YPF", "TORNADO.YPF", "F14.YPF", "BANDIT.YPF"})
            suite->types.push_back(std::make_unique<FighterType>(SharedString(file)));
        Debugger::SetRecorder(nullptr);
    }

    static void TearDownTestSuite()
    {
        if (!suite)
            return;
        suite->types.clear();
        FireTrail::ReleaseEmitter();
        suite->rig.Stop();
        delete suite;
        suite = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(suite && setUpFailure.empty()) << setUpFailure;
        ASSERT_TRUE(suite->complaints.empty()) << suite->complaints.front();
        for (const auto& t : suite->types)
            ASSERT_TRUE(t->IsValid());
        Rig().StartOn(MapLand, 0);
    }

    // The aircraft leave the world before they go; their flames go with them.
    void TearDown() override
    {
        if (!suite)
            return;
        for (auto& f : fighters_)
            if (f->inWorld)
                Rig().world->RemoveObject(f.get());
        fighters_.clear();
        FireTrail::ReleaseEmitter();
    }

    static DemoRig& Rig() { return suite->rig; }
    static FighterType* Type(TypeIndex i) { return suite->types[size_t(i)].get(); }

    // A new aircraft of the type, flying level at the point with its nose turned `heading`
    // radians from -z toward +x, in the world.
    units::Fighter* Fly(TypeIndex type, const Vector3& at, float heading)
    {
        fighters_.push_back(std::make_unique<units::Fighter>(Type(type)));
        units::Fighter* f = fighters_.back().get();
        f->SetPose(at, Quaternion(Vector3(0, 1, 0), -heading));
        Rig().world->AddObject(f);
        return f;
    }

    static Vector3 Pos(units::Fighter* f)
    {
        Vector3 p;
        f->GetTargetBody()->GetPosition(p);
        return p;
    }
    static Matrix Axes(units::Fighter* f)
    {
        Quaternion q;
        f->GetTargetBody()->GetOrientation(q);
        Matrix r;
        q.ToMatrix(r);
        return r;
    }
    // The nose is the aircraft's -z axis, its up +y, its left +x.
    static Vector3 Nose(units::Fighter* f)
    {
        const Matrix r = Axes(f);
        return Vector3(-r.m[2][0], -r.m[2][1], -r.m[2][2]);
    }
    static Vector3 Up(units::Fighter* f)
    {
        const Matrix r = Axes(f);
        return Vector3(r.m[1][0], r.m[1][1], r.m[1][2]);
    }
    static float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }

    // The placed objects that have been hit or have fallen.
    static int HitObjects()
    {
        int n = 0;
        for (const auto& object : Rig().world->meshBatch.objects)
            n += (object->destroyed || object->alive != 1) ? 1 : 0;
        return n;
    }

    // Where a world point lands in the picture.
    static Vector3 Screen(const Vector3& p)
    {
        Camera& c = Rig().camera;
        Viewport v;
        v.width = Width;
        v.height = Height;
        Vector3 out;
        Vec3Project(out, p, v, &c.projection, &c.view, nullptr);
        return out;
    }

    static uint32_t At(const RenderFacility::PixelArray& p, int x, int y)
    {
        return p[size_t(y) * Width + size_t(x)] & 0xFFFFFFu;
    }
    // Pixels within `half` of the screen point that pass the test.
    static int CountNear(const Vector3& s, int half, const std::function<bool(int, int)>& test)
    {
        const int cx = int(std::lround(s.x)), cy = int(std::lround(s.y));
        int n = 0;
        for (int y = std::max(cy - half, 0); y < std::min(cy + half, Height); ++y)
            for (int x = std::max(cx - half, 0); x < std::min(cx + half, Width); ++x)
                n += test(x, y) ? 1 : 0;
        return n;
    }

    // The world drawn again as it stands, without an update.
    static RenderFacility::PixelArray RenderOnly()
    {
        RenderFacility* facility = Rig().facility;
        facility->BeginScene();
        facility->PushCamera(&Rig().camera);
        facility->Clear(ClearColor | ClearDepth);
        facility->transformStack->LoadIdentity();
        Rig().world->Render(&Rig().camera);
        facility->PopCamera();
        facility->EndScene();
        return Capture();
    }

    static RenderFacility::PixelArray Capture()
    {
        RenderFacility::PixelArray pixels;
        Rig().facility->CaptureFrontBuffer(&pixels);
        return pixels;
    }

    std::vector<std::unique_ptr<units::Fighter>> fighters_;
};

// ---------------------------------------------------------------- flight

TEST_F(FightersInTheDemoWorld, TheF16FliesLevelAndTurnsAsTold)
{
    // maxSpeed 2000: at throttle 4 the thrust is (2000 - 100) x 0.1 x 4 = 760.
    ASSERT_EQ(Type(F16)->GetFlightParameters()[4], 2000.0f);
    constexpr float Dt = 1.0f / 30.0f;
    constexpr float Altitude = 1500.0f;

    // One flying south from inland, across the village and the shore out to sea, and six
    // more beside it, one for each setter, each held after a second of level flight.
    struct Case {
        const char* name;
        void (units::Fighter::*setter)(float);
        std::function<float(units::Fighter*)> measure;  // grows when the turn goes the named way
    };
    const Case cases[] = {
        {"YawLeft", &units::Fighter::YawLeft, [](units::Fighter* f) { return Nose(f).x; }},
        {"YawRight", &units::Fighter::YawRight, [](units::Fighter* f) { return -Nose(f).x; }},
        {"PitchUp", &units::Fighter::PitchUp, [](units::Fighter* f) { return Nose(f).y; }},
        {"PitchDown", &units::Fighter::PitchDown, [](units::Fighter* f) { return -Nose(f).y; }},
        {"RollLeft", &units::Fighter::RollLeft, [](units::Fighter* f) { return Up(f).x; }},
        {"RollRight", &units::Fighter::RollRight, [](units::Fighter* f) { return -Up(f).x; }},
    };
    units::Fighter* level = Fly(F16, Vector3(-2500.0f, Altitude, -15000.0f), 0.0f);
    std::vector<units::Fighter*> turning;
    for (size_t i = 0; i < std::size(cases); ++i)
        turning.push_back(Fly(F16, Vector3(-2500.0f + 1500.0f * float(i + 1), Altitude, -15000.0f), 0.0f));
    const float health = level->target->GetHealth(nullptr);
    std::vector<float> before(std::size(cases));
    float steepest = 0.0f;

    for (int frame = 0; frame < 300; ++frame) {
        if (frame == 30)
            for (size_t i = 0; i < std::size(cases); ++i)
                before[i] = cases[i].measure(turning[i]);
        if (frame >= 30 && frame < 45)
            for (size_t i = 0; i < std::size(cases); ++i)
                (turning[i]->*cases[i].setter)(1.0f);
        if (frame == 45)
            for (size_t i = 0; i < std::size(cases); ++i) {
                EXPECT_GT(cases[i].measure(turning[i]) - before[i], 0.05f) << cases[i].name;
                Rig().world->RemoveObject(turning[i]);
            }
        // The camera chases the level one from behind and above.
        const Vector3 p = Pos(level);
        Rig().Look(p + Vector3(0.0f, 120.0f, 500.0f), 0.0f, 0.2f);
        Rig().Frame(Dt);
        // After its first half second no frame moves it up or down by more than a unit: nothing
        // knocks it about.
        if (frame >= 15)
            steepest = std::max(steepest, std::abs(Pos(level).y - p.y));
    }

    // Ten seconds later it is over the sea, at the thrust's speed, nose first, at its height.
    const Vector3 p = Pos(level);
    const Vector3 v = level->GetTargetBody()->GetLinearVelocity();
    EXPECT_LT(p.z, -19390.0f - 1000.0f) << "out over the sea";
    EXPECT_NEAR(Length(v), 760.0f, 10.0f);
    EXPECT_NEAR(level->speed, 760.0f, 10.0f);
    EXPECT_NEAR(v.y, 0.0f, 25.0f);
    EXPECT_LT(steepest, 1.0f);
    // Its first step starts without speed (no lift; the low-speed stabiliser dips the nose), and
    // the degree of dip stays: it sinks some 13 a second.
    EXPECT_NEAR(p.y, Altitude, 300.0f);
    EXPECT_GT(Nose(level).Dot(v), 0.99f * Length(v)) << "it flies nose first";
    EXPECT_NEAR(p.x, -2500.0f, 1.0f) << "nothing pushed it aside";
    // Nothing on the ground touched it, and it touched nothing there.
    EXPECT_EQ(level->target->GetHealth(nullptr), health);
    EXPECT_EQ(level->wrecked, 0);
    EXPECT_EQ(HitObjects(), 0);
}

// ---------------------------------------------------------------- picture

TEST_F(FightersInTheDemoWorld, PictureFighters)
{
    // 450 units over the sea off the village, looking north over the shore at the land.
    const Vector3 eye(-2350.0f, datagen::world::kSeaLevel + 450.0f, -19800.0f);
    Rig().Look(eye, Pi, 0.5f);
    Rig().Frame(0.02f);
    const RenderFacility::PixelArray empty = Capture();

    // All fly north, away from the camera, each joining the world at its frame so that it reaches
    // its point when the picture is taken (the flames lie along the way flown since). Screen right
    // is +x. Near row, left to right: the Tornado spread at rest beside one swept at full
    // throttle, the F16 in a held left roll since the first frame (its flaps take a quarter second
    // to deflect); far row: the F14 spread at rest beside one swept, the Bandit.
    constexpr int Frames = 19, SlowFrames = 15;  // 15 frames of 0.02 s, then 4 of 0.01 s
    auto frameSeconds = [](int frame) { return frame < SlowFrames ? 0.02f : 0.01f; };
    struct Placed {
        TypeIndex type;
        float throttle;
        float speed;  // the flight state's speed when it joins
        int joins;    // the frame it joins in
        float x, y, z;  // the end point, from the eye
    };
    const float tornadoTop = Type(Tornado)->GetFlightParameters()[4] - 100.0f;
    const float f14Top = Type(F14)->GetFlightParameters()[4] - 100.0f;
    // At throttle 4 the flight state starts at the thrust (maximum speed - 100) x 0.4.
    const float f16Start = (Type(F16)->GetFlightParameters()[4] - 100.0f) * 0.4f;
    const float banditStart = (Type(Bandit)->GetFlightParameters()[4] - 100.0f) * 0.4f;
    const Placed placed[] = {
        {Tornado, 0.0f, 0.0f, SlowFrames, -150.0f, -150.0f, 240.0f},
        {Tornado, 10.0f, tornadoTop, SlowFrames, 0.0f, -150.0f, 240.0f},
        {F14, 0.0f, 0.0f, SlowFrames, -190.0f, -190.0f, 400.0f},
        {F14, 10.0f, f14Top, SlowFrames, 0.0f, -190.0f, 400.0f},
        {Bandit, 10.0f, banditStart, SlowFrames - 5, 330.0f, -190.0f, 400.0f},
        {F16, 10.0f, f16Start, 0, 160.0f, -150.0f, 240.0f},
    };
    std::vector<units::Fighter*> aircraft(std::size(placed), nullptr);
    for (int frame = 0; frame < Frames; ++frame) {
        for (size_t i = 0; i < std::size(placed); ++i) {
            const Placed& p = placed[i];
            if (p.joins != frame)
                continue;
            float seconds = 0.0f;
            for (int k = frame; k < Frames; ++k)
                seconds += frameSeconds(k);
            // The speed builds slowly toward the thrust: what it flies is near enough.
            aircraft[i] = Fly(p.type, eye + Vector3(p.x, p.y, p.z - p.speed * seconds), Pi);
            aircraft[i]->throttle = p.throttle;
            aircraft[i]->localVelocity = Vector3(0, 0, -p.speed);
        }
        aircraft.back()->RollLeft(1.0f);
        Rig().Frame(frameSeconds(frame));
    }
    units::Fighter* rolling = aircraft.back();
    const RenderFacility::PixelArray shot = Capture();
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    zk::testing::SavePpm("pictures", "fighters", shot, Width, Height);

    // The state the picture shows.
    EXPECT_LT(rolling->flapDeflection[0], -0.2f) << "the left roll's flaps";
    EXPECT_GT(rolling->flapDeflection[1], 0.2f);
    for (size_t i = 0; i < std::size(placed); ++i) {
        const Placed& p = placed[i];
        units::Fighter* f = aircraft[i];
        SCOPED_TRACE(i);
        if (p.type == Tornado || p.type == F14) {
            if (p.throttle > 0.0f)
                EXPECT_NEAR(f->wingSweep, Pi / 4, 0.01f) << "swept fully back";
            else
                EXPECT_LT(f->wingSweep, 0.1f) << "spread: no more than the stalled sink of 200 a second sweeps";
        }
        // Each aircraft shows where it is.
        const Vector3 s = Screen(Pos(f));
        EXPECT_GT(s.x, 40.0f);
        EXPECT_LT(s.x, float(Width - 40));
        EXPECT_GT(s.y, 40.0f);
        EXPECT_LT(s.y, float(Height - 40));
        EXPECT_GT(CountNear(s, 25, [&](int x, int y) { return Differs(At(shot, x, y), At(empty, x, y)); }), 300)
            << "at " << s.x << ", " << s.y;
        // The burning ones have flames behind their exhausts.
        if (f->throttle >= 1.0f) {
            int flames = 0;
            Vector3 turned;
            for (const Vector3& e : f->trailPoints.trailPoints)
                flames += CountNear(Screen(Pos(f) + Axes(f).TransformCoord(turned, e)), 12,
                                    [&](int x, int y) { return Flame(At(shot, x, y)) && !Flame(At(empty, x, y)); });
            EXPECT_GT(flames, 10) << "flames at the exhausts";
        }
    }

    // The flaps are drawn deflected: the same frame drawn again with them level differs about
    // the F16's wings (flames aside).
    Rig().engine->frameTime = 0.0f;
    const RenderFacility::PixelArray held = RenderOnly();
    const std::array<float, 2> deflection = rolling->flapDeflection;
    rolling->flapDeflection = {0.0f, 0.0f};
    const RenderFacility::PixelArray level = RenderOnly();
    rolling->flapDeflection = deflection;
    EXPECT_GT(CountNear(Screen(Pos(rolling)), 60,
                        [&](int x, int y) {
                            const uint32_t a = At(held, x, y), b = At(level, x, y);
                            return !Flame(a) && !Flame(b) && Differs(a, b);
                        }),
              100);
}

} // namespace
} // namespace zk
