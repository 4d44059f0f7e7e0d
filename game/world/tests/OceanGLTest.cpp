// The sea on the OpenGL device, headless. The wave surface's environment stage generates its
// coordinates from the camera-space normal: for known normals the device must sample the texel
// Direct3D would (u and v the normal's x and y, wrapped). The pictures "sea_low" (the sea zone
// from 100 units: wave surface, drifting water, environment map, a stand-in aircraft and its
// mirror image, the sky box and fog in the sky's colour) and "sea_high" (from 3000 units, the
// flat surface dominant, no seam at the tile edges) are written under
// $ZK_TEST_BINARY_DIR/pictures for a reviewer.
#include "game/world/OceanSurface.h"
#include "game/world/ReflectionPass.h"
#include "game/world/SkyBox.h"
#include "game/world/tests/SkyGLTestSupport.h"

#include "tools/writers/SkyFileWriter.h"
#include "tools/writers/ZkmWriter.h"
#include "tools/writers/ZktWriter.h"

#include "engine/render/HiddenWork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

using skytest::ColourObject;
using skytest::ColourVertex;
using skytest::FogColour;
using skytest::Rgb;
using skytest::SkyCube;
using skytest::SkyTexel;
using skytest::TwoPiF;

class OceanOnGL : public skytest::SkyOnGL {
protected:
    void Release() override
    {
        objects.clear();
        flat.reset();
        wave.reset();
        sky.reset();
    }

    std::unique_ptr<OceanSurface> flat;
    std::unique_ptr<OceanSurface> wave;
    std::unique_ptr<SkyBox> sky;
    std::vector<std::unique_ptr<ColourObject>> objects;
};

// ---------------------------------------------------------------- environment coordinates

// Channels in steps of 17, which survive a texture format of four bits per channel.
uint32_t EnvironmentTexel(int x, int y) { return Rgb(17 * (2 + 4 * x), 17 * (1 + 4 * y), 17 * (14 - 2 * (x + y))); }

TEST_F(OceanOnGL, TheEnvironmentStageSamplesTheTexelOfTheCameraSpaceNormal)
{
    Start(64, 64);
    ASSERT_TRUE(testing::WriteSolidZkt("Textures/Water01.zkt", 4, 4, 0xFFFFFFFFu));
    ASSERT_TRUE(WriteZkt("Textures/envmap.zkt", testing::MakeImage(4, 4, EnvironmentTexel), false));
    wave = std::make_unique<OceanSurface>("Water01.zkt", "envmap.zkt", false);

    // A quad before a camera at the origin looking along -z; the view turns x and z around, so
    // the camera-space normal of a world normal (x, y, z) is (-x, y, -z).
    VertexBuffer* vb = facility->CreateVertexBuffer(OceanVertexFormat, int(sizeof(OceanBufferVertex)), 4);
    IndexBuffer* ib = facility->CreateIndexBuffer(6, 4);
    ib->indices = {0, 1, 2, 0, 2, 3};
    const Range four{0, 4}, six{0, 6};
    ib->Upload(&six);
    const DrawRange whole{0, 6, 0, 4};
    Camera camera;
    camera.SetViewport(Rect{0, 0, 64, 64});
    skytest::Aim(camera, Vector3(0, 0, 0), 0.0f, 0.0f);

    struct Case {
        float u, v;  // the camera-space normal's x and y
        int tx, ty;  // the texel Direct3D samples: frac(u) and frac(v) of 4 texels
    };
    for (const Case c : {Case{0.375f, 0.625f, 1, 2}, Case{0.875f, 0.125f, 3, 0}, Case{-0.375f, -0.125f, 2, 3},
                         Case{0.125f, -0.625f, 0, 1}, Case{-0.875f, 0.375f, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.u) + " " + std::to_string(c.v));
        const Vector3 normal(-c.u, c.v, std::sqrt(1.0f - c.u * c.u - c.v * c.v));
        const float s = 4.0f;
        const Vector3 corners[4] = {Vector3(-s, -s, -5), Vector3(-s, s, -5), Vector3(s, s, -5), Vector3(s, -s, -5)};
        auto* out = reinterpret_cast<OceanBufferVertex*>(vb->vertices.data());
        for (int k = 0; k < 4; ++k) out[k] = OceanBufferVertex{corners[k], normal, 0xFF000000u, 0.0f, 0.0f};
        vb->Upload(&four);

        BeginFrame(camera, 0);
        facility->SetShader(wave->shader);
        facility->SetMaterial(wave->material);
        facility->geomRenderer->DrawIndexedRange(vb, ib, &whole);
        facility->SetCullMode(1);
        EndFrame();
        // Stage 0 is the white water times the black vertex colour; stage 1 adds the texel.
        EXPECT_TRUE(testing::Near(At(Capture(), 32, 32), EnvironmentTexel(c.tx, c.ty), 3));
    }
    facility->ReleaseVertexBuffer(vb);
    facility->ReleaseIndexBuffer(ib);
}


