// The air zone's sky on the OpenGL device, headless: the picture "air_dome" shows the zone from
// 5000 units with the sky box behind, a cloud deck below and a ceiling of high clouds above, both
// grids of sky-dome tiles running to the horizon into the fog without seams; it is written under
// $ZK_TEST_BINARY_DIR/pictures for a reviewer.
#include "game/world/SkyBox.h"
#include "game/world/SkyDome.h"
#include "game/world/tests/SkyGLTestSupport.h"

#include "engine/render/HiddenWork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace zk {
namespace {

using skytest::FogColour;
using skytest::Rgb;
using skytest::TwoPiF;

constexpr float Half = 10000.0f;  // half a tile

// A flat square tile at height y seen from both sides, its texture repeated `repeat` times across
// it, blended; frame 0's points are its corners, which the dome measures the tile by.
MeshData Tile(float y, const char* texture, float repeat)
{
    MeshData d = skytest::UnlitMesh(texture);
    d.shaders[0].blendEnable = 1;
    const Vector3 corners[4] = {Vector3(-Half, y, -Half), Vector3(Half, y, -Half), Vector3(Half, y, Half),
                                Vector3(-Half, y, Half)};
    const float uv[4][2] = {{0, 0}, {repeat, 0}, {repeat, repeat}, {0, repeat}};
    for (int k = 0; k < 4; ++k) {
        MeshVertex v;
        v.position = corners[k];
        v.normal = Vector3(0, 1, 0);
        v.u = uv[k][0];
        v.v = uv[k][1];
        d.vertices.push_back(v);
        d.frames[0].points.push_back(corners[k]);
    }
    d.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    skytest::DrawAll(d);
    return d;
}

// Value noise on a lattice of `cells` by `cells` points that wraps, so that the texture it
// makes repeats without a seam; (u, v) in 0..1.
float WrappedNoise(float u, float v, int cells, uint32_t seed)
{
    auto lattice = [&](int i, int j) {
        uint32_t h = uint32_t((i % cells + cells) % cells) * 374761393u + uint32_t((j % cells + cells) % cells) * 668265263u + seed;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const float x = u * float(cells), y = v * float(cells);
    const int i = int(std::floor(x)), j = int(std::floor(y));
    const float fx = x - float(i), fy = y - float(j);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * sx;
    const float bottom = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * sx;
    return top + (bottom - top) * sy;
}

float Clouds(float u, float v, uint32_t seed)
{
    return 0.5f * WrappedNoise(u, v, 4, seed) + 0.25f * WrappedNoise(u, v, 8, seed + 1) +
           0.15f * WrappedNoise(u, v, 16, seed + 2) + 0.1f * WrappedNoise(u, v, 32, seed + 3);
}

// Puffy clouds: bright tops, grey shade, gaps of clear air.
uint32_t DeckTexel(int x, int y)
{
    const float n = Clouds(float(x) / 256.0f, float(y) / 256.0f, 7u);
    const float cover = std::clamp((n - 0.3f) * 5.0f, 0.0f, 1.0f);
    const int shade = int(std::clamp(150.0f + 190.0f * (n - 0.35f), 150.0f, 252.0f));
    return Rgb(shade, shade, std::min(255, shade + 6), int(255 * cover));
}

// Thin high streaks, mostly clear: the noise stretched along u.
uint32_t CeilingTexel(int x, int y)
{
    const float u = float(x) / 256.0f, v = float(y) / 256.0f;
    const float n = 0.6f * WrappedNoise(u, v, 2, 31u) + 0.4f * WrappedNoise(u, v * 0.999f, 3, 37u);
    const float streak = 0.5f + 0.5f * std::sin(TwoPiF * (6 * v + 0.6f * n));
    const float cover = std::clamp((n - 0.45f) * 3.0f, 0.0f, 1.0f) * streak * streak * 0.75f;
    return Rgb(245, 248, 252, int(255 * cover));
}

class AirDome : public skytest::SkyOnGL {
protected:
    void Release() override
    {
        dome.reset();
        sky.reset();
    }
    std::unique_ptr<SkyDome> dome;
    std::unique_ptr<SkyBox> sky;
};

TEST_F(AirDome, PictureAirDome)
{
    constexpr int Width = 800, Height = 600;
    Start(Width, Height);
    ASSERT_TRUE(skytest::WriteSkyFolder("High"));
    std::filesystem::create_directories("Models");
    ASSERT_TRUE(WriteZkm("Models/SkyTop.zkm", Tile(9000, "Ceiling.zkt", 1)));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(WriteZkm(("Models/SkyDown" + std::to_string(i) + ".zkm").c_str(), Tile(2500 + 200 * float(i), "Deck.zkt", 2)));
    ASSERT_TRUE(WriteZkt("Textures/Deck.zkt", skytest::MipChain(256, DeckTexel), true));
    ASSERT_TRUE(WriteZkt("Textures/Ceiling.zkt", skytest::MipChain(256, CeilingTexel), true));

    sky = std::make_unique<SkyBox>("High");
    dome = std::make_unique<SkyDome>();
    EXPECT_FLOAT_EQ(SkyDome::tileExtent.x, 2 * Half);
    EXPECT_FLOAT_EQ(SkyDome::tileExtent.z, 2 * Half);
    dome->SetLevel(1);

    Camera camera;
    camera.SetViewport(Rect{0, 0, Width, Height});
    camera.nearDistance = 4.0f;
    camera.SetFarDistance(40000.0f);
    camera.SetBackgroundColour(sky->colour);
    camera.EnableFog(true);
    camera.SetFogRange(0.75f, 1.25f);
    // Over a tile corner of the air zone, so that tile edges run through the view.
    skytest::Aim(camera, Vector3(90000 + 1500, 5000, -3000), 0.4f, 0.05f);
    Project(camera);

    BeginFrame(camera, 1);
    sky->Render(&camera);
    dome->Render(&camera);
    EndFrame();
    const auto shot = Capture();
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "air_dome", shot, Width, Height);

    // The tiles wholly outside the view are left out: with them drawn the picture is the same,
    // pixel for pixel. Some tiles lie behind this camera, so there are some to leave out.
    int outside = 0;
    for (int i = -SkyDome::GridRadius; i <= SkyDome::GridRadius; ++i) {
        for (int j = -SkyDome::GridRadius; j <= SkyDome::GridRadius; ++j) {
            Matrix tile;
            tile.SetTranslation(float(SkyDome::CellIndex(camera.position.x, 2 * Half) + i) * 2 * Half, 0.0f,
                                float(SkyDome::CellIndex(camera.position.z, 2 * Half) + j) * 2 * Half);
            outside += camera.BoxOutsideView(tile, Vector3(-Half, 2700, -Half), Vector3(Half, 2700, Half)) ? 1 : 0;
        }
    }
    EXPECT_GT(outside, 0);
    SetSkipHiddenWork(false);
    BeginFrame(camera, 1);
    sky->Render(&camera);
    dome->Render(&camera);
    EndFrame();
    SetSkipHiddenWork(true);
    const auto whole = Capture();
    ASSERT_EQ(whole.size(), shot.size());
    int differing = 0;
    for (size_t i = 0; i < shot.size(); ++i) differing += shot[i] != whole[i] ? 1 : 0;
    EXPECT_EQ(differing, 0) << "pixels that differ with every tile drawn";

    // Clouds below: mostly white-grey, brighter than the clear sky's blue.
    int cloud = 0, counted = 0;
    for (int y = Height - 120; y < Height; y += 2) {
        for (int x = 0; x < Width; x += 2) {
            const uint32_t p = At(shot, x, y);
            const int r = int((p >> 16) & 0xFF), b = int(p & 0xFF);
            ++counted;
            cloud += (r > 170 && b - r < 30) ? 1 : 0;
        }
    }
    EXPECT_GT(cloud, counted / 3) << "the cloud deck below";
    // The horizon fades into the fog colour on both sides.
    int fogged = 0;
    for (int y = 0; y < Height; ++y) fogged += skytest::Close(At(shot, 5, y), FogColour, 16) ? 1 : 0;
    EXPECT_GT(fogged, 3);
}

}  // namespace
}  // namespace zk
