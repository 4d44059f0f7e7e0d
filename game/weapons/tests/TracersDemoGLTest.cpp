// Machine guns in the generated demo world on the OpenGL device, headless: the map loaded by the
// World's tasks, a land mission started, and frames of World::Update and World::Render with real
// physics and the game's tracer manager. The picture is written under $ZK_TEST_BINARY_DIR/pictures:
// "tracers": from close beside and above, the aircraft diving at the ground before the village
// with its two guns firing: tracers along the nose line, sparks where the rays strike the ground.
#include "game/weapons/MachineGun.h"
#include "game/weapons/TracerManager.h"
#include "game/world/GroundHitEmitter.h"
#include "game/world/tests/WorldDemoSupport.h"

#include "engine/core/Viewport.h"
#include "engine/render/tests/GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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
float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }

class TracersInTheDemoWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rig = new DemoRig;
        setUpFailure = rig->Start(ZKDATA_TREE, Width, Height, false);
        if (setUpFailure.empty() && !rig->LoadAll())
            setUpFailure = "the demo map did not load";
    }
    static void TearDownTestSuite()
    {
        delete rig;
        rig = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(rig && setUpFailure.empty()) << setUpFailure;
        rig->StartOn(MapLand, 0);
        // The game's tracers in place of the demo's idle stand-in.
        auto made = std::make_unique<weapons::TracerManager>();
        tracers = made.get();
        Globals().tracerManager = std::move(made);
    }

    // Where a world point lands in the picture.
    static Vector3 Screen(const Vector3& p)
    {
        Camera& c = rig->camera;
        Viewport v;
        v.width = Width;
        v.height = Height;
        Vector3 out;
        Vec3Project(out, p, v, &c.projection, &c.view, nullptr);
        return out;
    }
    static RenderFacility::PixelArray Capture()
    {
        RenderFacility::PixelArray pixels;
        rig->facility->CaptureFrontBuffer(&pixels);
        return pixels;
    }
    static uint32_t At(const RenderFacility::PixelArray& p, int x, int y)
    {
        return p[size_t(y) * Width + size_t(x)] & 0xFFFFFFu;
    }
    // Pixels within `half` of the screen point that differ between the two pictures.
    static int ChangedNear(const RenderFacility::PixelArray& a, const RenderFacility::PixelArray& b, const Vector3& s,
                           int half)
    {
        const int cx = int(std::lround(s.x)), cy = int(std::lround(s.y));
        int n = 0;
        for (int y = std::max(cy - half, 0); y < std::min(cy + half, Height); ++y)
            for (int x = std::max(cx - half, 0); x < std::min(cx + half, Width); ++x)
                n += Differs(At(a, x, y), At(b, x, y)) ? 1 : 0;
        return n;
    }

    static DemoRig* rig;
    static std::string setUpFailure;
    weapons::TracerManager* tracers = nullptr;
};

DemoRig* TracersInTheDemoWorld::rig = nullptr;
std::string TracersInTheDemoWorld::setUpFailure;

