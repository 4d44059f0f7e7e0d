// The generated skies and cloud layers (the data tool's tree in $ZK_TEST_BINARY_DIR/data) on the
// OpenGL device, headless, through the sky box and the sky dome: "sky_clear" and "sky_evening"
// look at each sky's sun from low over the land, "air_decks" and "air_storm" show the air zone's
// layers, "sea_generated" the sea zone's water under the clear sky. The pictures are written under $ZK_TEST_BINARY_DIR/pictures for a reviewer.
#include "game/world/OceanSurface.h"
#include "game/world/SkyBox.h"
#include "game/world/SkyDome.h"
#include "game/world/tests/SkyGLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace zk {
namespace {

using worldgltest::Luma;

constexpr int Width = 640, Height = 480;

class SkyArt : public skytest::SkyOnGL {
protected:
    void SetUp() override
    {
        const char* root = std::getenv("ZK_TEST_BINARY_DIR");
        ASSERT_NE(root, nullptr);
        const std::filesystem::path tree = std::filesystem::path(root) / "data";
        ASSERT_TRUE(std::filesystem::exists(tree / "Models" / "SkyTop.zkm")) << "build the data target first";
        // The scratch root the factories search takes the tree's textures and models.
        const auto options = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy(tree / "Textures", "Textures", options);
        std::filesystem::copy(tree / "Models", "Models", options);
        Start(Width, Height);
    }
    void Release() override
    {
        wave.reset();
        flat.reset();
        dome.reset();
        sky.reset();
    }

    // The player camera's settings at the default view distance.
    void Shoot(const char* skyName, const Vector3& eye, float yaw, float pitch, int level, const char* picture)
    {
        sky = std::make_unique<SkyBox>(skyName);
        if (level >= 0) {
            dome = std::make_unique<SkyDome>();
            dome->SetLevel(level);
        }
        Camera camera;
        camera.SetViewport(Rect{0, 0, Width, Height});
        camera.SetFov(40.0f * 3.14159265f / 180.0f);
        camera.SetFarDistance(28750.0f);
        camera.SetBackgroundColour(sky->colour);
        camera.EnableFog(true);
        camera.SetFogRange(0.75f, 1.25f);
        skytest::Aim(camera, eye, yaw, pitch);
        Project(camera);
        BeginFrame(camera, 1);
        sky->Render(&camera);
        if (dome)
            dome->Render(&camera);
        EndFrame();
        shot = Capture();
        ASSERT_EQ(shot.size(), size_t(Width) * Height);
        testing::SavePpm("pictures", picture, shot, Width, Height);
    }

    uint32_t SkyColour() const { return skytest::Rgb(sky->colour.r, sky->colour.g, sky->colour.b); }
    int Blue(uint32_t p) const { return int(p & 0xFF); }
    int Red(uint32_t p) const { return int((p >> 16) & 0xFF); }

