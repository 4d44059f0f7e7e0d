// Shaders and materials on the OpenGL device, headless. The expected pixels are what Direct3D 8's
// fixed-function pipeline gives for the same states, worked out here; the pictures are written
// under $ZK_TEST_BINARY_DIR/render/ for a reviewer.
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/MeshMaterial.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace gfx = port::gfx;

constexpr int Size = 64;

// The GL and fixed-function sums may round apart by 2.
::testing::AssertionResult Near(uint32_t got, uint32_t want)
{
    return testing::Near(got, want, 2);
}

// Mesh vertices (position, normal, one texture set) given straight in clip space: every
// transform is the identity.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

class ShadersOnGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testing::StartOnGL(facility, Size, Size));
        shaders = &facility->shaderManager;
        geom = facility->geomRenderer;
        vb = facility->CreateVertexBuffer(VertexPosition | VertexNormal | VertexTex1, sizeof(MeshVertex), 64);
        ib = facility->CreateIndexBuffer(96, 64);
    }
    void TearDown() override
    {
        if (facility && facility->device)
            for (int k = 0; k < 8; ++k)
                facility->device->SetTexture(k, nullptr);
        textures.clear();
    }

    // A rectangle in clip space at depth z, as vertices 4q..4q+3 of the buffer.
    DrawRange Rectangle(int q, float x0, float y0, float x1, float y1, float z)
    {
        const MeshVertex v[4] = {{x0, y1, z, 0, 0, -1, 0, 0},
                                 {x1, y1, z, 0, 0, -1, 1, 0},
                                 {x1, y0, z, 0, 0, -1, 1, 1},
                                 {x0, y0, z, 0, 0, -1, 0, 1}};
        std::memcpy(vb->vertices.data() + size_t(q) * 4 * sizeof(MeshVertex), v, sizeof(v));
        const int32_t pattern[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            ib->indices[size_t(q) * 6 + size_t(i)] = q * 4 + pattern[i];
        const Range vr{q * 4, 4};
        vb->Upload(&vr);
        const Range ir{q * 6, 6};
        ib->Upload(&ir);
        return DrawRange{q * 6, 6, q * 4, 4};
    }

    void Draw(const DrawRange& r) { geom->DrawIndexedRange(vb, ib, &r); }

    const gfx::Texture* MakeTexture(int width, int height, std::vector<uint32_t> pixels)
    {
        auto t = facility->device->CreateTexture(width, height, 1, gfx::TextureFormat::A8R8G8B8);
        EXPECT_NE(t, nullptr);
        if (t == nullptr)
            return nullptr;
        gfx::SourceImage src;
        src.pixels = pixels.data();
        src.width = width;
        src.height = height;
        src.pitch = width * 4;
        EXPECT_TRUE(facility->device->LoadTextureLevel(*t, 0, src));
        textures.push_back(std::move(t));
        return textures.back().get();
    }

    RenderFacility::PixelArray Finish(const std::string& name)
    {
        facility->EndScene();
        RenderFacility::PixelArray pixels;
        facility->CaptureFrontBuffer(&pixels);
        EXPECT_EQ(pixels.size(), size_t(Size * Size));
        if (pixels.size() == size_t(Size * Size))
            testing::SavePpm("render", name, pixels, Size, Size);
        else
            pixels.assign(size_t(Size * Size), 0);
        return pixels;
    }

    static uint32_t At(const RenderFacility::PixelArray& p, int x, int y) { return p[size_t(y) * Size + size_t(x)]; }

    std::unique_ptr<D3D8RenderFacility> facility;
    ShaderManager* shaders = nullptr;
    D3D8GeomRenderer* geom = nullptr;
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    std::vector<std::unique_ptr<gfx::Texture>> textures;
};

// Lit by no light, a material shows its emissive colour with its diffuse alpha.
MeshMaterial Emissive(uint8_t r, uint8_t g, uint8_t b, uint8_t alpha)
{
    MeshMaterial m;
    m.emissive = Color{255, r, g, b};
    m.diffuse = Color{alpha, 255, 255, 255};
    return m;
}

// Colour and alpha straight from the lit vertex colour.
ShaderDesc VertexColour()
{
    ShaderDesc d;
    d.stages[0].colorArg1 = 1;
    d.stages[0].alphaArg1 = 1;
    return d;
}

