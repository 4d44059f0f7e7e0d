/*
 * Checks which device calls the geometry renderer makes, and which it leaves out, by reading the
 * recording device's log. Indexed draws go through cached state: buffers, vertex format, world
 * matrix and lights are sent when they have changed and skipped otherwise. Lines and triangles
 * drawn from memory take another path, which drops the stream binding and leaves changed lights
 * pending. Log counts add up until the log is cleared, so each expected number covers the calls
 * since the last Clear.
 */
#include "engine/render/D3D8GeomRenderer.h"

#include "engine/core/Matrix.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace zk {
namespace {

using testing::LogCapture;
using testing::ShaderRig;

// A static vertex buffer (position only) and an index buffer of two quads.
class Geom : public ::testing::Test {
protected:
    // Builds both buffers, fills them and clears the log last, so that creation and upload calls
    // do not enter the counts of a test.
    void SetUp() override
    {
        vb = rig.facility->CreateVertexBuffer(VertexPosition, 12, 8);
        ib = rig.facility->CreateIndexBuffer(12, 8);
        const Range all{0, 8};
        vb->Upload(&all);
        // The remainder keeps each index within the eight vertices: entries 8 to 11 wrap round to
        // 0 to 3.
        for (int i = 0; i < 12; ++i)
            ib->indices[size_t(i)] = i % 8;
        const Range indices{0, 12};
        ib->Upload(&indices);
        geom = rig.facility->geomRenderer;
        rig.log->Clear();
    }

    // Sums the four kinds of state call, so a result of zero proves that none of them was made.
    size_t Bindings() const
    {
        return rig.log->Count("SetStreamSource") + rig.log->Count("SetVertexFormat") + rig.log->Count("SetIndices") +
               rig.log->Count("SetTransform");
    }

    ShaderRig rig;
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    D3D8GeomRenderer* geom = nullptr;
};

TEST_F(Geom, RepeatedDrawFromTheSameBuffersMakesNoBindingCall)
{
    // A range holds first index, index count, lowest vertex and vertex count. The device line has
    // another order: lowest vertex, vertex count, first index, triangles. Six indices make two
    // triangles, hence "0 4 0 2".
    const DrawRange r{0, 6, 0, 4};
    geom->DrawIndexedRange(vb, ib, &r);
    EXPECT_EQ(rig.log->Count("SetStreamSource"), 1u);
    EXPECT_EQ(rig.log->Count("SetVertexFormat"), 1u);
    EXPECT_EQ(rig.log->Count("SetIndices"), 1u);
    EXPECT_EQ(rig.log->Count("SetTransform"), 1u);  // the world matrix, dirty at start
    EXPECT_FALSE(rig.facility->transformStack->dirty);

    rig.log->Clear();
    geom->DrawIndexedRange(vb, ib, &r);
    EXPECT_EQ(Bindings(), 0u);
    // Comparing the whole log, not just a count, shows that the draw is the only call of any kind.
    EXPECT_EQ(rig.log->Lines(), std::vector<std::string>{"DrawIndexed TriangleList 0 4 0 2"});

    // A changed world matrix is sent once.
    rig.facility->transformStack->Multiply(Matrix());
    geom->DrawIndexedRange(vb, ib, &r);
    geom->DrawIndexedRange(vb, ib, &r);
    EXPECT_EQ(rig.log->Count("SetTransform"), 1u);
}

TEST_F(Geom, IndexCountOfSevenDrawsAndCountsTwoTriangles)
{
    rig.facility->liveStatistics.primitives = 0;
    rig.facility->liveStatistics.vertices = 0;
    // Seven indices hold two whole triangles, 7 / 3 = 2, and the odd index is dropped. The vertex
    // statistic grows by the range's vertex count, 5, not by its index count.
    const DrawRange r{3, 7, 1, 5};
    geom->DrawIndexedRange(vb, ib, &r);
    EXPECT_TRUE(rig.log->Contains("DrawIndexed TriangleList 1 5 3 2"));
    EXPECT_EQ(rig.facility->liveStatistics.primitives, 2u);
    EXPECT_EQ(rig.facility->liveStatistics.vertices, 5u);
}

TEST_F(Geom, DrawIndexedDrawsEachRangeInOrderAndNothingForAnEmptyList)
{
    // An empty list still binds the buffers; only the draws are left out.
    geom->DrawIndexed(vb, ib, {});
    EXPECT_EQ(rig.log->Count("SetStreamSource"), 1u);
    EXPECT_EQ(rig.log->Count("SetIndices"), 1u);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 0u);