    std::unique_ptr<SkyDome> dome;
    std::unique_ptr<SkyBox> sky;
    std::unique_ptr<OceanSurface> flat;
    std::unique_ptr<OceanSurface> wave;
    RenderFacility::PixelArray shot;
};

// Low over the land looking at the sun: the sky deepens upward, the sun's glow is brightest in
// the middle of the view, and the horizon has the sky file's colour, which the fog takes.
TEST_F(SkyArt, SkiesMeetTheFogAtTheHorizonAndShowTheirSun)
{
    struct Case {
        const char* sky;
        float yaw;  // towards the sun
        float pitch;
        const char* picture;
    };
    for (const Case& c : {Case{"Clear", 0.672f, -0.45f, "sky_clear"}, Case{"Evening", -2.119f, -0.12f, "sky_evening"}}) {
        SCOPED_TRACE(c.sky);
        Shoot(c.sky, Vector3(0, 300, 0), c.yaw, c.pitch, -1, c.picture);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(sky->model != nullptr, true);
        EXPECT_GT(sky->sunDirection.y, 0.0f);
        // Below the horizon (bottom rows): the horizon colour.
        EXPECT_TRUE(testing::Near(At(shot, Width / 2, Height - 3), SkyColour(), 6));
        EXPECT_TRUE(testing::Near(At(shot, 3, Height - 3), SkyColour(), 6));
        // The sun's side of the view outshines the edges at the same height.
        int brightest = 0, brightestX = 0;
        for (int x = 0; x < Width; x += 4) {
            for (int y = 0; y < Height / 2; y += 4) {
                const int l = Luma(At(shot, x, y));
                if (l > brightest) {
                    brightest = l;
                    brightestX = x;
                }
            }
        }
        EXPECT_GT(brightest, 200);
        EXPECT_NEAR(brightestX, Width / 2, Width / 4);
        Release();
    }
}

// The air zone from 4000 units: a floor of cloud to the fogged horizon below the sky.
TEST_F(SkyArt, AirZoneShowsTheCloudFloorBelow)
{
    Shoot("Clear", Vector3(90000 + 1500, 4000, -3000), 0.4f, 0.12f, 0, "air_decks");
    ASSERT_FALSE(HasFatalFailure());
    int cloud = 0, counted = 0;
    for (int y = Height - 100; y < Height; y += 2) {
        for (int x = 0; x < Width; x += 2) {
            ++counted;
            cloud += Luma(At(shot, x, y)) > 170 ? 1 : 0;
        }
    }
    EXPECT_GT(cloud, counted * 2 / 3) << "the cloud floor below";
}

// Looking up from 6000 units: the broken ceiling with the sky between its clouds, so the top
// rows are not of one colour.
TEST_F(SkyArt, AirZoneShowsTheCeilingAbove)
{
    Shoot("Evening", Vector3(90000 - 2500, 6000, 4000), 1.2f, -0.5f, 3, "air_storm");
    ASSERT_FALSE(HasFatalFailure());
    int lo = 255, hi = 0;
    for (int x = 0; x < Width; x += 2) {
        for (int y = 0; y < 80; y += 2) {
            const int l = Luma(At(shot, x, y));
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    }
    EXPECT_GT(hi - lo, 30);
}

// The sea zone from 150 units: the generated water and environment map on both ocean surfaces,
// deep blue-green below the horizon, meeting the fog in the sky's colour far out.
TEST_F(SkyArt, SeaShowsWaterUnderTheSky)
{
    sky = std::make_unique<SkyBox>("Clear");
    flat = std::make_unique<OceanSurface>("Water01.zkt", "envmap.zkt", true);
    wave = std::make_unique<OceanSurface>("Water01.zkt", "envmap.zkt", false);
    Camera camera;
    camera.SetViewport(Rect{0, 0, Width, Height});
    camera.SetFov(40.0f * 3.14159265f / 180.0f);
    camera.SetFarDistance(28750.0f);
    camera.SetBackgroundColour(sky->colour);
    camera.EnableFog(true);
    camera.SetFogRange(0.75f, 1.25f);
    skytest::Aim(camera, Vector3(-90000 + 300, 150, 800), 0.3f, 0.08f);
    for (int frame = 0; frame < 10; ++frame) {
        Project(camera);
        flat->Update(&camera, 0.05f);
        wave->Update(&camera, 0.05f);
        BeginFrame(camera, 1);
        sky->Render(&camera);
        flat->Render(&camera);
        wave->Render(&camera);
        EndFrame();
    }
    shot = Capture();
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "sea_generated", shot, Width, Height);
    int water = 0, counted = 0;
    for (int y = Height - 120; y < Height; y += 2) {
        for (int x = 0; x < Width; x += 2) {
            const uint32_t p = At(shot, x, y);
            ++counted;
            water += (Blue(p) > Red(p) + 30 && Luma(p) < 150) ? 1 : 0;
        }
    }
    EXPECT_GT(water, counted * 2 / 3) << "the sea below the horizon";
}

}  // namespace
}  // namespace zk