TEST_F(ShadersOnGL, OpaqueAndBlendedMaterialsOverEachOther)
{
    Shader* opaque = shaders->AddShader(VertexColour());
    ShaderDesc blendedDesc = VertexColour();
    blendedDesc.blendEnable = 1;  // source alpha, inverse source alpha
    blendedDesc.depthWrite = 0;
    Shader* blended = shaders->AddShader(blendedDesc);
    ShaderDesc alphaTested = VertexColour();
    alphaTested.alphaFunction = 7;  // greater or equal, against the default reference 254
    Shader* tested = shaders->AddShader(alphaTested);
    Material* red = shaders->AddMaterial(Emissive(255, 0, 0, 255));
    Material* blue = shaders->AddMaterial(Emissive(0, 0, 255, 128));
    Material* green = shaders->AddMaterial(Emissive(0, 255, 0, 128));

    const DrawRange left = Rectangle(0, -1.0f, -1.0f, 0.5f, 1.0f, 0.5f);    // columns 0..47
    const DrawRange right = Rectangle(1, -0.5f, 0.0f, 1.0f, 1.0f, 0.25f);   // columns 16..63, top half, nearer
    const DrawRange behind = Rectangle(2, -1.0f, -1.0f, 1.0f, 0.0f, 0.75f); // bottom half, farther
    const DrawRange top = Rectangle(3, -1.0f, 0.5f, 1.0f, 1.0f, 0.1f);      // top 16 rows, nearest

    facility->BeginScene();
    facility->Clear(ClearColor | ClearDepth);
    shaders->SetMaterial(red);
    shaders->SetShader(opaque);
    shaders->SetShaderVars(nullptr);
    Draw(left);
    shaders->SetMaterial(blue);
    shaders->SetShader(blended);
    Draw(right);
    shaders->SetMaterial(green);
    Draw(behind);
    // Alpha 128 fails an alpha test against 254: nothing of this one shows.
    shaders->SetShader(tested);
    Draw(top);
    const auto p = Finish("shader_blend");

    EXPECT_TRUE(Near(At(p, 8, 24), 0xFF0000));   // opaque alone
    EXPECT_TRUE(Near(At(p, 32, 24), 0x7F0080));  // blue at alpha 128 over red
    EXPECT_TRUE(Near(At(p, 56, 24), 0x000080));  // blue over the black clear
    // Green lies behind the red: the depth test keeps it out; beside the red it blends over black.
    EXPECT_TRUE(Near(At(p, 8, 48), 0xFF0000));
    EXPECT_TRUE(Near(At(p, 56, 48), 0x008000));
    // The blended blue wrote no depth; the alpha-tested quad drew nothing.
    EXPECT_TRUE(Near(At(p, 8, 8), 0xFF0000));
    EXPECT_TRUE(Near(At(p, 32, 8), 0x7F0080));
}

TEST_F(ShadersOnGL, TwoStageTextureBlendWithTheTextureFactor)
{
    // Stage 0 selects the first texture; stage 1 blends the second over it by the second's
    // alpha; stage 2 adds the texture factor from the shader variables.
    ShaderDesc d;
    d.lighting = 0;
    d.stageMask = 0b111;
    d.stages[1].colorOp = 12;  // blend by texture alpha
    d.stages[1].colorArg1 = 2;
    d.stages[1].colorArg2 = 0;
    d.stages[1].texCoord = 0;
    d.stages[2].colorOp = 6;  // add
    d.stages[2].colorArg1 = 0;
    d.stages[2].colorArg2 = 4;
    d.stages[2].texCoord = 0;
    Shader* shader = shaders->AddShader(d);
    Material* plain = shaders->AddMaterial(MeshMaterial());

    const gfx::Texture* base = MakeTexture(2, 2, {0xFF4080C0u, 0xFF4080C0u, 0xFF4080C0u, 0xFF4080C0u});
    // Left column red at alpha 128, right column transparent.
    const gfx::Texture* overlay = MakeTexture(2, 2, {0x80FF0000u, 0x00FFFFFFu, 0x80FF0000u, 0x00FFFFFFu});
    ASSERT_NE(base, nullptr);
    ASSERT_NE(overlay, nullptr);

    const DrawRange all = Rectangle(0, -1.0f, -1.0f, 1.0f, 1.0f, 0.5f);
    facility->BeginScene();
    facility->Clear(ClearColor | ClearDepth);
    shaders->SetMaterial(plain);
    shaders->SetShader(shader);
    ShaderVars vars;
    vars.textureFactor = 0xFF101010u;
    shaders->SetShaderVars(&vars);
    facility->device->SetTexture(0, base);
    facility->device->SetTexture(1, overlay);
    Draw(all);
    const auto p = Finish("shader_stages");

    // Left: red * 128/255 + (0x40, 0x80, 0xC0) * 127/255, then + 0x10 each.
    EXPECT_TRUE(Near(At(p, 8, 32), 0xB05070));
    // Right: the first texture shows through, + 0x10 each.
    EXPECT_TRUE(Near(At(p, 56, 32), 0x5090D0));

    // Without variables the texture factor is 0.
    facility->BeginScene();
    facility->Clear(ClearColor | ClearDepth);
    shaders->SetShaderVars(nullptr);
    Draw(all);
    const auto q = Finish("shader_stages_default_vars");
    EXPECT_TRUE(Near(At(q, 56, 32), 0x4080C0));
}

TEST_F(ShadersOnGL, ValuesOutsideTheTablesDrawWithoutHarm)
{
    ShaderDesc d = VertexColour();
    d.stages[0].colorOp = 77;
    d.blendEnable = 1;
    d.sourceBlend = 99;
    d.depthFunction = 1234;
    Shader* bad = shaders->AddShader(d);
    Material* red = shaders->AddMaterial(Emissive(255, 0, 0, 255));
    const DrawRange all = Rectangle(0, -1.0f, -1.0f, 1.0f, 1.0f, 0.5f);
    facility->BeginScene();
    facility->Clear(ClearColor | ClearDepth);
    shaders->SetMaterial(red);
    shaders->SetShader(bad);
    Draw(all);
    const auto p = Finish("shader_invalid_values");
    EXPECT_EQ(p.size(), size_t(Size * Size));
}

}  // namespace
}  // namespace zk