    rig.log->Clear();
    // The first indices run backwards, 6 then 0, so a renderer that sorted its ranges would fail
    // here.
    const DrawRange ranges[] = {{6, 6, 4, 4}, {0, 3, 0, 3}};
    geom->DrawIndexed(vb, ib, ranges);
    EXPECT_EQ(rig.log->Calls("DrawIndexed"),
              (std::vector<std::string>{"DrawIndexed TriangleList 4 4 6 2", "DrawIndexed TriangleList 0 3 0 1"}));
}

TEST_F(Geom, BaseIndexAndBaseVertexOfDynamicBuffersReachTheDevice)
{
    DynamicVertexBuffer* dvb = rig.facility->CreateDynamicVertexBuffer(VertexPosition, 12, 16);
    DynamicIndexBuffer* dib = rig.facility->CreateDynamicIndexBuffer(24, 16);
    // The two bases reach the device by different routes. The base vertex goes along with
    // SetIndices, while the base index is added to the range's first index: 12 + 3 = 15 in the
    // draw below.
    dvb->SetBaseVertex(4);
    dib->SetBaseIndex(12);
    rig.log->Clear();
    const DrawRange r{3, 6, 0, 4};
    geom->DrawIndexedRange(dvb->GetResource(), dib->GetResource(), &r);
    EXPECT_EQ(rig.log->Calls("SetIndices").size(), 1u);
    EXPECT_NE(rig.log->Calls("SetIndices")[0].find(" 4"), std::string::npos);
    EXPECT_TRUE(rig.log->Contains("DrawIndexed TriangleList 0 4 15 2"));

    // Another base vertex rebinds the indices.
    dvb->SetBaseVertex(8);
    rig.log->Clear();
    geom->DrawIndexedRange(dvb->GetResource(), dib->GetResource(), &r);
    EXPECT_EQ(rig.log->Count("SetIndices"), 1u);
    // The vertex buffer itself is the same, so a new base vertex costs a SetIndices call but no
    // new stream.
    EXPECT_EQ(rig.log->Count("SetStreamSource"), 0u);
}

TEST_F(Geom, BindVertexBufferPreparesWithoutIndicesOrDraw)
{
    geom->BindVertexBuffer(vb, 7, 9);
    EXPECT_EQ(rig.log->Count("SetStreamSource"), 1u);
    EXPECT_EQ(rig.log->Count("SetVertexFormat"), 1u);
    EXPECT_EQ(rig.log->Count("SetIndices"), 0u);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 0u);
}

TEST_F(Geom, AFailedDrawIsLoggedAsAnError)
{
    // Has to exist before the failing draw, as it records only the lines formatted during its
    // lifetime.
    LogCapture log;
    rig.Device().FailNext("DrawIndexed");
    const DrawRange r{0, 6, 0, 4};
    geom->DrawIndexedRange(vb, ib, &r);
    ASSERT_FALSE(log.lines.empty());
    // StartIndex here is not the range's first index: it is also 0 for the range below that starts
    // at 9. The range itself is printed after Data.
    EXPECT_TRUE(log.Has("D3D8GEOMRENDERER: DIP Failed for StartIndex = 0. Data = 0, 6, 0, 4"));
    for (const auto& [level, line] : log.lines)
        if (line.rfind("D3D8GEOMRENDERER", 0) == 0)
            EXPECT_EQ(level, 1);

    // A range outside the buffers is refused by the device and logged the same way.
    const DrawRange outside{9, 6, 0, 4};
    // Indices 9 to 14 are asked for, but the buffer holds 12, so this draw fails without FailNext.
    geom->DrawIndexedRange(vb, ib, &outside);
    EXPECT_TRUE(log.Has("D3D8GEOMRENDERER: DIP Failed for StartIndex = 0. Data = 9, 6, 0, 4"));
}

TEST_F(Geom, ChangedLightsAreSentBeforeIndexedDrawsOnly)
{
    DirectionalLight* light = rig.facility->lightManager->CreateDirectionalLight();
    light->Enable();
    light->changed = true;
    Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    geom->DrawTriangle(&a, &b, &c, nullptr);
    rig.log->Clear();
    geom->DrawLine(&a, &b, nullptr);
    EXPECT_EQ(rig.log->Count("SetLight"), 0u);

    const DrawRange r{0, 6, 0, 4};
    geom->DrawIndexedRange(vb, ib, &r);
    // One SetLight here also covers the triangle drawn before the log was cleared: had either draw
    // from memory sent the light, it would no longer count as changed.
    EXPECT_EQ(rig.log->Count("SetLight"), 1u);
    rig.log->Clear();
    geom->DrawIndexedRange(vb, ib, &r);
    EXPECT_EQ(rig.log->Count("SetLight"), 0u);
}

