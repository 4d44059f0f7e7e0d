// What a fighter's drawing adds around the aircraft, in the generated demo world on the OpenGL
// device, headless. The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "hud_shadow_on_land": the player's F16 from behind and above, low over the land, its dark
//     shadow on the ground below it.
// "hud_sea_spray": the player's F16 at height 100 over the sea from behind and above, white spray
//     thrown up from the water under and behind it.
// "hud_smoke_trail": a dying Bandit seen from its right and above over the land, a trail of
//     smoke along its way.
// "hud_crosshair": the player's F16 from behind and above, the green gun sight over the sky
//     where its nose line points 1000 ahead.
#include "game/units/Fighter.h"
#include "game/units/FighterType.h"
#include "game/units/GroundProbe.h"
#include "game/weapons/Crosshair.h"
#include "game/world/FireTrail.h"
#include "game/world/SmokeEmitter.h"
#include "game/world/WorldSmokeEmitter.h"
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
constexpr float Dt = 1.0f / 30.0f;

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
int Luma(uint32_t p) { return (Channel(p, 16) * 299 + Channel(p, 8) * 587 + Channel(p, 0) * 114) / 1000; }
// The crosshair's green: green well over red and blue.
bool SightGreen(uint32_t p)
{
    return Channel(p, 8) > 150 && Channel(p, 8) > Channel(p, 16) + 60 && Channel(p, 8) > Channel(p, 0) + 40;
}

struct Suite {
    DemoRig rig;
    std::unique_ptr<FighterType> f16;
    std::unique_ptr<FighterType> bandit;
};
Suite* suite = nullptr;
std::string setUpFailure;

class FighterEffectsInTheDemoWorld : public ::testing::Test {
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
        suite->f16 = std::make_unique<FighterType>(SharedString("F16.YPF"));
        suite->bandit = std::make_unique<FighterType>(SharedString("BANDIT.YPF"));
    }

    static void TearDownTestSuite()
    {
        if (!suite)
            return;
        suite->f16.reset();
        suite->bandit.reset();
        FireTrail::ReleaseEmitter();
        suite->rig.Stop();
        delete suite;
        suite = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(suite && setUpFailure.empty()) << setUpFailure;
        ASSERT_TRUE(suite->f16->IsValid());
        ASSERT_TRUE(suite->bandit->IsValid());
    }

    void TearDown() override
    {
        if (!suite)
            return;
        units::Fighter::shadowProbe = nullptr;
        probe_.reset();
        Rig().fighterManager->player = Rig().fighter.get();
        Rig().world->crosshairView = false;
        for (auto& f : fighters_)
            if (f->inWorld)
                Rig().world->RemoveObject(f.get());
        fighters_.clear();
        FireTrail::ReleaseEmitter();
    }

    static DemoRig& Rig() { return suite->rig; }

    // A new aircraft flying level along -z at the point, in the world; the player's when asked.
    units::Fighter* Fly(FighterType* type, const Vector3& at, bool player)
    {
        fighters_.push_back(std::make_unique<units::Fighter>(type));
        units::Fighter* f = fighters_.back().get();
        f->SetPose(at, Quaternion());
        if (player)
            Rig().fighterManager->player = f;
        Rig().world->AddObject(f);
        return f;
    }

    // The player's ground probe, following the aircraft as the player's module does.
    void Probe(units::Fighter* f)
    {
        probe_ = std::make_unique<units::GroundProbe>(heightFlags_, f->collisionBox, Pos(f));
        probe_->UseGroundRay();
        units::Fighter::shadowProbe = probe_.get();
    }

    // One frame, the camera chasing the aircraft from behind and above.
    void Chase(units::Fighter* f, float back, float up, float pitch)
    {
        if (probe_)
            probe_->Update(Pos(f));
        Rig().Look(Pos(f) + Vector3(0.0f, up, back), 0.0f, pitch);
        Rig().Frame(Dt);
    }

    static Vector3 Pos(units::Fighter* f)
    {
        Vector3 p;
        f->GetTargetBody()->GetPosition(p);
        return p;
    }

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
    std::unique_ptr<units::GroundProbe> probe_;
    uint8_t heightFlags_[2] = {};
};

TEST_F(FighterEffectsInTheDemoWorld, PictureShadowOnTheLand)
{
    Rig().StartOn(MapLand, 0);
    units::Fighter* f = Fly(suite->f16.get(), Vector3(0.0f, 3000.0f, 0.0f), true);
    ASSERT_TRUE(f->IsLocalPlayer());
    Probe(f);
    Chase(f, 200.0f, 250.0f, 0.7f);
    Chase(f, 200.0f, 250.0f, 0.7f);
    // Down to 150 over the ground the ray found (the shadow lies 50 over it), then a few frames
    // of level flight.
    const float ground = probe_->groundPoint.y;
    f->SetPose(Vector3(Pos(f).x, ground + 150.0f, Pos(f).z), Quaternion());
    for (int i = 0; i < 6; ++i)
        Chase(f, 200.0f, 250.0f, 0.7f);
    ASSERT_GT(probe_->groundDistance, 100.0f);
    const RenderFacility::PixelArray shot = Capture();
    zk::testing::SavePpm("pictures", "hud_shadow_on_land", shot, Width, Height);

    // The shadow darkens the ground under the aircraft: the same frame without it is lighter there.
    units::Fighter::shadowProbe = nullptr;
    const RenderFacility::PixelArray without = RenderOnly();
    units::Fighter::shadowProbe = probe_.get();
    const Vector3 under = Screen(probe_->groundPoint);
    const int darker = CountNear(under, 60, [&](int x, int y) {
        return Luma(At(shot, x, y)) + 25 < Luma(At(without, x, y));
    });
    EXPECT_GT(darker, 200) << "under the aircraft at " << under.x << ", " << under.y;
}

