// The facility over the OpenGL device, headless. The pictures are compared with what Direct3D 8's
// fixed-function pipeline gives, worked out here; the lit scene is written under
// $ZK_TEST_BINARY_DIR/render/ for a reviewer.
#include "engine/core/MathUtil.h"
#include "engine/core/Matrix.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/MeshMaterial.h"
#include "engine/render/ShaderDesc.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace zk {
namespace {

namespace gfx = port::gfx;
using testing::Near;

// Draws through a real OpenGL device and judges the result by the pixels read back. Each test
// calls Start first, which fills the facility pointer, then draws between BeginScene and EndScene
// and takes the picture with Capture. The buffer tests fill the arrays held by the vertex and
// index buffers, upload them, and bind the device buffers straight on the device. Because that
// binding goes round the facility, they call UnbindAll before the buffers are released. Expected
// values are either constants, an earlier picture, or colours computed by ray casting.
class FacilityOnGL : public ::testing::Test {
protected:
    // ASSERT_TRUE needs a function that returns void, so the facility is handed over through the
    // member rather than returned.
    void Start(int width, int height) { ASSERT_TRUE(testing::StartOnGL(facility, width, height)); }

    // The array is row by row from the top, so pixel (x, y) is at y * width + x, with red, green
    // and blue in the low 24 bits.
    RenderFacility::PixelArray Capture()
    {
        RenderFacility::PixelArray pixels;
        facility->CaptureFrontBuffer(&pixels);
        return pixels;
    }

