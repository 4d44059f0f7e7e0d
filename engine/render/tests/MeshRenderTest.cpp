// Device meshes on the facility's devices: the calls they make on the recording device, and a
// lit mesh with an opaque and a blended subset on the OpenGL device, whose picture is written
// under $ZK_TEST_BINARY_DIR/render/ for a reviewer.
#include "engine/render/Camera.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/D3D8Mesh.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/D3D8SkinMesh.h"
#include "engine/render/TransformStack.h"
#include "engine/render/tests/FacilityTestSupport.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/render/tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace zk {
namespace {

namespace gfx = port::gfx;
using testing::Near;
using testing::Mix;
using meshtest::OpaqueAndBlended;
using meshtest::QuadMeshBuilder;

TEST(MeshOnRecordingDevice, AStaticMeshDrawsOncePerBatchWithTheWorldMatrix)
{
    testing::RecordingRig rig;
    rig.Start(64, 64);
    D3D8RenderFacility& facility = *rig.facility;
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
    D3D8RenderFacility& facility = *rig.facility;
    QuadMeshBuilder b;
    meshtest::SkinnedQuad(b);
    auto* mesh = dynamic_cast<D3D8SkinMesh*>(facility.CreateMesh(&b.data));
    ASSERT_NE(mesh, nullptr);

    AnimationSet set = meshtest::LiftHull();
    mesh->AddAnimation(&set);
    mesh->Play(&set, -1, false);
    mesh->Update(0.1f);

    auto firstY = [&] { return meshtest::FirstDeviceY(rig.Device(), *mesh); };
    EXPECT_EQ(firstY(), 9.0f);
    ASSERT_TRUE(facility.SetMode(DisplayMode{32, 32, 32, -1}));
    ASSERT_FALSE(rig.facility->IsDeviceLost());
    EXPECT_EQ(firstY(), 9.0f);

    rig.log->Clear();
    mesh->Render();
    EXPECT_EQ(rig.Calls("DrawIndexed"), 1u);
}

// ---------------------------------------------------------------- OpenGL

TEST(MeshOnGL, ALitMeshDrawsItsOpaqueSubsetBeforeItsBlendedOne)
{
    constexpr int Size = 96;
    std::unique_ptr<D3D8RenderFacility> started;
    ASSERT_TRUE(testing::StartOnGL(started, Size, Size));
    D3D8RenderFacility& facility = *started;

    QuadMeshBuilder b;
    OpaqueAndBlended(b);
    Mesh* mesh = facility.CreateMesh(&b.data);

    DirectionalLight* light = facility.lightManager->CreateDirectionalLight();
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
    facility.transformStack->LoadIdentity();
    mesh->Render();
    facility.PopCamera();
    facility.EndScene();

    RenderFacility::PixelArray pixels;
    facility.CaptureFrontBuffer(&pixels);
    ASSERT_EQ(pixels.size(), size_t(Size) * Size);
    testing::SavePpm("render", "mesh_opaque_blended", pixels, Size, Size);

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
