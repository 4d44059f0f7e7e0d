/*
 * Checks how the batch turns queued quads into vertices and draw calls. Submit queues a quad;
 * Render writes four world-space corners for each one, joins neighbours with equal texture, shader
 * and vars into one indexed draw, and empties the queue. The tests read the corners back from the
 * device's vertex buffer and look at two logs: rig.log holds the device calls and facility.calls
 * the state calls made on the facility. Both are cleared just before Render, so that setup calls
 * do not count.
 */
#include "engine/render/QuadBatch.h"

#include "engine/render/Camera.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace zk {
namespace {

using testing::ForwardingFacility;
using testing::ShaderRig;

// No texture stands behind the pointer; it serves only as an identity. Equal n give equal
// pointers, and n = 1 and n = 2 give the addresses 16 and 32.
TextureHandle* FakeTexture(uintptr_t n) { return reinterpret_cast<TextureHandle*>(n * 16); }

// Must match the batch's vertex layout byte for byte, since VertexAt copies raw bytes into it: 12
// for the position, 8 for the two colours and 8 for u and v make the stride of 28 checked below.
struct Vertex {
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};

class Quads : public ::testing::Test {
protected:
    // The batch leaves its quads to the caller, so the fixture deletes each one it made, including
    // those a test has taken out with RemoveQuad.
    ~Quads() override
    {
        for (Quad* q : owned)
            delete q;
    }
    Quad* Make(TextureHandle* texture = nullptr, Shader* shader = nullptr, ShaderVars* vars = nullptr)
    {
        Quad* q = batch.CreateQuad();
        owned.push_back(q);
        q->texture = texture;
        q->shader = shader;
        q->vars = vars;
        q->size = 2.0f;
        return q;
    }
    // Reads corner i of the last Render, counted from the start of the buffer: the first quad
    // drawn has corners 0 to 3. Call it only after a Render that drew something.
    Vertex VertexAt(int i)
    {
        const auto* bytes = rig.Device().Contents(*batch.vertices->deviceVertices);
        Vertex v{};
        std::memcpy(&v, bytes->data() + size_t(i) * sizeof(Vertex), sizeof(v));
        return v;
    }
    void Clear()
    {
        rig.log->Clear();
        facility.calls.clear();
    }

