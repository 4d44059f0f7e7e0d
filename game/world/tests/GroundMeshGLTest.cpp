// The terrain on the OpenGL device, headless. A grid wound to face up must show from above and
// vanish from below, and the fill's own back-face test must agree with the device's culling. The
// picture "terrain" shows generated hilly ground in two materials from 300 units up, the clouds
// texture's light and dark spots over it, far hills fading into the fog, and a waypoint set's white
// markers and links drawn over everything, showing through the hills; it is written under
// $ZK_TEST_BINARY_DIR/pictures for a reviewer.
#include "game/world/GroundMesh.h"
#include "game/world/WaypointSet.h"
#include "game/world/tests/GroundTestSupport.h"
#include "game/world/tests/WorldGLTestSupport.h"

#include "engine/base/Engine.h"
#include "engine/core/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Texture.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "tools/writers/ZktWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

using groundtest::BuildGrid;
using groundtest::Grid;
using groundtest::QueryAll;
using worldgltest::Aim;
using worldgltest::Luma;
using worldgltest::MipChain;
using worldgltest::Rgb;

constexpr float HalfPiF = 1.5707964f;

uint32_t Hash(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

class GroundOnGL : public worldgltest::WorldOnGL {
protected:
    void Start(int width, int height)
    {
        ASSERT_NO_FATAL_FAILURE(StartDevice(width, height));
        textures.directories.emplace_back("Textures");
    }

    void TearDown() override
    {
        mesh.reset();
        handles.clear();
        textures.loaded.clear();
        StopDevice();
    }

    TextureHandle* Load(const char* name, const ImageRecord& image)
    {
        EXPECT_TRUE(WriteZkt((std::string("Textures/") + name).c_str(), image, image.levels.size() > 1));
        TextureHandle* t = textures.Get(name, true);
        EXPECT_NE(t, nullptr);
        EXPECT_NE(t ? t->Record() : nullptr, nullptr);
        return t;
    }
    // A texture the test keeps for the mesh's materials.
    TextureHandle* Keep(TextureHandle* t)
    {
        handles.emplace_back(t);
        return t;
    }

    // One land-map frame of the terrain alone. The frustum is made from the projection, which
    // the facility builds when it first applies the camera.
    void Frame(Camera& camera, const std::function<void()>& after = {})
    {
        Project(camera);
        ++engine->frameNumber;
        mesh->BeginFrame(&camera);
        QueryAll(*mesh, camera);
        mesh->FillBuffers(&camera);
        BeginFrame(camera, 1);
        mesh->Render();
        if (after)
            after();
        EndFrame();
    }

    FileTextureFactory textures;
    std::vector<std::unique_ptr<TextureHandle>> handles;
    std::unique_ptr<GroundMesh> mesh;
};

// ---------------------------------------------------------------- winding

TEST_F(GroundOnGL, AGridWoundUpShowsFromAboveAndIsCulledFromBelowBySoftwareAndDeviceAlike)
{
    Start(64, 64);
    mesh = std::make_unique<GroundMesh>(facility);
    mesh->cloudTexture = Load("Clouds.ZKT", testing::MakeImage(4, 4, [](int, int) { return 0xFF808080u; }));
    Grid g;
    g.cells = 8;
    g.origin = Vector3(-4, 0, -4);
    BuildGrid(*mesh, g, groundtest::Flat);
    mesh->meshMaterials.resize(1);
    mesh->meshMaterials[0].diffuse.a = 255;
    mesh->meshMaterials[0].textures[0] =
        Keep(Load("White.zkt", testing::MakeImage(4, 4, [](int, int) { return 0xFFFFFFFFu; })));
    mesh->shaderDescs.resize(1);
    mesh->shaderDescs[0].lighting = 0;
    mesh->CreateRenderObjects();

    // The same triangles in static buffers, drawn by the device with no test of our own.
    const auto n = int32_t(mesh->vertices.size());
    VertexBuffer* vb = facility->CreateVertexBuffer(GroundVertexFormat, int(sizeof(GroundVertex)), n);
    IndexBuffer* ib = facility->CreateIndexBuffer(int32_t(mesh->indices.size()), n);
    std::memcpy(vb->vertices.data(), mesh->vertices.data(), mesh->vertices.size() * sizeof(GroundVertex));
    ib->indices = mesh->indices;
    const Range all{0, n}, allIndices{0, int32_t(mesh->indices.size())};
    vb->Upload(&all);
    ib->Upload(&allIndices);
    const DrawRange whole{0, int32_t(mesh->indices.size()), 0, n};

    Camera camera;
    camera.SetViewport(Rect{0, 0, 64, 64});
    Color dark;
    dark.Set(0x10, 0x18, 0x30, 1.0f);
    camera.SetBackgroundColour(dark);
    const uint32_t background = 0x101830;

    auto deviceDraw = [&](int cull) {
        BeginFrame(camera, cull);
        facility->SetMaterial(mesh->materials[0]);
        facility->SetShader(mesh->shaders[0]);
        facility->SetShaderVars(&mesh->shaderVars);
        facility->geomRenderer->DrawIndexedRange(vb, ib, &whole);
        EndFrame();
        return Capture()[size_t(32) * 64 + 32] & 0xFFFFFFu;
    };

    struct Case {
        const char* name;
        float height;
        float pitch;
        bool shows;
    };
    for (const Case c : {Case{"from above", 10.0f, HalfPiF, true}, Case{"from below", -10.0f, -HalfPiF, false}}) {
        SCOPED_TRACE(c.name);
        Aim(camera, Vector3(0, c.height, 0), 0.0f, c.pitch);
        // Without culling the grid fills the middle of the view either way.
        EXPECT_TRUE(testing::Near(deviceDraw(0), 0xFFFFFF, 8));
        const uint32_t device = deviceDraw(1);
        Frame(camera);
        const uint32_t ours = Capture()[size_t(32) * 64 + 32] & 0xFFFFFFu;
        EXPECT_EQ(mesh->indicesWritten, c.shows ? 8 * 8 * 6 : 0);
        EXPECT_TRUE(testing::Near(device, c.shows ? 0xFFFFFF : background, 8)) << "the device";
        EXPECT_TRUE(testing::Near(ours, c.shows ? 0xFFFFFF : background, 8)) << "the ground mesh";
    }
    facility->ReleaseVertexBuffer(vb);
    facility->ReleaseIndexBuffer(ib);
}

// ---------------------------------------------------------------- the picture

TEST_F(GroundOnGL, PictureTerrain)
{
    constexpr int Width = 800, Height = 600;
    Start(Width, Height);

    // Textures: grass, rock, and soft cloud shadows around mid grey (modulated twice, mid grey
    // leaves the ground as it is).
    auto grass = [](int x, int y) {
        const int n = int(Hash(x, y) % 40) - 20;
        return Rgb(70 + n / 2, 125 + n, 45 + n / 3);
    };
    auto rock = [](int x, int y) {
        const int n = int(Hash(x + 911, y) % 50) - 25;
        const int band = int(12.0 * std::sin(double(y) * 0.4 + double(x) * 0.1));
        return Rgb(128 + n + band, 112 + n + band, 92 + n / 2 + band);
    };
    auto clouds = [](double x, double y) {
        const double t = 6.283185307 / 128.0;
        const double v = 0.5 * std::sin(x * t * 6 + 0.5) * std::sin(y * t * 5 + 1.0) +
                         0.35 * std::sin(x * t * 9 + y * t * 7 + 2.0) + 0.25 * std::cos(x * t * 13 - y * t * 11);
        return v;
    };
    auto cloudPixel = [&](int x, int y) {
        const int g = int(std::lround(128.0 + 75.0 * clouds(x, y)));
        return Rgb(g, g, g);
    };
    TextureHandle* grassTexture = Keep(Load("Grass.zkt", MipChain(64, grass)));
    TextureHandle* rockTexture = Keep(Load("Rock.zkt", MipChain(64, rock)));
    ImageRecord flatClouds = MipChain(128, [](int, int) { return 0xFF808080u; });
    ImageRecord spottedClouds = MipChain(128, cloudPixel);

    const auto hills = groundtest::Hills(170.0f, 1500.0f);
    auto build = [&](const ImageRecord& cloudImage, const char* cloudName) {
        mesh = std::make_unique<GroundMesh>(facility);
        mesh->cloudTexture = Load(cloudName, cloudImage);
        Grid g;
        g.cells = 128;
        g.cellSize = 40.0f;
        g.patchCells = 8;
        g.origin = Vector3(-2560, 0, -2560);
        g.textureCells = 2.0f;
        // Rock on the high patches, grass below.
        BuildGrid(*mesh, g, hills, [&](int px, int pz) {
            const float x = g.origin.x + (float(px) + 0.5f) * 8 * g.cellSize;
            const float z = g.origin.z + (float(pz) + 0.5f) * 8 * g.cellSize;
            return hills(x, z) > 150.0f ? 1 : 0;
        });
        mesh->meshMaterials.resize(2);
        mesh->shaderDescs.resize(2);
        TextureHandle* stage0[2] = {grassTexture, rockTexture};
        for (int m = 0; m < 2; ++m) {
            MeshMaterial& mm = mesh->meshMaterials[size_t(m)];
            mm.diffuse.a = 255;
            mm.ambient.Set(255, 255, 255, 1.0f);
            mm.textures[0] = stage0[m];
            // Stage 0: the ground texture lit by the sun.
            mesh->shaderDescs[size_t(m)].stages[0].colorOp = 3;
            mesh->shaderDescs[size_t(m)].stages[0].colorArg1 = 2;
            mesh->shaderDescs[size_t(m)].stages[0].colorArg2 = 0;
        }
        mesh->CreateRenderObjects();
    };

    DirectionalLight* sun = facility->lightManager->CreateDirectionalLight();
    sun->diffuse = {0.85f, 0.82f, 0.75f, 1.0f};
    sun->ambient = {0.35f, 0.36f, 0.4f, 1.0f};
    // Down and across the view.
    Quaternion tilt(Vector3(1, 0, 0), 1.0f), turn(Vector3(0, 1, 0), 2.2f), q;
    turn.Multiply(q, tilt);
    sun->orientation = q;
    sun->orientation.changed = 1;
    sun->changed = true;
    sun->Enable();

    Camera camera;
    camera.SetViewport(Rect{0, 0, Width, Height});
    camera.nearDistance = 4.0f;
    camera.SetFarDistance(4200.0f);
    Color fog;
    fog.Set(0xB4, 0xC4, 0xD6, 1.0f);
    camera.SetBackgroundColour(fog);
    camera.EnableFog(true);
    camera.SetFogRange(0.2f, 0.95f);
    const uint32_t fogColour = 0xB4C4D6;
    const Vector3 eye(-2000, hills(-2000, -2000) + 300.0f, -2000);
    Aim(camera, eye, 2.36f, 0.3f);

    // A route of waypoints on the ground ahead, some behind hills, with a branch and markers of
    // three heights; a mutual link is stored at both ends.
    WaypointSet::ForgetLineStates();
    WaypointSet route;
    constexpr int Stops = 9;
    route.Allocate(Stops);
    for (int i = 0; i < Stops; ++i) {
        const float d = 450.0f + 160.0f * float(i);
        const float side = (i % 2 == 0 ? 1.0f : -1.0f) * (60.0f + 25.0f * float(i));
        const float x = eye.x + d * 0.7071f + side * 0.7071f;
        const float z = eye.z + d * 0.7071f - side * 0.7071f;
        route[i].position = Vector3(x, hills(x, z), z);
        route[i].level = i % 3;
        if (i > 0) route[i - 1].links.push_back(&route[i]);
    }
    route[Stops - 1].links.push_back(&route[Stops - 2]);
    route[2].links.push_back(&route[6]);
    auto drawRoute = [&] { route.DebugDraw(); };

    build(flatClouds, "Flat.ZKT");
    Frame(camera);
    Frame(camera);  // every state already cached
    const RenderFacility::PixelArray flat = Capture();
    build(spottedClouds, "Clouds.ZKT");
    Frame(camera);
    const RenderFacility::PixelArray bare = Capture();
    Frame(camera, drawRoute);
    const RenderFacility::PixelArray shot = Capture();
    WaypointSet::ForgetLineStates();
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    ASSERT_EQ(flat.size(), shot.size());
    testing::SavePpm("pictures", "terrain", shot, Width, Height);
    EXPECT_GT(mesh->indicesWritten, 0);
    EXPECT_LT(mesh->indicesWritten, int32_t(mesh->indices.size())) << "back faces and unseen patches are left out";

    auto at = [&](const RenderFacility::PixelArray& p, int x, int y) { return p[size_t(y) * Width + size_t(x)] & 0xFFFFFFu; };
    // The top row is sky: the fog colour. Ground near the horizon has all but faded into it.
    EXPECT_TRUE(testing::Near(at(shot, 400, 2), fogColour, 2));
    int horizon = 0;
    while (horizon < Height && testing::Near(at(shot, 400, horizon), fogColour, 2)) ++horizon;
    ASSERT_LT(horizon, Height / 2) << "no ground in the upper half";
    int fogged = 0, near = 0, greenish = 0, brownish = 0, lighter = 0, darker = 0, counted = 0;
    for (int y = horizon; y < Height; y += 2) {
        for (int x = 0; x < Width; x += 2) {
            const uint32_t p = at(shot, x, y);
            const int r = int((p >> 16) & 0xFF), gch = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            if (y < horizon + 12 && testing::Near(p, fogColour, 24)) ++fogged;
            if (y > horizon + 40) {
                ++counted;
                near += testing::Near(p, fogColour, 40) ? 0 : 1;
                greenish += gch > r + 25 && gch > b + 25 ? 1 : 0;
                brownish += r > gch && r > b + 15 ? 1 : 0;
                const int before = Luma(at(flat, x, y));
                const int after = Luma(p);
                lighter += after > before * 115 / 100 ? 1 : 0;
                darker += after < before * 85 / 100 ? 1 : 0;
            }
        }
    }
    // The route's lines: white (a little fogged with distance) where the bare ground had none.
    int white = 0;
    for (size_t i = 0; i < shot.size(); ++i) {
        const uint32_t p = shot[i] & 0xFFFFFFu;
        const bool whiteNow = ((p >> 16) & 0xFF) > 215 && ((p >> 8) & 0xFF) > 215 && (p & 0xFF) > 215;
        white += whiteNow && !testing::Near(bare[i], p, 40) ? 1 : 0;
    }
    EXPECT_GT(white, 400) << "the waypoint markers and links";
    EXPECT_GT(fogged, Width / 4) << "far hills fade into the fog";
    EXPECT_GT(near, counted * 9 / 10) << "near ground stands out from the fog";
    EXPECT_GT(greenish, counted / 20) << "grass shows";
    EXPECT_GT(brownish, counted / 50) << "rock shows";
    EXPECT_GT(lighter, counted / 20) << "the clouds' light spots";
    EXPECT_GT(darker, counted / 20) << "the clouds' dark spots";
}

}  // namespace
}  // namespace zk