// ---------------------------------------------------------------- the pictures

// Blue-green water with ripples, seamless, partly transparent.
uint32_t WaterTexel(int x, int y)
{
    const float u = float(x) / 64.0f, v = float(y) / 64.0f;
    const float n = 0.5f * std::sin(TwoPiF * (2 * u + v)) + 0.3f * std::sin(TwoPiF * (3 * v - u)) +
                    0.2f * std::sin(TwoPiF * (5 * u + 4 * v));
    return Rgb(int(30 + 18 * n), int(85 + 25 * n), int(110 + 25 * n), 150);
}

// The sky as the water reflects it: a pale glow with a brighter glint, added to the water.
uint32_t EnvironmentMapTexel(int x, int y)
{
    const float u = float(x) / 64.0f, v = float(y) / 64.0f;
    const float glow = 0.5f + 0.5f * std::cos(TwoPiF * (u - 0.1f));
    const float ripple = 0.5f + 0.5f * std::sin(TwoPiF * (3 * u + 2 * v));
    const float g = std::pow(glow, 6.0f);
    return Rgb(int(40 + 25 * ripple + 120 * g), int(48 + 25 * ripple + 115 * g), int(58 + 25 * ripple + 100 * g));
}

// An aircraft about 76 units long pointing along +x, turned by yaw: fuselage, nose, wings with
// red tips, tail.
std::vector<ColourVertex> Aircraft(float yaw)
{
    std::vector<ColourVertex> t;
    const float c = std::cos(yaw), s = std::sin(yaw);
    auto tri = [&](Vector3 a, Vector3 b, Vector3 d, uint32_t colour) {
        for (const Vector3& p : {a, b, d})
            t.push_back(ColourVertex{Vector3(p.x * c + p.z * s, p.y, -p.x * s + p.z * c) * 2.0f, colour});
    };
    auto quad = [&](Vector3 a, Vector3 b, Vector3 d, Vector3 e, uint32_t colour) {
        tri(a, b, d, colour);
        tri(a, d, e, colour);
    };
    const uint32_t top = Rgb(200, 204, 210), side = Rgb(150, 155, 165), under = Rgb(95, 100, 110);
    const uint32_t wing = Rgb(170, 175, 185), tip = Rgb(210, 40, 35);
    const float r = 1.6f;
    quad(Vector3(-13, r, -r), Vector3(13, r, -r), Vector3(13, r, r), Vector3(-13, r, r), top);
    quad(Vector3(-13, -r, -r), Vector3(13, -r, -r), Vector3(13, -r, r), Vector3(-13, -r, r), under);
    quad(Vector3(-13, r, r), Vector3(13, r, r), Vector3(13, -r, r), Vector3(-13, -r, r), side);
    quad(Vector3(-13, r, -r), Vector3(13, r, -r), Vector3(13, -r, -r), Vector3(-13, -r, -r), side);
    const Vector3 nose(19, 0, 0);
    tri(Vector3(13, r, -r), Vector3(13, r, r), nose, top);
    tri(Vector3(13, -r, -r), Vector3(13, -r, r), nose, under);
    tri(Vector3(13, r, r), Vector3(13, -r, r), nose, side);
    tri(Vector3(13, r, -r), Vector3(13, -r, -r), nose, side);
    for (float z : {1.0f, -1.0f}) {
        quad(Vector3(5, 0, r * z), Vector3(-4, 0, r * z), Vector3(-7, 0, 15 * z), Vector3(-3, 0, 15 * z), wing);
        quad(Vector3(-3, 0.05f, 13 * z), Vector3(-7, 0.05f, 13 * z), Vector3(-7.3f, 0.05f, 15.2f * z),
             Vector3(-2.8f, 0.05f, 15.2f * z), tip);
        quad(Vector3(-9, 0, r * z), Vector3(-13, 0, r * z), Vector3(-14, 0, 6 * z), Vector3(-12, 0, 6 * z), wing);
    }
    quad(Vector3(-8, r, 0), Vector3(-13, r, 0), Vector3(-14.5f, 8, 0), Vector3(-12, 8, 0), side);
    return ColourObject::TwoSided(t);
}