    // The order matters: the facility is built on the rig and the batch on the facility, and they
    // are destroyed in reverse.
    ShaderRig rig;
    ForwardingFacility facility{rig};
    QuadBatch batch{&facility};
    Camera camera;
    std::vector<Quad*> owned;
};

TEST_F(Quads, ConstructionFillsTheIndexPatternAndMakesTheBatchMaterial)
{
    ASSERT_NE(batch.indices, nullptr);
    // 65536 vertices hold 16384 quads, and six indices for each make 98304. Quad k uses 4k + {0,
    // 1, 2, 0, 2, 3}, so the last index is 4 * 16383 + 3 = 65535, the highest a 16-bit index can
    // hold.
    ASSERT_EQ(batch.indices->indices.size(), 98304u);
    const int32_t first[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(batch.indices->indices[size_t(i)], first[i]);
    EXPECT_EQ(batch.indices->indices[98303], 65535);
    ASSERT_NE(batch.material, nullptr);
    const port::gfx::Material& c = batch.material->colours->colours;
    EXPECT_EQ(c.ambient, (port::gfx::ColorValue{0, 0, 0, 0}));
    // 1/255 is one step of an 8-bit channel.
    EXPECT_EQ(c.diffuse, (port::gfx::ColorValue{1, 1, 1, 1 / 255.0f}));
    EXPECT_EQ(c.specular, (port::gfx::ColorValue{1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1 / 255.0f}));
    EXPECT_EQ(batch.vertices->vertexCount, 65536);
    EXPECT_EQ(batch.vertices->stride, 28);
}

TEST_F(Quads, AnEmptyQueueMakesNoCallAtAll)
{
    Clear();
    batch.Render(&camera);
    EXPECT_TRUE(rig.log->Lines().empty());
    EXPECT_TRUE(facility.calls.empty());
}

TEST_F(Quads, RunsOfEqualQuadsDrawTogether)
{
    Shader* shader = facility.AddShader(ShaderDesc());
    ShaderVars vars;
    Quad* q[4] = {Make(FakeTexture(1), shader, &vars), Make(FakeTexture(1), shader, &vars),
                  Make(FakeTexture(1), shader, &vars), Make(FakeTexture(2), shader, &vars)};
    for (Quad* x : q)
        batch.Submit(x);
    Clear();
    batch.Render(&camera);
    // The numbers are first vertex, vertex count, first index and triangle count. Three equal
    // quads take 12 vertices and 6 triangles; the fourth starts at vertex 12 and index 3 * 6 = 18.
    EXPECT_EQ(rig.log->Calls("DrawIndexed"),
              (std::vector<std::string>{"DrawIndexed TriangleList 0 12 0 6", "DrawIndexed TriangleList 12 4 18 2"}));
    // The second run differs only in its texture, so only the texture is set again.
    EXPECT_EQ(facility.calls, (std::vector<std::string>{"SetMaterial", "SetShader", "SetShaderVars", "SetTexture 0",
                                                        "SetTexture 0"}));
    EXPECT_TRUE(batch.queue.empty());
    // Whatever Render pushes on the transform stack it also pops.
    EXPECT_EQ(rig.facility->transformStack->depth, 0);

    // Submitted again next frame, the quads draw again; the lock discards.
    for (Quad* x : q)
        batch.Submit(x);
    Clear();
    batch.Render(&camera);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 2u);
    ASSERT_FALSE(rig.log->Calls("Lock").empty());
    EXPECT_NE(rig.log->Calls("Lock")[0].find("Discard"), std::string::npos) << rig.log->Calls("Lock")[0];
}

TEST_F(Quads, VerticesFaceTheCameraInWorldSpace)
{
    Quad* q = Make();
    q->position = Vector3(10, 20, 30);
    q->size = 4.0f;
    q->colour = 0x11223344u;
    const Vector3 offset(0, 0, 1);
    const uint8_t on = 1, off = 0;
    // With the flag at 0 the offset stays zero; with 1 it is taken over, and 30 + 1 gives the
    // depth of 31 expected below.
    batch.SetOffset(q, &offset, &off);
    EXPECT_EQ(q->offset.z, 0.0f);
    batch.SetOffset(q, &offset, &on);
    batch.Submit(q);

    Matrix placed;
    // The corners are already in world space. Were this matrix applied to them as well, the quad
    // would be drawn 100 too far along x.
    placed.SetTranslation(100, 0, 0);
    rig.facility->transformStack->Load(placed);
    Clear();
    batch.Render(&camera);
    // Drawn with the identity world matrix; the caller's matrix comes back afterwards.
    EXPECT_EQ(rig.Device().GetTransform(port::gfx::TransformKind::World), port::gfx::Matrix::Identity());
    EXPECT_EQ(rig.facility->transformStack->current.m[3][0], 100.0f);

    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        const Vertex v = VertexAt(i);
        // The camera looks along z: the quad lies across it, 2 from its centre in x and y.
        EXPECT_NEAR(v.z, 31.0f, 1e-4f) << i;
        EXPECT_NEAR(std::fabs(v.x - 10.0f), 2.0f, 1e-4f) << i;
        EXPECT_NEAR(std::fabs(v.y - 20.0f), 2.0f, 1e-4f) << i;
        EXPECT_EQ(v.diffuse, 0x11223344u);
        EXPECT_EQ(v.specular, 0x80000000u);
        EXPECT_EQ(v.u, uv[i][0]);
        EXPECT_EQ(v.v, uv[i][1]);
    }
    // Corners 0 and 2 are opposite.
    EXPECT_NEAR(VertexAt(0).x + VertexAt(2).x, 20.0f, 1e-4f);
    EXPECT_NEAR(VertexAt(0).y + VertexAt(2).y, 40.0f, 1e-4f);
}

TEST_F(Quads, ATurnedCameraTurnsTheCorners)
{
    // The camera turned a quarter turn about y looks along +x. The corners turn by the inverse of
    // that and then by the batch's quarter turn the other way: half a turn about y, (x, y, z) to
    // (-x, y, -z). The square stays in the plane x = 10, across the view.
    camera.orientation.RotateY(std::numbers::pi_v<float> / 2.0f);
    Quad* q = Make();
    q->position = Vector3(10, 20, 30);
    q->size = 4.0f;
    batch.Submit(q);
    Clear();
    batch.Render(&camera);
    ASSERT_EQ(rig.log->Count("DrawIndexed"), 1u);
    // Half the size of 4 puts y at 18 or 22 and z at 28 or 32. Listing the corners one by one
    // checks their order too, not just the outline.
    const float want[4][3] = {{10, 18, 32}, {10, 22, 32}, {10, 22, 28}, {10, 18, 28}};
    for (int i = 0; i < 4; ++i) {
        const Vertex v = VertexAt(i);
        EXPECT_NEAR(v.x, want[i][0], 1e-4f) << i;
        EXPECT_NEAR(v.y, want[i][1], 1e-4f) << i;
        EXPECT_NEAR(v.z, want[i][2], 1e-4f) << i;
    }
}