    std::unique_ptr<D3D8RenderFacility> facility;
};

TEST_F(FacilityOnGL, ClearFillsOnlyTheViewportInTheCameraColour)
{
    Start(64, 64);
    Camera camera;
    // Right and bottom are exclusive: the rectangle covers x 16 to 47 and y 16 to 39. The samples
    // below therefore expect colour at (47, 39) but black at (48, 20) and (20, 40).
    camera.SetViewport(Rect{16, 16, 48, 40});
    Color c;
    c.Set(200, 100, 50, 1.0f);
    camera.SetBackgroundColour(c);

    facility->BeginScene();
    facility->Clear(ClearColor | ClearDepth);  // no camera: black
    facility->PushCamera(&camera);
    facility->Clear(ClearColor | ClearDepth);
    facility->PopCamera();
    facility->EndScene();

    const auto pixels = Capture();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    testing::SavePpm("render", "clear_viewport", pixels, 64, 64);
    auto at = [&](int x, int y) { return pixels[size_t(y) * 64 + size_t(x)]; };
    // 0xC86432 is the background 200, 100, 50 written in hexadecimal.
    EXPECT_TRUE(Near(at(16, 16), 0xC86432, 1));
    EXPECT_TRUE(Near(at(47, 39), 0xC86432, 1));
    EXPECT_TRUE(Near(at(30, 25), 0xC86432, 1));
    EXPECT_TRUE(Near(at(15, 16), 0x000000, 1));
    EXPECT_TRUE(Near(at(48, 20), 0x000000, 1));
    EXPECT_TRUE(Near(at(20, 40), 0x000000, 1));
    EXPECT_TRUE(Near(at(0, 0), 0x000000, 1));
}

// The layout must match the vertex format and the stride of 20 used below: four floats make 16
// bytes and the packed colour 4 more.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};

TEST_F(FacilityOnGL, StaticBufferDrawsTheSamePixelsAfterAReset)
{
    Start(64, 64);
    VertexBuffer* vb = facility->CreateVertexBuffer(VertexPosition | VertexPretransformed | VertexDiffuse, 20, 3);
    IndexBuffer* ib = facility->CreateIndexBuffer(3, 3);
    const ScreenVertex tri[3] = {{4, 4, 0.5f, 1, 0xFFFF0000u}, {60, 10, 0.5f, 1, 0xFF00FF00u}, {20, 60, 0.5f, 1, 0xFF0000FFu}};
    std::memcpy(vb->vertices.data(), tri, sizeof tri);
    ib->indices = {0, 1, 2};
    const Range all{0, 3};
    // Upload comes after both arrays are filled and is not repeated after the reset, so the second
    // picture depends on the facility bringing the contents back.
    vb->Upload(&all);
    ib->Upload(&all);

    // The device and both device buffers are looked up on each call, so no pointer taken before
    // the mode change is used after it.
    auto draw = [&] {
        gfx::Device* dev = facility->UsableDevice();
        facility->BeginScene();
        facility->Clear(ClearColor | ClearDepth);
        facility->SetCullMode(0);
        dev->SetStreamSource(vb->deviceVertices.get(), 20);
        dev->SetVertexFormat(vb->vertexFormat);
        dev->SetIndices(ib->deviceIndices.get(), 0);
        dev->DrawIndexed(gfx::PrimitiveType::TriangleList, 0, 3, 0, 1);
        facility->EndScene();
        return Capture();
    };
    const auto before = draw();
    size_t lit = 0;
    // The top byte is masked off so that an opaque black pixel does not count as lit.
    for (uint32_t p : before)
        lit += (p & 0xFFFFFFu) != 0 ? 1 : 0;
    // Guards against two black pictures comparing equal. The triangle covers about (56 * 56 - 6 *
    // 16) / 2 = 1520 pixels, well above the limit.
    EXPECT_GT(lit, 500u);

    facility->UnbindAll();  // the draw above bound the buffers behind the facility's back
    // The size is the one given to Start, so the two pictures can be compared pixel by pixel.
    ASSERT_TRUE(facility->SetMode(DisplayMode{64, 64, 32, -1}));
    ASSERT_FALSE(facility->IsDeviceLost());
    const auto after = draw();
    EXPECT_EQ(before, after);
    testing::SavePpm("render", "static_buffer_after_reset", after, 64, 64);
    // The second draw bound the buffers again, so they are unbound once more before release.
    facility->UnbindAll();
    facility->ReleaseVertexBuffer(vb);
    facility->ReleaseIndexBuffer(ib);
}

// Eight floats, 32 bytes, which is the stride given to CreateVertexBuffer and SetStreamSource.
struct LitVertex {
    float x, y, z, nx, ny, nz, u, v;
};

TEST_F(FacilityOnGL, ThreeDirectionalLightsLightASphereAsTheFixedPipelineWould)
{
    constexpr int Size = 128;
    Start(Size, Size);

    // A unit sphere, finely cut so that per-vertex lighting is close to the exact value.
    constexpr int Stacks = 48, Slices = 64;
    // One extra row and column close the grid: the last column repeats the first position with u =
    // 1 instead of 0. That gives 49 * 65 = 3185 vertices.
    const int vertexCount = (Stacks + 1) * (Slices + 1);
    VertexBuffer* vb = facility->CreateVertexBuffer(37, 32, vertexCount);
    IndexBuffer* ib = facility->CreateIndexBuffer(Stacks * Slices * 6, vertexCount);
    auto* vertices = reinterpret_cast<LitVertex*>(vb->vertices.data());
    for (int i = 0; i <= Stacks; ++i) {
        const float theta = Pi * float(i) / Stacks;
        for (int j = 0; j <= Slices; ++j) {
            const float phi = TwoPi * float(j) / Slices;
            const float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            // On a unit sphere around the origin the normal equals the position, so the same three
            // values serve for both.
            vertices[i * (Slices + 1) + j] = {x, y, z, x, y, z, float(j) / Slices, float(i) / Stacks};
        }
    }
    int k = 0;
    for (int i = 0; i < Stacks; ++i)
        for (int j = 0; j < Slices; ++j) {
            // a is a corner of the cell and b the vertex one stack further on. For i = 0, j = 0
            // they are 0 and 65, giving the triangles 0, 65, 1 and 1, 65, 66.
            const int a = i * (Slices + 1) + j, b = a + Slices + 1;
            for (int index : {a, b, a + 1, a + 1, b, b + 1})
                ib->indices[size_t(k++)] = index;
        }
    const Range vr{0, vertexCount};
    const Range ir{0, k};
    vb->Upload(&vr);
    ib->Upload(&ir);

    // Three coloured lights from three directions.
    struct LightSetUp {
        gfx::ColorValue colour;
        Quaternion orientation;
    } setUps[3] = {
        {{0.8f, 0.1f, 0.1f, 1.0f}, Quaternion()},
        {{0.1f, 0.7f, 0.2f, 1.0f}, Quaternion(Vector3(0, 1, 0), 1.0f)},
        {{0.1f, 0.2f, 0.8f, 1.0f}, Quaternion(Vector3(1, 0, 0), -0.9f)},
    };
    Vector3 towardLight[3];
    for (int i = 0; i < 3; ++i) {
        DirectionalLight* light = facility->lightManager->CreateDirectionalLight();
        light->diffuse = setUps[i].colour;
        light->orientation = setUps[i].orientation;
        light->orientation.changed = 1;
        light->Enable();
        Matrix m;
        setUps[i].orientation.ToMatrix(m);
        // The light travels along -2 x the orientation's third column.
        Vector3 l(m.m[0][2], m.m[1][2], m.m[2][2]);
        // The direction to the light is opposite to its travel, hence the column with its sign
        // kept; normalising removes any scale. The identity gives (0, 0, 1), a light on the
        // camera's side of the sphere.
        towardLight[i] = l * (1.0f / std::sqrt(l.Dot(l)));
    }

    Camera camera;
    camera.position = Vector3(0, 0, 2.5f);
    camera.SetViewport(Rect{0, 0, Size, Size});
    Color background;
    background.Set(24, 24, 40, 1.0f);
    camera.SetBackgroundColour(background);
    camera.Update(0.0f);

    // A white material and a lit block whose stage 0 shows the lit vertex colour, set in the
    // engine's order before the draw.
    MeshMaterial white;
    white.diffuse.a = 255;
    Material* material = facility->AddMaterial(white);
    ShaderDesc lit;
    lit.stages[0].colorOp = 1;
    lit.stages[0].colorArg1 = 1;
    lit.stages[0].alphaOp = 1;
    lit.stages[0].alphaArg1 = 1;
    Shader* shader = facility->AddShader(lit);

    gfx::Device* dev = facility->UsableDevice();
    facility->BeginScene();
    facility->PushCamera(&camera);
    facility->Clear(ClearColor | ClearDepth);
    facility->SetCullMode(0);
    facility->SetMaterial(material);
    facility->SetShader(shader);
    facility->SetShaderVars(nullptr);
    // The ray cast below assumes a sphere centred on the origin, so the world transform must be
    // the identity.
    dev->SetTransform(gfx::TransformKind::World, gfx::Matrix::Identity());
    facility->lightManager->ApplyChanged();
    dev->SetStreamSource(vb->deviceVertices.get(), 32);
    dev->SetVertexFormat(vb->vertexFormat);
    dev->SetIndices(ib->deviceIndices.get(), 0);
    EXPECT_TRUE(dev->DrawIndexed(gfx::PrimitiveType::TriangleList, 0, uint32_t(vertexCount), 0, uint32_t(k / 3)))
        << dev->LastError();
    facility->PopCamera();
    facility->EndScene();

    const auto pixels = Capture();
    ASSERT_EQ(pixels.size(), size_t(Size) * Size);
    testing::SavePpm("render", "lit_sphere", pixels, Size, Size);

    // The exact colour at a pixel: cast its ray at the sphere and sum the lights by N.L.
    const float tanHalf = std::tan(camera.fieldOfView * 0.5f);
    auto expected = [&](int px, int py, uint32_t* out) {
        // Whole coordinates are pixel centres, as in Direct3D 8, so no half pixel is added: px =
        // 64 gives exactly 0. Rows run downward, so y is negated.
        const float nx = 2.0f * float(px) / Size - 1.0f, ny = 1.0f - 2.0f * float(py) / Size;
        // View space looks down +z; the camera's half turn maps it to world -z with x mirrored.
        Vector3 d(-nx * tanHalf, ny * tanHalf, -1.0f);
        const Vector3 o(0, 0, 2.5f);
        // Coefficients of |o + t * d| = 1, squared. At pixel (64, 64), d is (0, 0, -1), so a = 1,
        // b = -5, c = 5.25 and disc = 4; then t = 1.5 and the hit is (0, 0, 1).
        const float a = d.Dot(d), b = 2.0f * o.Dot(d), c = o.Dot(o) - 1.0f;
        const float disc = b * b - 4 * a * c;
        if (disc < 0)
            return false;
        // The smaller root is the hit nearer the camera; the larger one would light the far side.
        const float t = (-b - std::sqrt(disc)) / (2 * a);
        const Vector3 n = o + d * t;
        float rgb[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            // A light behind the surface adds nothing; without the floor it would subtract from
            // the others.
            const float lambert = std::max(0.0f, n.Dot(towardLight[i]));
            rgb[0] += setUps[i].colour.r * lambert;
            rgb[1] += setUps[i].colour.g * lambert;
            rgb[2] += setUps[i].colour.b * lambert;
        }
        *out = 0;
        // The sum is clamped once after all three lights, not per light, then packed with red in
        // the highest of the three bytes.
        for (int ch = 0; ch < 3; ++ch)
            *out = (*out << 8) | uint32_t(std::lround(std::clamp(rgb[ch], 0.0f, 1.0f) * 255.0f));
        return true;
    };
    // Every sample must lie inside the sphere's outline, since a ray that misses fails the
    // assertion below.
    const int samples[][2] = {{64, 64}, {50, 64}, {78, 64}, {64, 50}, {64, 80}, {52, 52}, {76, 76}, {80, 56}};
    for (const auto& s : samples) {
        uint32_t want = 0;
        ASSERT_TRUE(expected(s[0], s[1], &want)) << s[0] << "," << s[1];
        // The tolerance is wider than for flat colours because the drawn colour is interpolated
        // between vertices over flat triangles, while the expected one is exact at the pixel.
        EXPECT_TRUE(Near(pixels[size_t(s[1]) * Size + size_t(s[0])], want, 6)) << "pixel " << s[0] << "," << s[1];
    }
    // Outside the sphere: the camera's background.
    EXPECT_TRUE(Near(pixels[0], 0x181828, 1));

    facility->UnbindAll();
    facility->ReleaseVertexBuffer(vb);
    facility->ReleaseIndexBuffer(ib);
}

} // namespace
} // namespace zk