TEST_F(FighterEffectsInTheDemoWorld, PictureSprayUnderALowFighterOverTheSea)
{
    Rig().StartOn(MapSea, 0);
    units::Fighter* f = Fly(suite->f16.get(), Vector3(-90000.0f, 100.0f, 0.0f), true);
    WorldSmokeEmitter& spray = *Globals().worldSmokeEmitter;
    spray.FreeAll();
    for (int i = 0; i < 20; ++i) {
        f->SetPose(Vector3(Pos(f).x, 100.0f, Pos(f).z), Quaternion());
        Chase(f, 260.0f, 90.0f, 0.25f);
    }
    EXPECT_GE(spray.GetActive().size(), size_t(8));
    const RenderFacility::PixelArray shot = Capture();
    zk::testing::SavePpm("pictures", "hud_sea_spray", shot, Width, Height);

    // The spray lights up the water under and behind the aircraft.
    spray.FreeAll();
    const RenderFacility::PixelArray without = RenderOnly();
    const Vector3 water = Screen(Vector3(Pos(f).x, 50.0f, Pos(f).z + 60.0f));
    const int brighter = CountNear(water, 80, [&](int x, int y) {
        return Luma(At(shot, x, y)) > Luma(At(without, x, y)) + 20;
    });
    EXPECT_GT(brighter, 150) << "at " << water.x << ", " << water.y;
}

TEST_F(FighterEffectsInTheDemoWorld, PictureSmokeTrailOfADyingAircraft)
{
    Rig().StartOn(MapLand, 0);
    SmokeEmitter& smoke = *Globals().smokeEmitter;
    smoke.FreeAll();
    units::Fighter* f = Fly(suite->bandit.get(), Vector3(0.0f, 2500.0f, 0.0f), false);
    f->Render(Rig().world.get(), &Rig().camera);  // the trail starts where it is
    f->target->health = -5.0f;
    const Vector3 start = Pos(f);
    for (int i = 0; i < 45; ++i) {
        // From its right and above, the ground behind: the whole way in view.
        Rig().Look(Vector3(start.x + 1400.0f, start.y + 700.0f, start.z - 500.0f), -3.14159265f / 2.0f, 0.45f);
        Rig().Frame(Dt);
    }
    EXPECT_EQ(f->wrecked, 0);
    EXPECT_GT(smoke.GetActive().size(), size_t(20));
    const RenderFacility::PixelArray shot = Capture();
    zk::testing::SavePpm("pictures", "hud_smoke_trail", shot, Width, Height);

    // Along the way flown the ground looks otherwise with the smoke than without it.
    const std::vector<Particle*> puffs = smoke.GetActive();
    const Vector3 middle = Screen(puffs[puffs.size() / 4]->position);
    smoke.FreeAll();
    const RenderFacility::PixelArray without = RenderOnly();
    const int changed = CountNear(middle, 40, [&](int x, int y) {
        return std::abs(Luma(At(shot, x, y)) - Luma(At(without, x, y))) > 15;
    });
    EXPECT_GT(changed, 150) << "at " << middle.x << ", " << middle.y;
}

TEST_F(FighterEffectsInTheDemoWorld, PictureCrosshairOnTheNoseLine)
{
    Rig().StartOn(MapAir, 0);
    auto made = std::make_unique<weapons::Crosshair>();
    ASSERT_FALSE(made->normalMark->IsEmpty()) << "CrossHair.ZKT in the data";
    ASSERT_FALSE(made->lockMark->IsEmpty()) << "CrossLock.ZKT in the data";
    Globals().crosshair = std::move(made);
    Rig().world->crosshairView = true;
    units::Fighter* f = Fly(suite->f16.get(), Vector3(90000.0f, 5000.0f, 0.0f), true);
    for (int i = 0; i < 5; ++i)
        Chase(f, 220.0f, 50.0f, 0.1f);
    const RenderFacility::PixelArray shot = Capture();
    zk::testing::SavePpm("pictures", "hud_crosshair", shot, Width, Height);

    // The sight's green sits where the point 1000 along the nose lands, and nowhere else.
    const Vector3 aim = Screen(Pos(f) + Vector3(0.0f, 0.0f, -weapons::Crosshair::AimDistance));
    const int atAim = CountNear(aim, 34, [&](int x, int y) { return SightGreen(At(shot, x, y)); });
    const int everywhere = CountNear(Vector3(Width / 2, Height / 2, 0), Width, [&](int x, int y) {
        return SightGreen(At(shot, x, y));
    });
    EXPECT_GT(atAim, 80) << "at " << aim.x << ", " << aim.y;
    EXPECT_EQ(atAim, everywhere);
    Globals().crosshair.reset();
}

} // namespace
} // namespace zk