TEST_F(Geom, DrawsFromMemoryLeaveNoBindingsSoTheNextIndexedDrawBindsAgain)
{
    const DrawRange r{0, 6, 0, 4};
    geom->DrawIndexedRange(vb, ib, &r);
    const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const uint32_t red = 0xFFFF0000u;
    rig.log->Clear();
    geom->DrawTriangle(&a, &b, &c, &red);
    // No SetTransform appears because the first indexed draw already sent the world matrix. Unlike
    // the stream, it survives a draw from memory, so the last indexed draw does not send it again
    // either.
    EXPECT_EQ(rig.log->Lines(),
              (std::vector<std::string>{"SetVertexFormat " + std::to_string(D3D8GeomRenderer::DebugVertexFormat()),
                                        "DrawFromMemory TriangleList 1 16"}));
    EXPECT_EQ(rig.Device().Stream(), nullptr);

    rig.log->Clear();
    geom->DrawIndexedRange(vb, ib, &r);
    EXPECT_EQ(rig.log->Count("SetStreamSource"), 1u);
    EXPECT_EQ(rig.log->Count("SetVertexFormat"), 1u);
    EXPECT_EQ(rig.log->Count("SetIndices"), 1u);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 1u);
    EXPECT_EQ(rig.log->Count("SetTransform"), 0u);
}

TEST_F(Geom, LinesAreCulledAgainstTheCurrentCameraAndDrawnWithoutOne)
{
    const Vector3 a(-1, 0, 15), b(1, 0, 20);  // behind a camera at z = 10 looking down -z
    const Vector3 c(-1, 0, 0), d(1, 0, 0);    // across its view

    // No camera: nothing to test against, the line is drawn.
    ASSERT_EQ(rig.facility->CurrentCamera(), nullptr);
    geom->DrawLine(&a, &b, nullptr);
    EXPECT_TRUE(rig.log->Contains("DrawFromMemory LineList 1 16"));

    Camera camera;
    camera.position = Vector3(0, 0, 10);
    // With a 90 degree view the half-width equals the distance. The line c-d lies 10 ahead,
    // between the near plane at 1 and the far plane at 100, and its x from -1 to 1 fits easily.
    MatrixPerspectiveFovLH(camera.projection, std::numbers::pi_v<float> / 2.0f, 1.0f, 1.0f, 100.0f);
    camera.flags = 0;
    camera.Update(0.0f);
    rig.facility->PushCamera(&camera);
    rig.log->Clear();
    geom->DrawLine(&a, &b, nullptr);
    EXPECT_EQ(rig.log->Count("DrawFromMemory"), 0u);
    geom->DrawLine(&c, &d, nullptr);
    EXPECT_EQ(rig.log->Count("DrawFromMemory"), 1u);

    // The test sphere is placed by the transform stack: moved in front, the first line shows.
    Matrix forward;
    forward.SetTranslation(0, 0, -15);
    // Moves the line's ends from z = 15 and 20 to 0 and 5, both in front of the camera at 10.
    rig.facility->transformStack->Load(forward);
    geom->DrawLine(&a, &b, nullptr);
    EXPECT_EQ(rig.log->Count("DrawFromMemory"), 2u);

    // A clip plane of the camera culls as the frustum does.
    rig.facility->transformStack->LoadIdentity();
    const Plane keepPositiveX = Plane::FromPointNormal(Vector3(5, 0, 0), Vector3(1, 0, 0));
    // Takes effect on the camera already pushed, without another Update. The line c-d reaches only
    // x = 1, wholly on the negative side of the plane at x = 5, so the count stays at 2.
    camera.AddClipPlane(&keepPositiveX);
    geom->DrawLine(&c, &d, nullptr);
    EXPECT_EQ(rig.log->Count("DrawFromMemory"), 2u);
    // The facility works with this local camera through its pointer, so it is popped before the
    // camera goes out of scope.
    rig.facility->PopCamera();
}

}  // namespace
}  // namespace zk
