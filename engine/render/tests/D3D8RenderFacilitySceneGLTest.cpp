// The render facility on the OpenGL device with its whole back end, as the engine holds it: a lit
// ZKM mesh read through the mesh factory, an environment-mapped object, and 2D drawing sent by
// the facility's own end of scene. Each picture is compared with what Direct3D 8's fixed-function
// pipeline gives, worked out here, and written under $ZK_TEST_BINARY_DIR/render/ for a reviewer.
// Every test ends with the engine deleting its facilities while meshes, textures, the sprite
// renderer and the default font are still alive.
#include "engine/base/Engine.h"
#include "engine/core/MathUtil.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/D3D8SpriteRenderer.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/HiddenWork.h"
#include "engine/base/Font.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/render/TransformStack.h"
#include "engine/render/ZkmMeshLoader.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/render/tests/MeshTestSupport.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "tools/writers/ZkmWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace zk {
namespace {

namespace gfx = port::gfx;
using testing::Near;
using testing::Mix;
using meshtest::QuadMeshBuilder;

// The engine with a started facility on the OpenGL device, in a scratch data directory.
class SceneOnGL : public ::testing::Test {
protected:
    void Start(int width, int height)
    {
        size = width;
        std::unique_ptr<D3D8RenderFacility> owned;
        const ::testing::AssertionResult started = testing::StartOnGL(owned, width, height);
        facility = owned.get();
        engine->renderFacility = std::move(owned);
        ASSERT_TRUE(started);
        ASSERT_TRUE(engine->renderReady);
        // The whole back end is there.
        ASSERT_NE(facility->textureManager, nullptr);
        ASSERT_NE(dynamic_cast<D3D8SpriteRenderer*>(facility->spriteRenderer), nullptr);
        ASSERT_NE(facility->geomRenderer, nullptr);
        ASSERT_NE(facility->quadBatch, nullptr);
    }

    void TearDown() override
    {
        // Shutdown in the engine's order, with what the game still holds kept alive beyond it.
        engine->DeleteFacilities();
        facility = nullptr;
        engine.reset();
    }

    RenderFacility::PixelArray Capture()
    {
        RenderFacility::PixelArray pixels;
        facility->CaptureFrontBuffer(&pixels);
        return pixels;
    }

    // A camera on the z axis looking at the origin over the whole screen.
    void AimCamera(Camera& camera, uint32_t background, float distance = 2.5f)
    {
        camera.position = Vector3(0, 0, distance);
        camera.SetViewport(Rect{0, 0, size, size});
        Color c;
        c.Set(uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background), 1.0f);
        camera.SetBackgroundColour(c);
        camera.Update(0.0f);
    }

    testing::DataDir data;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    D3D8RenderFacility* facility = nullptr;
    int size = 0;
};

// ---------------------------------------------------------------- a lit ZKM mesh

// The opaque and blended quads as a record to write to a ZKM file.
MeshData OpaqueAndBlended()
{
    QuadMeshBuilder b;
    meshtest::OpaqueAndBlended(b);
    // A frame with a collision list of its own keeps the materials' emissive colours as stored.
    b.data.frames[0].triangles = b.data.indices;
    for (const MeshVertex& v : b.data.vertices) b.data.frames[0].points.push_back(v.position);
    return std::move(b.data);
}

