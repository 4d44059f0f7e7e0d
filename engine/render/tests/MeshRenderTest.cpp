// Device meshes on the facility's devices: the calls they make on the recording device, and a
// lit mesh with an opaque and a blended subset on the OpenGL device, whose picture is written
// under $ZK_TEST_BINARY_DIR/render/ for a reviewer.
#include "engine/render/Camera.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/D3D8Mesh.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/D3D8SkinMesh.h"
#include "engine/render/MeshRegistry.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/TransformStack.h"
#include "engine/render/tests/FacilityTestSupport.h"
#include "engine/render/tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace zk {
namespace {

namespace gfx = port::gfx;
using meshtest::QuadMeshBuilder;

// The facility the meshes see: buffers, camera and cull mode from the device facility, shaders
// and materials from a shader manager over it, device meshes from a registry drawing on it.
class MeshFacility final : public RenderFacility {
public:
    explicit MeshFacility(D3D8RenderFacility& real) : real_(real), target_(&real), shaders_(target_), renderer_(&real),
                                                       registry(this, &renderer_) {}

    void SelectDevice(int a) override { real_.SelectDevice(a); }
    void SelectMode(int i) override { real_.SelectMode(i); }
    bool SetMode(const DisplayMode& mode) override
    {
        // The skinned meshes' buffers lose their contents in the reset.
        registry.OnDeviceLost();
        shaders_.ForgetCurrent();
        const bool ok = real_.SetMode(mode);
        registry.OnDeviceReset();
        return ok;
    }
    void Init() override { real_.Init(); }
    void Clear(int flags) override { real_.Clear(flags); }
    void BeginScene() override { real_.BeginScene(); }
    void EndScene() override { real_.EndScene(); }
    VertexBuffer* CreateVertexBuffer(int f, int s, int c) override { return real_.CreateVertexBuffer(f, s, c); }
    DynamicVertexBuffer* CreateDynamicVertexBuffer(int f, int s, int c) override
    {
        return real_.CreateDynamicVertexBuffer(f, s, c);
    }
    void ReleaseDynamicVertexBuffer(DynamicVertexBuffer* b) override { real_.ReleaseDynamicVertexBuffer(b); }
    void ReleaseVertexBuffer(VertexBuffer* b) override { real_.ReleaseVertexBuffer(b); }
    IndexBuffer* CreateIndexBuffer(int i, int v) override { return real_.CreateIndexBuffer(i, v); }
    DynamicIndexBuffer* CreateDynamicIndexBuffer(int i, int v) override { return real_.CreateDynamicIndexBuffer(i, v); }
    void ReleaseDynamicIndexBuffer(DynamicIndexBuffer* b) override { real_.ReleaseDynamicIndexBuffer(b); }
    void ReleaseIndexBuffer(IndexBuffer* b) override { real_.ReleaseIndexBuffer(b); }
    Shader* AddShader(const ShaderDesc& desc) override { return shaders_.AddShader(desc); }
    void RemoveShader(Shader* shader) override { shaders_.RemoveShader(shader); }
    Material* AddMaterial(const MeshMaterial& material) override { return shaders_.AddMaterial(material); }
    void RemoveMaterial(Material* material) override { shaders_.RemoveMaterial(material); }
    Mesh* CreateMesh(MeshData* data) override { return registry.CreateMesh(data); }
    void ReleaseMesh(Mesh*) override {}
    D3D8Mesh* CreateStaticMesh(MeshData* data) override { return registry.CreateStaticMesh(data); }
    PixelArray* CaptureFrontBuffer(PixelArray* out) override { return real_.CaptureFrontBuffer(out); }
    void SetViewport(const Rect* r) override { real_.SetViewport(r); }
    void SetMaterial(Material* material) override { shaders_.SetMaterial(material); }
    void SetShader(Shader* shader) override { shaders_.SetShader(shader); }
    void SetShaderVars(ShaderVars* vars) override { shaders_.SetShaderVars(vars); }
    void SetOverrideShader(Shader* shader) override { shaders_.SetOverrideShader(shader); }
    void SetTexture(int stage, TextureHandle* texture) override { real_.SetTexture(stage, texture); }
    void PushCamera(Camera* camera) override { real_.PushCamera(camera); }
    Camera* PopCamera() override { return real_.PopCamera(); }
    void SetCullMode(int mode) override { real_.SetCullMode(mode); }
    const SharedString* FormatStatistics() override { return real_.FormatStatistics(); }

private:
    D3D8RenderFacility& real_;
    FacilityShaderTarget target_;
    ShaderManager shaders_;
    FacilityMeshRenderer renderer_;

public:
    MeshRegistry registry;  // last: its meshes go while the rest still exists
};

// Stage 0 shows the lit vertex colour and its alpha.
void ShowDiffuse(ShaderDesc& desc)
{
    desc.stages[0].colorOp = 1;
    desc.stages[0].colorArg1 = 1;
    desc.stages[0].alphaOp = 1;
    desc.stages[0].alphaArg1 = 1;
}

// A blended quad (first in the file, nearer the camera, facing away from the light, blue by its
// emissive colour, half transparent) over an opaque quad lit from the front.
void OpaqueAndBlended(QuadMeshBuilder& b)
{
    const int litRed = b.Material(0);
    b.data.materials[0].diffuse.a = 255;
    const int glassBlue = b.Material(0);
    b.data.materials[1].diffuse.a = 128;
    b.data.materials[1].emissive.b = 255;
    const int opaque = b.Shader(false);
    const int blended = b.Shader(true);
    ShowDiffuse(b.data.shaders[0]);
    ShowDiffuse(b.data.shaders[1]);

    b.Subset(glassBlue, blended, -1);
    b.Subset(litRed, opaque, -1);
    // Place the quads: the glass covers x -0.2..0.8 at z 0.5 facing -z; the opaque one -0.8..0.2
    // at z 0 facing +z, toward the light and the camera.
    for (int k = 0; k < 4; ++k) {
        MeshVertex& glass = b.data.vertices[static_cast<size_t>(k)];
        glass.position = Vector3(glass.position.x - 0.2f, glass.position.y - 0.5f, 0.5f);
        glass.normal = Vector3(0, 0, -1);
        MeshVertex& wall = b.data.vertices[static_cast<size_t>(4 + k)];
        wall.position = Vector3(wall.position.x - 1.8f, wall.position.y - 0.5f, 0.0f);
        wall.normal = Vector3(0, 0, 1);
    }
}

TEST(MeshOnRecordingDevice, AStaticMeshDrawsOncePerBatchWithTheWorldMatrix)
{
    testing::RecordingRig rig;
    rig.Start(64, 64);
    MeshFacility facility(*rig.facility);
    QuadMeshBuilder b;
    OpaqueAndBlended(b);
    Mesh* mesh = facility.CreateMesh(&b.data);

    Matrix world;
    world.SetTranslation(1, 2, 3);
    rig.facility->transformStack->Load(world);
    rig.log->Clear();
    rig.facility->liveStatistics.primitives = 0;
    mesh->Render();

    EXPECT_EQ(rig.Calls("DrawIndexed"), 2u);
    EXPECT_EQ(rig.Calls("SetTransform"), 1u);
    EXPECT_EQ(rig.Device().GetTransform(gfx::TransformKind::World).m[3][1], 2.0f);
    EXPECT_EQ(rig.facility->liveStatistics.primitives, 4u);
    // The mesh bound its own buffers; the facility's caches no longer claim any binding.
    EXPECT_EQ(rig.facility->currentIndexBuffer, nullptr);
    EXPECT_EQ(rig.facility->streamCache[0], nullptr);
    const auto draws = rig.log->Calls("DrawIndexed");
    ASSERT_EQ(draws.size(), 2u);
}

TEST(MeshOnRecordingDevice, ASkinnedMeshRefillsItsBuffersAfterAReset)
{
    testing::RecordingRig rig;
    rig.Start(64, 64);
    MeshFacility facility(*rig.facility);
    QuadMeshBuilder b;
    b.Subset(b.Material(1), b.Shader(false), -1);
    auto root = std::make_shared<BoneNode>();
    root->name = "hull";
    root->vertexIndices = {0, 1, 2, 3};
    b.data.frames[0].bones.push_back(root);
    auto* mesh = dynamic_cast<D3D8SkinMesh*>(facility.CreateMesh(&b.data));
    ASSERT_NE(mesh, nullptr);

    AnimationSet set;
    set.trackNames = {"hull"};
    Matrix lift;
    lift.SetTranslation(0, 9, 0);
    set.keyFrames.push_back(KeyFrame{1.0f, {lift}});
    mesh->AddAnimation(&set);
    mesh->Play(&set, -1, false);
    mesh->Update(0.1f);

    auto firstY = [&]() -> float {
        const auto* bytes = rig.Device().Contents(*mesh->vertexBuffer->deviceVertices);
        if (bytes == nullptr || bytes->size() < sizeof(MeshVertex)) return -1.0f;
        MeshVertex v;
        std::memcpy(&v, bytes->data(), sizeof v);
        return v.position.y;
    };
    EXPECT_EQ(firstY(), 9.0f);
    ASSERT_TRUE(facility.SetMode(DisplayMode{32, 32, 32, -1}));
    ASSERT_FALSE(rig.facility->IsDeviceLost());
    EXPECT_EQ(firstY(), 9.0f);

    rig.log->Clear();
    mesh->Render();
    EXPECT_EQ(rig.Calls("DrawIndexed"), 1u);
}

// ---------------------------------------------------------------- OpenGL

::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance)
{
    for (int shift : {16, 8, 0}) {
        const int g = int((got >> shift) & 0xFF);
        const int w = int((want >> shift) & 0xFF);
        if (std::abs(g - w) > tolerance) {
            char text[96];
            std::snprintf(text, sizeof text, "got 0x%06X, want 0x%06X (tolerance %d)", got & 0xFFFFFFu,
                          want & 0xFFFFFFu, tolerance);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

void SavePpm(const std::string& name, const RenderFacility::PixelArray& pixels, int width, int height)
{
    const char* root = std::getenv("ZK_TEST_BINARY_DIR");
    const std::filesystem::path dir = std::filesystem::path(root ? root : ".") / "render";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    FILE* f = std::fopen((dir / (name + ".ppm")).c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (uint32_t p : pixels) {
        const uint8_t rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const float v = float((a >> shift) & 0xFF) * (1 - t) + float((b >> shift) & 0xFF) * t;
        out |= uint32_t(std::lround(v)) << shift;
    }
    return out;
}

TEST(MeshOnGL, ALitMeshDrawsItsOpaqueSubsetBeforeItsBlendedOne)
{
    constexpr int Size = 96;
    std::string why;
    auto driver = gfx::CreateGLDriver(&why);
    ASSERT_NE(driver, nullptr) << why;
    D3D8RenderFacility real(std::move(driver), nullptr);
    real.SelectDevice(-1);
    ASSERT_TRUE(real.SetMode(DisplayMode{Size, Size, 32, -1}));
    real.Init();
    ASSERT_TRUE(real.IsInitialised());
    MeshFacility facility(real);

    QuadMeshBuilder b;
    OpaqueAndBlended(b);
    Mesh* mesh = facility.CreateMesh(&b.data);

    DirectionalLight* light = real.lightManager->CreateDirectionalLight();
    light->diffuse = {0.9f, 0.3f, 0.2f, 1.0f};
    light->orientation.changed = 1;  // the identity: the light travels along -z
    light->Enable();

    Camera camera;
    camera.position = Vector3(0, 0, 2.5f);
    camera.SetViewport(Rect{0, 0, Size, Size});
    Color background;
    background.Set(24, 24, 40, 1.0f);
    camera.SetBackgroundColour(background);
    camera.Update(0.0f);

    facility.BeginScene();
    facility.PushCamera(&camera);
    facility.Clear(ClearColor | ClearDepth);
    facility.SetCullMode(0);
    real.transformStack->LoadIdentity();
    mesh->Render();
    facility.PopCamera();
    facility.EndScene();

    RenderFacility::PixelArray pixels;
    facility.CaptureFrontBuffer(&pixels);
    ASSERT_EQ(pixels.size(), size_t(Size) * Size);
    SavePpm("mesh_opaque_blended", pixels, Size, Size);

    // The camera mirrors x: world x grows to the left of the picture. Sample one pixel of each
    // region along the middle row.
    auto at = [&](float worldX) {
        const float tanHalf = std::tan(camera.fieldOfView * 0.5f);
        const float distance = 2.5f;  // to the opaque quad; the glass is nearer but close enough
        const int px = int(std::lround((1.0f - worldX / (distance * tanHalf)) * 0.5f * Size));
        return pixels[size_t(Size / 2) * Size + size_t(px)];
    };
    const uint32_t bg = pixels[0] & 0xFFFFFFu;
    const uint32_t opaqueOnly = at(-0.6f) & 0xFFFFFFu;
    const uint32_t glassOnly = at(0.65f) & 0xFFFFFFu;
    const uint32_t overlap = at(0.0f) & 0xFFFFFFu;

    EXPECT_TRUE(Near(bg, 0x181828, 1));
    EXPECT_TRUE(Near(opaqueOnly, 0xE64D33, 3)) << "the light's colour on the material's white";
    // Half of the blue glass over the background.
    EXPECT_TRUE(Near(glassOnly, Mix(bg, 0x0000FF, 128.0f / 255.0f), 3));
    // Had the glass drawn first, its depth would hide the opaque quad and the overlap would
    // look like the glass over the background.
    EXPECT_TRUE(Near(overlap, Mix(opaqueOnly, 0x0000FF, 128.0f / 255.0f), 3));
}

}  // namespace
}  // namespace zk