class SeaPicture : public OceanOnGL {
protected:
    static constexpr int Width = 800;
    static constexpr int Height = 600;

    void Build()
    {
        Start(Width, Height);
        ASSERT_TRUE(skytest::WriteSkyFolder("Ocean"));
        ASSERT_TRUE(WriteZkt("Textures/Water01.zkt", skytest::MipChain(64, WaterTexel), true));
        ASSERT_TRUE(WriteZkt("Textures/envmap.zkt", skytest::MipChain(64, EnvironmentMapTexel), true));

        sky = std::make_unique<SkyBox>("Ocean");
        ASSERT_EQ(sky->colour.r, 0xB0);
        flat = std::make_unique<OceanSurface>("Water01.zkt", "envmap.zkt", true);
        wave = std::make_unique<OceanSurface>("Water01.zkt", "envmap.zkt", false);
        objects.push_back(std::make_unique<ColourObject>(facility, Aircraft(0.7f)));
        pass.AddObject(objects.back().get());

        // The player camera's stand-in: fog over (0.75, 1.25) of the far distance in the sky's colour.
        camera.SetViewport(Rect{0, 0, Width, Height});
        camera.nearDistance = 2.0f;
        camera.SetFarDistance(40000.0f);
        camera.SetBackgroundColour(sky->colour);
        camera.EnableFog(true);
        camera.SetFogRange(0.75f, 1.25f);
    }

    // The sea map's frames: updates, then the render pass in the world's order.
    RenderFacility::PixelArray Frames(int count, bool reflect = true, float dt = 0.05f)
    {
        for (int f = 0; f < count; ++f) {
            Project(camera);
            pass.Update(nullptr, &camera);
            flat->Update(&camera, dt);
            wave->Update(&camera, dt);
            BeginFrame(camera, 1);
            sky->Render(&camera);
            for (const auto& o : objects) o->Render(nullptr, &camera);
            if (reflect) pass.Render(nullptr, &camera);
            flat->Render(&camera);
            wave->Render(&camera);
            EndFrame();
        }
        return Capture();
    }

    Camera camera;
    ReflectionPass pass;
};