TEST_F(SceneOnGL, ALitZkmMeshDrawsItsOpaqueSubsetBeforeItsBlendedOne)
{
    Start(96, 96);
    {
        const MeshData record = OpaqueAndBlended();
        ASSERT_TRUE(WriteZkm("Glass.zkm", record));
    }
    FileMeshFactory meshes;
    Mesh* mesh = meshes.Get("Glass.zkm", true);
    ASSERT_NE(mesh, nullptr);
    // The facility built it and lists it.
    ASSERT_EQ(facility->meshes->StaticMeshes().size(), 1u);
    // A second request is the caller's own clone, kept past the facility's end.
    std::unique_ptr<Mesh> clone(meshes.Get("Glass.zkm", true));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone.get(), mesh);

    DirectionalLight* light = facility->lightManager->CreateDirectionalLight();
    light->diffuse = {0.9f, 0.3f, 0.2f, 1.0f};
    light->orientation.changed = 1;  // the identity: the light travels along -z
    light->Enable();

    Camera camera;
    AimCamera(camera, 0x181828);
    RenderFacility::PixelArray pixels;
    // The second frame draws with every state already cached.
    for (int frame = 0; frame < 2; ++frame) {
        facility->BeginScene();
        facility->PushCamera(&camera);
        facility->Clear(ClearColor | ClearDepth);
        facility->SetCullMode(0);
        facility->transformStack->LoadIdentity();
        (frame == 0 ? mesh : clone.get())->Render();
        facility->PopCamera();
        facility->EndScene();
        pixels = Capture();
        ASSERT_EQ(pixels.size(), size_t(size) * size);
        if (frame == 0) testing::SavePpm("render", "facility_zkm_mesh", pixels, size, size);
        EXPECT_EQ(facility->publishedStatistics.primitives, 4u) << frame;

        // The camera mirrors x: world x grows to the left of the picture.
        auto at = [&](float worldX) {
            const float tanHalf = std::tan(camera.fieldOfView * 0.5f);
            const int px = int(std::lround((1.0f - worldX / (2.5f * tanHalf)) * 0.5f * float(size)));
            return pixels[size_t(size / 2) * size_t(size) + size_t(px)] & 0xFFFFFFu;
        };
        const uint32_t bg = pixels[0] & 0xFFFFFFu;
        const uint32_t opaqueOnly = at(-0.6f);
        EXPECT_TRUE(Near(bg, 0x181828, 1)) << frame;
        EXPECT_TRUE(Near(opaqueOnly, 0xE64D33, 3)) << "the light's colour on the material's white, frame " << frame;
        EXPECT_TRUE(Near(at(0.65f), Mix(bg, 0x0000FF, 128.0f / 255.0f), 3)) << "the glass alone, frame " << frame;
        // Had the glass drawn first, its depth would hide the opaque quad here.
        EXPECT_TRUE(Near(at(0.0f), Mix(opaqueOnly, 0x0000FF, 128.0f / 255.0f), 3)) << "the overlap, frame " << frame;
    }
    // The factory and the clone outlive the facility (TearDown); the clone then draws nothing.
    engine->DeleteFacilities();
    facility = nullptr;
    clone->Render();
}

// ---------------------------------------------------------------- an environment-mapped object

// Face colours, by the device's face order: +x, -x, +y, -y, +z, -z.
constexpr uint32_t FaceColours[6] = {0xE01010, 0x10C020, 0x2040F0, 0xF0E010, 0xE020E0, 0x10D0D0};

// A unit sphere around the origin, finely cut, with one subset of one material and shader.
MeshData Sphere(const ShaderDesc& shader, int32_t stage0Reference)
{
    MeshData d;
    d.name = "Ball";
    constexpr int Stacks = 48, Slices = 64;
    for (int i = 0; i <= Stacks; ++i) {
        const float theta = Pi * float(i) / Stacks;
        for (int j = 0; j <= Slices; ++j) {
            const float phi = TwoPi * float(j) / Slices;
            MeshVertex v;
            v.normal = Vector3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            v.position = v.normal;
            v.u = float(j) / Slices;
            v.v = float(i) / Stacks;
            d.vertices.push_back(v);
        }
    }
    for (int i = 0; i < Stacks; ++i) {
        for (int j = 0; j < Slices; ++j) {
            const int a = i * (Slices + 1) + j, b = a + Slices + 1;
            for (int index : {a, b, a + 1, a + 1, b, b + 1}) d.indices.push_back(index);
        }
    }
    d.materials.resize(1);
    d.materials[0].diffuse.a = 255;
    d.materialTextureRefs.push_back({stage0Reference, -1, -1, -1, -1, -1});
    d.shaders.push_back(shader);
    d.frames.resize(1);
    MeshSubset s;
    s.material = &d.materials[0];
    s.shader = &d.shaders[0];
    s.ranges.push_back(DrawRange{0, int32_t(d.indices.size()), 0, int32_t(d.vertices.size())});
    d.frames[0].subsets.push_back(std::move(s));
    return d;
}

