// The facility's operations around 2D drawing, over the recording device: the 2D begin and end,
// the aligned viewport, and the whole-screen texture draw.
#include "engine/render/D3D8SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/tests/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zk {
namespace {

namespace gfx = port::gfx;
using Vertex = D3D8SpriteRenderer::Vertex;
using testing::EngineRig;

class Facility2D : public ::testing::Test {
protected:
    // The first n vertices the device holds in the bound stream.
    std::vector<Vertex> Vertices(size_t n)
    {
        // Reads back whatever buffer the last draw left bound. An unbound stream or a buffer
        // shorter than n vertices gives an empty vector, so callers assert the size before they
        // index the result.
        const gfx::VertexBuffer* vb = rig.Device().Stream();
        if (vb == nullptr) return {};
        const std::vector<uint8_t>* bytes = rig.Device().Contents(*vb);
        if (bytes == nullptr || bytes->size() < n * sizeof(Vertex)) return {};
        std::vector<Vertex> out(n);
        std::memcpy(out.data(), bytes->data(), n * sizeof(Vertex));
        return out;
    }

    // Must stay declared before the two references: members are initialised in declaration order,
    // and both are bound through rig.facility.
    EngineRig rig;
    RenderFacility& facility = *rig.facility;
    SpriteRenderer& sprites = *rig.facility->spriteRenderer;
};

TEST_F(Facility2D, BeginAndEndEachDrawTheQuadsQueuedSoFar)
{
    // Alpha comes first in these four bytes, as the 0x80 at the top of the packed colour in the
    // last test shows.
    const uint8_t red[4] = {255, 255, 0, 0};
    const FloatRect box{10, 10, 20, 20};
    sprites.FillRect(&box, red);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 0u);
    facility.Begin2D();
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 1u);

    sprites.FillRect(&box, red);
    sprites.FillRect(&box, red);
    // The count is still the one from Begin2D, as filling a rectangle only queues it. End2D then
    // sends both quads in a single draw, which brings the total to 2 and not 3.
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 1u);
    facility.End2D();
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 2u);

    // Nothing queued: nothing to draw.
    facility.Begin2D();
    facility.End2D();
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 2u);
}

TEST_F(Facility2D, SetViewportAlignedMovesByTheDisplayModeNotTheViewport)
{
    // When whole is set, a null pointer is passed and rectangle is ignored.
    struct Case {
        const char* what;
        bool whole;
        Rect rectangle;
        int align;
        Rect expected;
    };
    // Alignment adds an offset taken from the 800x600 mode: half of it for centring, all of it for
    // right or bottom. Centred, left is -50 + 400 = 350 and top is -40 + 300 = 260; at the bottom
    // right, left is -100 + 800 = 700. With both kinds of flag on an axis only the half is added,
    // and a null rectangle is not moved at all.
    const Case cases[] = {
        {"top-left", false, {10, 20, 110, 220}, 0, {10, 20, 110, 220}},
        {"centred", false, {-50, -40, 50, 40}, AlignCenterY | AlignCenterX, {350, 260, 450, 340}},
        {"bottom-right", false, {-100, -60, 0, 0}, AlignBottom | AlignRight, {700, 540, 800, 600}},
        {"centre wins over the edge", false, {0, 0, 10, 10}, AlignCenterY | AlignBottom | AlignCenterX | AlignRight,
         {400, 300, 410, 310}},
        {"other bits do nothing", false, {5, 5, 15, 15}, 1 | 8 | 64, {5, 5, 15, 15}},
        {"none is the whole back buffer", true, {}, AlignCenterY | AlignCenterX, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        // A partial viewport first: the alignment must not follow its size.
        const Rect partial{0, 0, 200, 100};
        // Were centring based on this 200x100 viewport, the centred case would give a left of 50
        // instead of 350.
        facility.SetViewport(&partial);
        facility.SetViewportAligned(c.whole ? nullptr : &c.rectangle, c.align);
        EXPECT_EQ(facility.viewport.left, c.expected.left) << c.what;
        EXPECT_EQ(facility.viewport.top, c.expected.top) << c.what;
        EXPECT_EQ(facility.viewport.right, c.expected.right) << c.what;
        EXPECT_EQ(facility.viewport.bottom, c.expected.bottom) << c.what;
        EXPECT_EQ(facility.viewportWidth, c.expected.right - c.expected.left) << c.what;
    }
    // The old free function gives the same.
    const Rect r{-50, -40, 50, 40};
    // The last case left the viewport at 0, 0, 800, 600, so neither value checked below can be
    // left over from the loop.
    SetViewportAligned(facility, &r, AlignCenterY | AlignCenterX);
    EXPECT_EQ(facility.viewport.left, 350);
    EXPECT_EQ(facility.viewport.bottom, 340);
}

TEST_F(Facility2D, AWholeScreenTextureCoversTheViewport)
{
    // Unequal sides give each axis its own half-texel offset, so swapped axes would show in the u
    // and v checks.
    ImageRecord image = testing::MakeImage(64, 32, [](int, int) { return 0xFFFFFFFFu; });
    image.name = "CFrame1.ZKT";
    TextureHandle texture(new Texture(rig.Manager().CreateTexture(image)));
    const Rect view{100, 50, 300, 250};
    facility.SetViewport(&view);
    rig.log->Clear();

    const uint8_t white[4] = {128, 255, 255, 255};
    facility.Begin2D();
    sprites.DrawTextureFullScreen(&texture, white, BlendAlpha);
    facility.End2D();
    ASSERT_EQ(rig.log->Count("DrawIndexed"), 1u);
    const std::vector<Vertex> v = Vertices(4);
    ASSERT_EQ(v.size(), 4u);
    // The order is top-left, bottom-left, bottom-right, top-right, with y growing downwards.
    // Vertices 0 and 2 are therefore opposite corners, enough to check the full extent of u and v.
    const float corners[4][2] = {{100, 50}, {100, 250}, {300, 250}, {300, 50}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[size_t(i)].x, corners[i][0]) << i;
        EXPECT_EQ(v[size_t(i)].y, corners[i][1]) << i;
        EXPECT_EQ(v[size_t(i)].colour, 0x80FFFFFFu) << i;
    }
    // The whole texture, half a texel in.
    EXPECT_FLOAT_EQ(v[0].u, 0.5f / 64);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f / 32);
    EXPECT_FLOAT_EQ(v[2].u, 64.5f / 64);
    EXPECT_FLOAT_EQ(v[2].v, 32.5f / 32);
    EXPECT_EQ(rig.Device().GetRenderState(gfx::RenderState::BlendEnable), 1u);
}

}  // namespace
}  // namespace zk