TEST_F(TracersInTheDemoWorld, PictureTracers)
{
    // The aircraft 525 above the ground, diving at 30 degrees at a point 300 before the village,
    // 1050 ahead of it along the nose.
    const Vector3 village = rig->VillageCentre();
    const std::vector<WorldObject*> houses = rig->Buildings();
    ASSERT_FALSE(houses.empty());
    const float ground = houses.front()->spawnPosition.y;
    const Vector3 aim(village.x, ground, village.z + 300.0f);
    const Vector3 from = aim + Vector3(0.0f, 525.0f, 910.0f);
    Vector3 nose = aim - from;
    nose = nose * (1.0f / Length(nose));
    // The gun's nose is -z turned by the orientation: turn about x by the dive angle.
    const float dive = std::asin(-nose.y);
    const Quaternion pose(Vector3(1, 0, 0), -dive);
    // The drawn aircraft has its nose along +z: half a turn about its own vertical first.
    Quaternion shown;
    Quaternion(Vector3(0, 1, 0), Pi).Multiply(shown, pose);
    rig->fighter->Place(from, shown);

    CollisionObject* owner = rig->fighter->GetTargetBody()->collisionObject;
    weapons::MachineGun left(owner, Vector3(15, 5, -35));
    weapons::MachineGun right(owner, Vector3(-15, 5, -35));
    left.SetActive(true);
    right.SetActive(true);

    // The camera close beside the aircraft on its right (+x) and above it, looking between the
    // aircraft and the point it aims at: the near tracers are seen from the side as streaks.
    const Vector3 up(0.0f, -nose.z, nose.y);
    const Vector3 eye = from - nose * 10.0f + Vector3(200.0f, 0.0f, 0.0f) + up * 100.0f;
    const Vector3 look = (from - eye) * (1.0f / Length(from - eye)) + (aim - eye) * (1.0f / Length(aim - eye));
    rig->Look(eye, std::atan2(look.x, -look.z), std::asin(-look.y / Length(look)));
    rig->Frame(0.02f);
    const RenderFacility::PixelArray before = Capture();

    // The trigger held for 201 frames of 0.0052 s: each gun leaves a tracer every 20th frame
    // (0.104 s, the first past 0.1 s), the right one ten frames after the left, so that the
    // tracers alternate about 360 apart. The last frame is a shot of the left gun: its tracer has
    // flown one frame and starts at the nose.
    constexpr float Dt = 0.0052f;
    constexpr int Frames = 201;
    int shots = 0;
    for (int frame = 0; frame < Frames; ++frame) {
        rig->engine->frameTime = Dt;
        for (weapons::MachineGun* gun : {&left, &right}) {
            gun->Aim(from, pose);
            const size_t had = tracers->active.size();
            if (gun == &left || frame >= 10)
                gun->FireShot(from, pose, nose * 800.0f, gun == &left ? 0 : 1);
            shots += tracers->active.size() > had ? 1 : 0;
        }
        rig->Frame(Dt);
    }
    const RenderFacility::PixelArray shot = Capture();
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    zk::testing::SavePpm("pictures", "tracers", shot, Width, Height);

    EXPECT_EQ(shots, 11 + 10) << "one tracer per gun every 20th frame";
    // Every tracer flies the nose line from its gun's mount.
    for (const weapons::TracerRecord* t : tracers->active) {
        const Vector3 off = t->position - from;
        const float along = off.Dot(nose);
        const Vector3 aside = off - nose * along;
        EXPECT_LT(Length(aside), 40.0f);
        EXPECT_NEAR(t->direction.Dot(nose), 1.0f, 1e-4f);
    }

    // The rays struck the ground ahead on the nose line (the sparks rise 5 over the point), not
    // the aircraft they start in.
    const std::vector<Particle*>& sparks = Globals().groundHitEmitter->GetActive();
    ASSERT_FALSE(sparks.empty());
    for (const Particle* p : sparks) {
        const Vector3 off = p->position - Vector3(0.0f, 5.0f, 0.0f) - from;
        const float along = off.Dot(nose);
        EXPECT_LT(Length(off - nose * along), 1.0f);
        EXPECT_GT(along, 0.8f * Length(aim - from));
        EXPECT_LT(along, 1.2f * Length(aim - from));
    }
    const Vector3 sparkScreen = Screen(sparks.back()->position);
    EXPECT_GT(ChangedNear(shot, before, sparkScreen, 20), 30)
        << "sparks show at " << sparkScreen.x << ", " << sparkScreen.y;

    // Tracers show along the line of fire between the guns and the ground.
    int tracerPixels = 0;
    int seen = 0;
    for (const weapons::TracerRecord* t : tracers->active) {
        if ((t->position - from).Dot(nose) > Length(aim - from) - 60.0f)
            continue;  // into the ground by now
        const int n = ChangedNear(shot, before, Screen(t->position), 12);
        tracerPixels += n;
        seen += n > 20 ? 1 : 0;
    }
    EXPECT_GE(seen, 2) << tracerPixels;

    left.SetActive(false);
    right.SetActive(false);
}

} // namespace
} // namespace zk