TEST_F(Quads, EveryCameraSeesItsQuadsFaceOn)
{
    // Face-on means the four corners lie at one depth in camera space, whatever the camera's
    // yaw, pitch and roll: a camera looking straight down must not see its billboards edge-on.
    struct Turn {
        float yaw, pitch, roll;
    };
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    // Each axis alone first, then all three mixed. The quarter pitch is the view straight along
    // the vertical.
    const Turn turns[] = {{0, 0, 0},       {quarter, 0, 0}, {0.7f, 0, 0},        {0, quarter, 0},
                          {0, -0.6f, 0},   {0, 0, 0.9f},    {0.4f, -0.8f, 0.3f}, {-2.5f, 1.2f, -0.7f}};
    for (const Turn& t : turns) {
        // Start each pass from the default orientation so that the previous turn does not carry
        // over.
        camera.orientation = Quaternion();
        camera.orientation.RotateY(t.yaw);
        camera.orientation.RotateX(t.pitch);
        camera.orientation.RotateZ(t.roll);
        // The test measures depth through camera.view, which has to follow the new orientation
        // first.
        camera.UpdateView();
        Quad* q = Make();
        q->position = Vector3(3, -5, 40);
        q->size = 6.0f;
        // Quads from earlier passes still exist, but only submitted ones are drawn, so corners 0
        // to 3 belong to this quad.
        batch.Submit(q);
        Clear();
        batch.Render(&camera);
        float depth[4];
        for (int i = 0; i < 4; ++i) {
            const Vertex v = VertexAt(i);
            Vector3 inCamera;
            camera.view.TransformCoord(inCamera, Vector3(v.x, v.y, v.z));
            depth[i] = inCamera.z;
        }
        // Compared with corner 0 and not with a fixed number, because the depth of the quad's
        // centre changes with every turn.
        for (int i = 1; i < 4; ++i)
            EXPECT_NEAR(depth[i], depth[0], 1e-3f) << "yaw " << t.yaw << " pitch " << t.pitch << " roll " << t.roll;
    }
}

TEST_F(Quads, WithoutACameraNothingIsDrawnAndTheQueueEmpties)
{
    batch.Submit(Make());
    Clear();
    batch.Render(nullptr);
    EXPECT_TRUE(rig.log->Lines().empty());
    EXPECT_TRUE(facility.calls.empty());
    // The queue is emptied even though nothing was drawn, so these quads do not turn up in a later
    // frame.
    EXPECT_TRUE(batch.queue.empty());
}

TEST_F(Quads, AQuadWithoutShaderAfterAShadedOneDrawsWithTheCurrentShader)
{
    // Blending is switched on so that the shader leaves a device state that can be checked after
    // the second draw.
    ShaderDesc blended;
    blended.blendEnable = 1;
    Shader* shader = facility.AddShader(blended);
    batch.Submit(Make(nullptr, shader));
    batch.Submit(Make());
    Clear();
    batch.Render(&camera);
    // The shader pointers differ, which splits the run into two draws, yet a null shader means
    // keeping the current one and is not passed on.
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 2u);
    for (const std::string& c : facility.calls)
        EXPECT_NE(c, "SetShader null");
    EXPECT_EQ(rig.shaders.CurrentShader(), shader);
    EXPECT_EQ(rig.State(port::gfx::RenderState::BlendEnable), 1u);
}

TEST_F(Quads, AtMostTheCapacityIsDrawnAndTheWholeQueueIsEmptied)
{
    Quad* q = Make();
    // The queue accepts the same quad many times and draws it once per entry. Of the 16389 entries
    // 16384 are drawn, giving 65536 vertices and 32768 triangles; the other five are dropped, not
    // kept for the next frame.
    for (int i = 0; i < QuadBatch::QuadCapacity + 5; ++i)
        batch.Submit(q);
    Clear();
    batch.Render(&camera);
    EXPECT_EQ(rig.log->Calls("DrawIndexed"), std::vector<std::string>{"DrawIndexed TriangleList 0 65536 0 32768"});
    EXPECT_TRUE(batch.queue.empty());
}

TEST_F(Quads, RemoveQuadKeepsTheOrderAndDeletesNothing)
{
    Quad* a = Make();
    Quad* b = Make();
    Quad* c = Make();
    batch.RemoveQuad(b);
    EXPECT_EQ(batch.quads, (std::vector<Quad*>{a, c}));
    // Removing a quad that is no longer listed changes nothing.
    batch.RemoveQuad(b);
    EXPECT_EQ(batch.quads.size(), 2u);
    b->size = 3.0f;  // still the caller's
}

}  // namespace
}  // namespace zk