TEST_F(SeaPicture, SeaLow)
{
    Build();
    const Vector3 eye(-90000, 100, 0);
    skytest::Aim(camera, eye, 0.0f, 0.12f);
    objects.back()->position = Vector3(eye.x + 10, 70, -300);
    Frames(8, true, 0.25f);
    // Held still for a frame, so that the normals (which see some neighbours a frame late)
    // settle; then the same sea without the reflection pass.
    const auto shot = Frames(1, true, 0.0f);
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "sea_low", shot, Width, Height);
    const auto without = Frames(1, false, 0.0f);
    // The tiles wholly outside the view are left out: drawn, the picture is the same.
    SetSkipHiddenWork(false);
    const auto everyTile = Frames(1, true, 0.0f);
    SetSkipHiddenWork(true);
    EXPECT_EQ(Frames(1, true, 0.0f), everyTile) << "pixels differ with every tile drawn";
    int outside = 0;
    for (int i = -OceanSurface::GridRadius; i <= OceanSurface::GridRadius; ++i)
        for (int j = -OceanSurface::GridRadius; j <= OceanSurface::GridRadius; ++j) {
            Matrix tile;
            tile.SetTranslation(OceanSurface::TileBase(eye.x) + float(i) * OceanSurface::TileSize, 0.0f,
                                OceanSurface::TileBase(eye.z) + float(j) * OceanSurface::TileSize);
            outside += camera.BoxOutsideView(tile, Vector3(0.0f, -wave->waveHeight, 0.0f),
                                             Vector3(OceanSurface::TileSize, wave->waveHeight, OceanSurface::TileSize))
                           ? 1
                           : 0;
        }
    EXPECT_GT(outside, 0) << "tiles to leave out behind the camera";

    // Overhead the sky's own blue; at the horizon the fog colour.
    const uint32_t top = At(shot, 400, 2);
    EXPECT_GT(int(top & 0xFF), int((top >> 16) & 0xFF) + 40) << "blue sky overhead";
    int horizon = -1;
    for (int y = 0; y < Height && horizon < 0; ++y)
        if (skytest::Close(At(shot, 20, y), FogColour, 14)) horizon = y;
    ASSERT_GE(horizon, 0) << "no fog-coloured horizon";
    EXPECT_LT(horizon, Height / 2);
    // Water below: blue-green, textured, not the sky's colour.
    int water = 0, counted = 0;
    for (int y = Height - 150; y < Height; y += 3) {
        for (int x = 0; x < Width; x += 3) {
            const uint32_t p = At(shot, x, y);
            ++counted;
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            water += (b > r + 20 && g > r + 10) ? 1 : 0;
        }
    }
    EXPECT_GT(water, counted * 8 / 10) << "water in the foreground";
    // The aircraft, and under it the pixels the reflection pass changed: its mirror image.
    struct Blob {
        int n = 0;
        double x = 0, y = 0;
        void Add(int px, int py) { ++n, x += px, y += py; }
    } plane, mirror;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; x++) {
            const uint32_t p = At(shot, x, y);
            const bool red = ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 90;
            if (red || skytest::Close(p, Rgb(150, 155, 165), 6) || skytest::Close(p, Rgb(200, 204, 210), 6))
                plane.Add(x, y);
            if (!skytest::Close(p, At(without, x, y), 6)) mirror.Add(x, y);
        }
    }
    ASSERT_GT(plane.n, 200) << "the aircraft";
    ASSERT_GT(mirror.n, 200) << "its mirror image";
    EXPECT_NEAR(mirror.x / mirror.n, plane.x / plane.n, 40.0);
    EXPECT_GT(mirror.y / mirror.n, plane.y / plane.n + 80.0) << "the image lies under the aircraft";
}

TEST_F(SeaPicture, SeaHigh)
{
    Build();
    const Vector3 eye(-90000, 3000, 0);
    skytest::Aim(camera, eye, 0.5f, 0.45f);
    pass.Clear();
    objects.clear();
    const auto shot = Frames(6, true, 0.25f);
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "sea_high", shot, Width, Height);
    EXPECT_NEAR(flat->opacity, 1.0f, 1e-5f);
    EXPECT_NEAR(wave->opacity, 0.4f, 1e-5f);
    int water = 0, counted = 0;
    for (int y = Height / 2; y < Height; y += 3) {
        for (int x = 0; x < Width; x += 3) {
            const uint32_t p = At(shot, x, y);
            ++counted;
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            water += (b > r + 20 && g > r + 10) ? 1 : 0;
        }
    }
    EXPECT_GT(water, counted * 8 / 10) << "the sea fills the lower half";
}

}  // namespace
}  // namespace zk