// Unlit; stage 0 shows the texture at the coordinates generated from the camera-space normal.
ShaderDesc MirrorShader()
{
    ShaderDesc desc;
    desc.lighting = 0;
    desc.stages[0].colorOp = 1;
    desc.stages[0].colorArg1 = 2;
    desc.stages[0].alphaOp = 1;
    desc.stages[0].alphaArg1 = 2;
    desc.stages[0].texCoord = 8;
    return desc;
}

// The face a direction looks up: its largest component, by sign; -1 when no component stands
// out by the margin (near an edge of the cube, where per-vertex coordinates may tip either way).
int FaceOf(const Vector3& r, float margin)
{
    const float c[3] = {r.x, r.y, r.z};
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(c[k]) > std::fabs(c[best])) best = k;
    for (int k = 0; k < 3; ++k)
        if (k != best && std::fabs(c[k]) * margin > std::fabs(c[best])) return -1;
    return 2 * best + (c[best] < 0 ? 1 : 0);
}

TEST_F(SceneOnGL, AnEnvironmentMappedSphereShowsTheCubeFacesAsDirect3DWould)
{
    constexpr int Size = 128;
    Start(Size, Size);

    // The map the mesh files share, made by the texture manager when the first file asks for it;
    // the reflective sphere comes from a file, the normal-mapped one is built by hand on the same
    // map, whose stages are then left as they are.
    {
        const MeshData record = Sphere(MirrorShader(), TextureRefEnvironment);
        ASSERT_TRUE(WriteZkm("Mirror.zkm", record));
    }
    FactoryMeshTextureSource textures;
    FileMeshFactory meshes;
    meshes.textureSource = &textures;
    Mesh* mirror = meshes.Get("Mirror.zkm", false);
    ASSERT_EQ(facility->textureManager->environmentMaps.size(), 1u);
    EnvironmentMap* map = facility->textureManager->environmentMaps[0];
    ASSERT_NE(map->cube, nullptr);
    EXPECT_EQ(map->size, 256);
    EXPECT_EQ(textures.EnvironmentMap(), map->handle.get());

    MeshData byHand = Sphere(MirrorShader(), TextureRefNone);
    byHand.materials[0].textures[0] = map->handle.get();
    Mesh* normals = facility->CreateMesh(&byHand);

    // Fill each face through the map, as a caller rendering into it would.
    auto fill = [&] {
        map->BeginCube();
        for (int face = 0; face < 6; ++face) {
            map->Face(face);
            Camera faceCamera;
            faceCamera.SetViewport(Rect{0, 0, map->size, map->size});
            Color c;
            c.Set(uint8_t(FaceColours[face] >> 16), uint8_t(FaceColours[face] >> 8), uint8_t(FaceColours[face]), 1.0f);
            faceCamera.SetBackgroundColour(c);
            facility->PushCamera(&faceCamera);
            facility->Clear(ClearColor);
            facility->PopCamera();
        }
        map->End();
    };

    // Away from the rim the reflection turns slowly enough for per-vertex coordinates; the normal
    // does everywhere. The normal turns past 45 degrees from the view only near the outline, so
    // that sphere is looked at from farther with a narrower view.
    struct Case {
        const char* name;
        Mesh* mesh;
        bool reflect;
        float minFacing;
        float distance;
        float tanHalfFov;  // 0 = the camera's own
    } cases[] = {{"reflection", mirror, true, 0.35f, 2.5f, 0.0f}, {"normal", normals, false, 0.0f, 6.0f, 0.2f}};
    for (const Case& c : cases) {
        fill();
        Camera camera;
        if (c.tanHalfFov > 0) camera.SetFov(2.0f * std::atan(c.tanHalfFov));
        AimCamera(camera, 0x000000, c.distance);
        facility->BeginScene();
        facility->PushCamera(&camera);
        facility->Clear(ClearColor | ClearDepth);
        facility->SetCullMode(0);
        facility->transformStack->LoadIdentity();
        c.mesh->Render();
        facility->PopCamera();
        facility->EndScene();
        const auto pixels = Capture();
        ASSERT_EQ(pixels.size(), size_t(Size) * Size);
        testing::SavePpm("render", std::string("facility_environment_") + c.name, pixels, Size, Size);

        // Direct3D generates the coordinates per vertex in camera space (left-handed, looking
        // down +z) and looks the cube up by the largest component. Here they are worked out per
        // pixel: the sphere's centre lies at (0, 0, distance) in camera space.
        // Pixel centres lie on whole coordinates, as Direct3D samples them. Pixels within a pixel
        // and a half of the outline are left out: the cut sphere's outline is not quite round.
        const float tanHalf = std::tan(camera.fieldOfView * 0.5f);
        const float outline = std::tan(std::asin(1.0f / c.distance)) / tanHalf * (Size / 2.0f);
        int checked = 0, wrong = 0;
        bool seen[6] = {};
        for (int py = 0; py < Size; ++py) {
            for (int px = 0; px < Size; ++px) {
                const float sx = 2.0f * float(px) / Size - 1.0f, sy = 1.0f - 2.0f * float(py) / Size;
                if (std::fabs(std::hypot(sx, sy) * (Size / 2.0f) - outline) < 1.5f) continue;
                const Vector3 d(sx * tanHalf, sy * tanHalf, 1.0f);
                const Vector3 centre(0, 0, c.distance);
                const float a = d.Dot(d), b = -2.0f * centre.Dot(d), k = centre.Dot(centre) - 1.0f;
                const float disc = b * b - 4 * a * k;
                if (disc < 0) continue;
                const Vector3 hit = d * ((-b - std::sqrt(disc)) / (2 * a));
                const Vector3 n = hit - centre;
                const Vector3 e = hit * (1.0f / std::sqrt(hit.Dot(hit)));
                const float facing = -n.Dot(e);
                if (facing < c.minFacing) continue;
                const Vector3 r = c.reflect ? e - n * (2.0f * n.Dot(e)) : n;
                const int face = FaceOf(r, 1.3f);
                if (face < 0) continue;
                ++checked;
                seen[face] = true;
                if (!Near(pixels[size_t(py) * Size + size_t(px)], FaceColours[face], 3)) {
                    if (++wrong <= 5)
                        ADD_FAILURE() << c.name << " pixel (" << px << ", " << py << ") face " << face << ": "
                                      << Near(pixels[size_t(py) * Size + size_t(px)], FaceColours[face], 3).message();
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_GT(checked, 2000) << c.name;
        // Straight back at the camera in the middle; the faces around it toward the rim.
        EXPECT_TRUE(seen[5]) << c.name;
        for (int face : {0, 1, 2, 3}) EXPECT_TRUE(seen[face]) << c.name << " face " << face;
        EXPECT_TRUE(Near(pixels[size_t(Size / 2) * Size + Size / 2], FaceColours[5], 3)) << c.name;
        EXPECT_TRUE(Near(pixels[0], 0x000000, 1)) << c.name;
    }

    // A new mode resets the device: the map is given up and made again (black), refilled, and
    // the sphere shows it as before.
    ASSERT_TRUE(facility->SetMode(DisplayMode{Size, Size, 32, -1}));
    ASSERT_FALSE(facility->IsDeviceLost());
    ASSERT_NE(map->cube, nullptr);
    EXPECT_EQ(map->record->texture, map->cube.get());
    fill();
    Camera camera;
    AimCamera(camera, 0x000000);
    facility->BeginScene();
    facility->PushCamera(&camera);
    facility->Clear(ClearColor | ClearDepth);
    facility->transformStack->LoadIdentity();
    mirror->Render();
    facility->PopCamera();
    facility->EndScene();
    const auto after = Capture();
    ASSERT_EQ(after.size(), size_t(Size) * Size);
    EXPECT_TRUE(Near(after[size_t(Size / 2) * Size + Size / 2], FaceColours[5], 3));
}

// ---------------------------------------------------------------- 2D drawing

TEST_F(SceneOnGL, SpritesAndTextReachTheScreenThroughTheFacilitysOwnFlushes)
{
    constexpr int W = 160, H = 120;
    Start(W, H);
    auto* sprites = facility->spriteRenderer;
    engine->defaultFont.reset(CreateFont(CharsAll, "Arial", 15, true, false));
    ASSERT_FALSE(engine->defaultFont->sheet->IsEmpty());

    // A 16 x 16 checker of two colours, one texel per pixel.
    auto checker = [](int x, int y) { return ((x / 4 + y / 4) % 2) != 0 ? 0xFFC03010u : 0xFF1050A0u; };
    ImageRecord image = testing::MakeImage(16, 16, checker);
    image.name = "Checker";
    image.allowCompression = 0;
    image.fullAlpha = 1;
    auto texture = std::make_unique<TextureHandle>(new Texture(facility->textureManager->CreateTexture(image)));
    ASSERT_NE(texture->Record()->texture, nullptr);

    // The right half is cleared by a camera pushed after the sprites there were queued: the
    // facility draws them before it applies the camera, so the clear covers them.
    Camera rightHalf;
    rightHalf.SetViewport(Rect{W / 2, 0, W, H});
    Color grey;
    grey.Set(90, 90, 90, 1.0f);
    rightHalf.SetBackgroundColour(grey);

    const SharedString text("Wing 7");
    const float textAt[2] = {8, 70};
    const uint8_t halfRed[4] = {128, 255, 0, 0};
    const FloatRect box{8, 40, 48, 60};
    facility->BeginScene();
    facility->Clear(ClearColor | ClearDepth);  // no camera: black
    const float at[2] = {8, 8};
    sprites->DrawTexture(texture.get(), nullptr, at, nullptr, BlendOpaque);
    const float hidden[2] = {W - 30, 8};
    sprites->DrawTexture(texture.get(), nullptr, hidden, nullptr, BlendOpaque);
    facility->PushCamera(&rightHalf);
    facility->Clear(ClearColor);
    facility->PopCamera();
    const float shown[2] = {W - 30, 40};
    sprites->DrawTexture(texture.get(), nullptr, shown, nullptr, BlendOpaque);
    sprites->FillRect(&box, halfRed);
    sprites->DrawText(text, textAt, 0, nullptr, nullptr, false);
    EXPECT_GT(dynamic_cast<D3D8SpriteRenderer*>(sprites)->QuadCount(), 0);
    facility->EndScene();
    EXPECT_EQ(dynamic_cast<D3D8SpriteRenderer*>(sprites)->QuadCount(), 0);

    const auto pixels = Capture();
    ASSERT_EQ(pixels.size(), size_t(W) * H);
    testing::SavePpm("render", "facility_sprites_text", pixels, W, H);
    auto px = [&](int x, int y) { return pixels[size_t(y) * W + size_t(x)] & 0xFFFFFFu; };

    int wrong = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            wrong += Near(px(8 + x, 8 + y), checker(x, y) & 0xFFFFFFu, 1) ? 0 : 1;
            wrong += Near(px(W - 30 + x, 40 + y), checker(x, y) & 0xFFFFFFu, 1) ? 0 : 1;
            wrong += Near(px(W - 30 + x, 8 + y), 0x5A5A5A, 1) ? 0 : 1;  // cleared over
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(Near(px(20, 50), Mix(0x000000, 0xFF0000, 128.0f / 255.0f), 2));
    EXPECT_TRUE(Near(px(60, 10), 0x000000, 0));  // left half, nothing drawn
    EXPECT_TRUE(Near(px(W - 5, H - 5), 0x5A5A5A, 0));

    // The text: white ink inside its line, nothing to its right.
    const int textWidth = int(engine->defaultFont->GetTextWidth(text));
    ASSERT_GT(textWidth, 20);
    int inked = 0;
    for (int y = 70; y < 70 + engine->defaultFont->size + 6; ++y)
        for (int x = 8; x < 8 + textWidth; ++x) inked += px(x, y) == 0xFFFFFF ? 1 : 0;
    EXPECT_GT(inked, 20);
    for (int y = 66; y < 100; ++y)
        for (int x = 8 + textWidth + 2; x < W / 2; ++x) EXPECT_EQ(px(x, y), 0u) << x << "," << y;

    // The texture, the default font and the sprite renderer are all alive as the engine shuts
    // down (TearDown); the handle is let go after the facility.
    engine->DeleteFacilities();
    facility = nullptr;
    texture.reset();
}


// Cockpit-display sprites, mostly clear round their ink, over a picture that differs from pixel to
// pixel: drawn with each quad kept to the pixels its ink can reach and drawn whole, the pictures
// are the same to the pixel, as they are with each run of quads that spans at most a texel a
// pixel drawn without the choice of mip level. Plain, clipped, moved by part of a pixel, turned,
// stretched larger and smaller (small enough to read other mip levels, and left whole), with a
// tinted colour, added, an image with no ink at all, and a wrapping one whose ink meets its edge.
TEST_F(SceneOnGL, BlendedSpritesKeptToTheirInkChangeNoPixel)
{
    constexpr int W = 200, H = 160;
    Start(W, H);
    auto* sprites = facility->spriteRenderer;
    facility->textureManager->fullMipChain = true;  // mip levels, as the game's images have

    auto make = [&](int w, int h, bool wrap, auto fn) {
        ImageRecord image = testing::MakeImage(w, h, fn);
        image.allowCompression = 0;
        image.fullAlpha = 1;
        image.wrapU = image.wrapV = wrap ? 1 : 0;
        auto handle = std::make_unique<TextureHandle>(new Texture(facility->textureManager->CreateTexture(image)));
        EXPECT_NE(handle->Record()->texture, nullptr);
        return handle;
    };
    // The background: every pixel its own opaque colour.
    auto ground = make(W, H, false, [](int x, int y) { return 0xFF000000u | uint32_t(x * 37 + y * 11) << 16 |
                                                               uint32_t(x * 5 + y * 29) << 8 | uint32_t(x * y * 3); });
    // A horizon-like bar: faint ends and a bright middle in rows 14 to 18 of 64 x 32, clear round it.
    auto bar = make(64, 32, false, [](int x, int y) {
        if (y < 14 || y > 18 || x < 10 || x > 53) return 0x00FFFFFFu;
        const uint32_t a = uint32_t(40 + 4 * x + 9 * (y - 14));
        return a << 24 | 0x30E040u;
    });
    // A small mark with soft alpha and colour in each texel, in the middle of 32 x 32.
    auto mark = make(32, 32, false, [](int x, int y) {
        const int dx = x - 15, dy = y - 17;
        if (dx * dx + dy * dy > 20) return 0x00000000u;
        return uint32_t(255 - 10 * (dx * dx + dy * dy)) << 24 | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 0x40u;
    });
    auto clear = make(16, 16, false, [](int, int) { return 0x00FFFFFFu; });
    // Ink along the left edge of a wrapping image: a quad's right edge reads it too.
    auto edge = make(32, 16, true, [](int x, int y) { return x < 3 ? uint32_t(200 - 50 * x) << 24 | 0xE04020u : uint32_t(y) << 16; });

    const uint8_t tint[4] = {128, 255, 200, 100};
    const float turned30[4] = {0.8660254f, -0.5f, 0.5f, 0.8660254f};
    const float turned90[4] = {0.0f, -1.0f, 1.0f, 0.0f};
    const float turned200[4] = {-0.9396926f, 0.3420201f, -0.3420201f, -0.9396926f};
    const Rect barSource{4, 10, 60, 24};
    auto picture = [&](bool skip) {
        SetSkipHiddenWork(skip);
        facility->BeginScene();
        facility->Clear(ClearColor | ClearDepth);
        const float origin[2] = {0, 0};
        sprites->DrawTexture(ground.get(), nullptr, origin, nullptr, BlendOpaque);
        const struct {
            TextureHandle* texture;
            float x, y;
            const float* matrix;       // turned about (x, y)
            float scale;               // stretched from (x, y), when not 1
            const Rect* source;
            const uint8_t* colour;
            int blend;
        } draws[] = {
            {bar.get(), 4, 4, nullptr, 1, nullptr, nullptr, BlendAlpha},
            {bar.get(), 70.5f, 3.25f, nullptr, 1, nullptr, tint, BlendAlpha},
            {bar.get(), 136, 6, nullptr, 1, &barSource, nullptr, BlendAlpha},
            {bar.get(), 40, 60, turned30, 1, nullptr, nullptr, BlendAlpha},
            {bar.get(), 100, 60, turned90, 1, nullptr, nullptr, BlendAdditive},
            {bar.get(), 160.5f, 60.5f, turned200, 1, nullptr, tint, BlendAlpha},
            {mark.get(), 4, 100, nullptr, 2.5f, nullptr, nullptr, BlendAlpha},
            {mark.get(), 90, 100, nullptr, 0.4f, nullptr, nullptr, BlendAlpha},
            {mark.get(), 60, 140, nullptr, 0.2f, nullptr, nullptr, BlendAlpha},
            {mark.get(), 110, 96, nullptr, 1, nullptr, tint, BlendAdditive},
            {clear.get(), 140, 100, nullptr, 1, nullptr, nullptr, BlendAlpha},
            {edge.get(), 150, 130, nullptr, 1, nullptr, nullptr, BlendAlpha},
        };
        for (const auto& d : draws) {
            const float at[2] = {d.x, d.y};
            if (d.matrix != nullptr) {
                sprites->DrawTextureTransformed(d.texture, d.source, at, d.matrix, d.colour, d.blend);
            } else if (d.scale != 1.0f) {
                const DeviceTexture* r = d.texture->Record();
                const FloatRect to{d.x, d.y, d.x + d.scale * float(r->width), d.y + d.scale * float(r->height)};
                sprites->DrawTextureStretched(d.texture, d.source, &to, d.colour, d.blend);
            } else {
                sprites->DrawTexture(d.texture, d.source, at, d.colour, d.blend);
            }
        }
        facility->EndScene();
        SetSkipHiddenWork(true);
        return Capture();
    };
    const auto whole = picture(false);
    const auto kept = picture(true);
    ASSERT_EQ(whole.size(), size_t(W) * H);
    ASSERT_EQ(kept.size(), whole.size());
    testing::SavePpm("render", "facility_sprites_kept_to_ink", kept, W, H);
    int differ = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (kept[size_t(y) * W + size_t(x)] != whole[size_t(y) * W + size_t(x)] && differ++ == 0) firstX = x, firstY = y;
    EXPECT_EQ(differ, 0) << "the first at " << firstX << ", " << firstY;

    // The cut is there to be seen: the plain bar's quad keeps a few rows round its ink, a
    // stretch that shrinks the mark has no bound, and the clear image reaches nothing.
    struct Quad {
        D3D8SpriteRenderer::Vertex v[4];
    };
    const auto quad = [](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        return Quad{{{x0, y0, 0, 1, 0, u0, v0}, {x0, y1, 0, 1, 0, u0, v1}, {x1, y1, 0, 1, 0, u1, v1}, {x1, y0, 0, 1, 0, u1, v0}}};
    };
    Rect r;
    const Quad plain = quad(4, 4, 68, 36, 0.5f / 64, 0.5f / 32, 64.5f / 64, 32.5f / 32);
    ASSERT_TRUE(InkedPixels(plain.v, *bar->Record(), -1.5f, r));
    EXPECT_GE(r.left, 4 + 10 - 4);
    EXPECT_LE(r.right, 4 + 54 + 4);
    EXPECT_GE(r.top, 4 + 14 - 4);
    EXPECT_LE(r.bottom, 4 + 19 + 4);
    const Quad shrunk = quad(0, 0, 12.8f, 12.8f, 0.5f / 32, 0.5f / 32, 32.5f / 32, 32.5f / 32);
    EXPECT_FALSE(InkedPixels(shrunk.v, *mark->Record(), -1.5f, r));
    ASSERT_TRUE(InkedPixels(plain.v, *clear->Record(), -1.5f, r));
    EXPECT_TRUE(r.right <= r.left || r.bottom <= r.top);
}

}  // namespace
}  // namespace zk
