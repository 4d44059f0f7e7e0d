// Rockets in the generated demo world on the OpenGL device, headless: the map loaded by the
// World's tasks, a land mission started, and frames of World::Update and World::Render with real
// physics and the game's rocket manager. The picture is written under $ZK_TEST_BINARY_DIR/pictures:
// "rockets": from beside and above, two rockets dived at the ground before the village: the first
// has struck and burst, its smoke and fire trail running from the launch point down to the blast;
// the second, launched later, is on its way with its trail behind it.
#include "game/weapons/RocketManager.h"
#include "game/world/SmokeEmitter.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/GroundExplosion.h"
#include "game/world/tests/WorldDemoSupport.h"

#include "engine/core/Viewport.h"
#include "engine/render/tests/GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
bool Differs(uint32_t a, uint32_t b)
{
    for (int shift : {16, 8, 0})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 40)
            return true;
    return false;
}
float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }

class RocketsInTheDemoWorld : public ::testing::Test {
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
        // The game's rockets in place of the demo's idle stand-in.
        auto made = std::make_unique<weapons::RocketManager>(30);
        rockets = made.get();
        Globals().rocketManager = std::move(made);
    }
    void TearDown() override
    {
        if (rockets)
            rockets->ClearAll();
    }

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
    weapons::RocketManager* rockets = nullptr;
};

DemoRig* RocketsInTheDemoWorld::rig = nullptr;
std::string RocketsInTheDemoWorld::setUpFailure;

TEST_F(RocketsInTheDemoWorld, PictureRockets)
{
    // Launched 1200 above the ground and 1800 back from a point before the village, diving at it;
    // the second launch point 250 to the side of the first.
    const Vector3 village = rig->VillageCentre();
    const std::vector<WorldObject*> houses = rig->Buildings();
    ASSERT_FALSE(houses.empty());
    const float ground = houses.front()->spawnPosition.y;
    const Vector3 aim(village.x, ground, village.z + 400.0f);
    const Vector3 from = aim + Vector3(0.0f, 1200.0f, 1800.0f);
    const Vector3 side(250.0f, 0.0f, 0.0f);
    Vector3 nose = aim - from;
    const float range = Length(nose);
    nose = nose * (1.0f / range);
    // The rocket flies along -z turned by the orientation: turn about x by the dive angle.
    const Quaternion pose(Vector3(1, 0, 0), -std::asin(-nose.y));
    rig->fighter->Place(from + Vector3(0.0f, 0.0f, 200.0f), Quaternion());

    CollisionObject* owner = rig->fighter->GetTargetBody()->collisionObject;
    weapons::RocketLauncher first(owner, 0, {Vector3(30, 5, -20), Vector3(-30, 5, -20)});
    weapons::RocketLauncher second(owner, 0, {Vector3(30, 5, -20), Vector3(-30, 5, -20)});
    first.AdvanceReload(3.0f);
    second.AdvanceReload(3.0f);

    const Vector3 middle = (from + aim) * 0.5f + side * 0.5f;
    const Vector3 eye = middle + Vector3(1300.0f, 200.0f, 0.0f);
    const Vector3 look = middle - eye;
    rig->Look(eye, std::atan2(look.x, -look.z), std::asin(-look.y / Length(look)));
    rig->Frame(0.02f);
    const RenderFacility::PixelArray before = Capture();

    constexpr float Dt = 0.02f;
    ASSERT_TRUE(first.Fire(nullptr, Vector3(0, 0, 0), from, pose, 8.0f, 0));
    int burst = -1;
    for (int frame = 0; frame < 46; ++frame) {
        if (frame == 22)
            ASSERT_TRUE(second.Fire(nullptr, Vector3(0, 0, 0), from + side, pose, 8.0f, 0));
        rig->Frame(Dt);
        if (burst < 0 && !rockets->activeBlasts.empty())
            burst = frame;
    }
    const RenderFacility::PixelArray shot = Capture();
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    zk::testing::SavePpm("pictures", "rockets", shot, Width, Height);

    // The first struck the ground on its line (where the ground rises to it, at the latest at
    // the aim point) and burst there: a blast sphere, a ground explosion and an explosion sprite
    // at the hit, reached at 3500 a second.
    ASSERT_GE(burst, 0) << "the first rocket never burst";
    ASSERT_FALSE(rockets->activeBlasts.empty());
    const Vector3 blast = rockets->activeBlasts.front()->position;
    const float reach = (blast - from).Dot(nose);
    EXPECT_LT(Length((blast - from) - nose * reach), 80.0f) << "the blast is at the hit, not near the origin";
    EXPECT_GT(reach, 0.6f * range);
    EXPECT_LT(reach, range + 80.0f);
    EXPECT_NEAR(float(burst + 1) * Dt, reach / 3500.0f, 0.03f);
    ASSERT_FALSE(Globals().groundExplosion->explosions.empty());
    const std::vector<Particle*>& sprites = Globals().spriteExplosionEmitter->GetActive();
    ASSERT_FALSE(sprites.empty());
    EXPECT_LT(Length(sprites.back()->position - blast), 80.0f);
    ASSERT_EQ(rockets->active.size(), 1u) << "the second is still on its way";
    const Vector3 secondAt = rockets->active[0]->position;
    EXPECT_LT(Length((secondAt - from - side) - nose * (secondAt - from - side).Dot(nose)), 5.0f)
        << "the unguided rocket keeps to its line";

    // The first trail runs along the line from the launch to the blast: smoke every 12 units.
    float nearest = range, farthest = 0.0f;
    int onLine = 0;
    for (const Particle* p : Globals().smokeEmitter->GetActive()) {
        const Vector3 off = p->position - from;
        const float along = off.Dot(nose);
        if (Length(off - nose * along) > 5.0f)
            continue;
        ++onLine;
        nearest = std::min(nearest, along);
        farthest = std::max(farthest, along);
    }
    EXPECT_GT(onLine, int(0.8f * reach / 12.0f));
    EXPECT_LT(nearest, 0.1f * reach);
    EXPECT_GT(farthest, 0.85f * reach);

    // The picture shows the burst and the trails.
    EXPECT_GT(ChangedNear(shot, before, Screen(blast), 20), 100) << "the burst";
    int trail = 0;
    for (float t : {0.2f, 0.4f, 0.6f, 0.8f})
        trail += ChangedNear(shot, before, Screen(from + nose * (t * reach)), 6) > 4 ? 1 : 0;
    EXPECT_GE(trail, 3) << "the first trail";
    EXPECT_GT(ChangedNear(shot, before, Screen(secondAt), 10), 10) << "the second rocket";
}

} // namespace
} // namespace zk
