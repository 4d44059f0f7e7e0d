// The sprite renderer over the recording device: batching, blocks, coordinates, alignment,
// tiled sprites and text.
#include "engine/render/D3D8SpriteRenderer.h"
#include "engine/base/Font.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/tests/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace gfx = port::gfx;
using Vertex = D3D8SpriteRenderer::Vertex;
using testing::EngineRig;
using testing::MakeImage;

// Gives each test a fresh engine rig and the sprite renderer its facility made. Quads wait in a
// batch until Flush(), a full buffer, or a change of texture or block, so a test flushes before it
// reads draw calls or device state for its last quads.
class Sprites : public ::testing::Test {
protected:
    // Drops the start-up calls, so that counts cover the test alone.
    Sprites() { rig.log->Clear(); }

    std::unique_ptr<TextureHandle> Texture(int w, int h)
    {
        // Plain opaque white: the tests look at positions, coordinates and state, so the size is
        // what matters.
        ImageRecord image = MakeImage(w, h, [](int, int) { return 0xFFFFFFFFu; });
        image.name = "T";
        // The zk:: is needed because inside the fixture Texture names this method, which hides the
        // type.
        return std::make_unique<TextureHandle>(new zk::Texture(rig.Manager().CreateTexture(image)));
    }
    // The first n vertices the device holds in the sprite renderer's buffer.
    std::vector<Vertex> Vertices(size_t n)
    {
        // Copies from the start of the bound stream. After a flush the next batch is written from
        // offset 0 again, so this shows the latest batch, and anything beyond it may be left over
        // from an earlier one. The result is empty if no stream is bound or the buffer is too
        // small; asserting the size catches that before an element is read.
        std::vector<Vertex> out(n);
        const gfx::VertexBuffer* vb = rig.Device().Stream();
        if (vb == nullptr) return {};
        const std::vector<uint8_t>* bytes = rig.Device().Contents(*vb);
        if (bytes == nullptr || bytes->size() < n * sizeof(Vertex)) return {};
        std::memcpy(out.data(), bytes->data(), n * sizeof(Vertex));
        return out;
    }
    size_t Failed() const
    {
        size_t n = 0;
        // Counts the recorded calls that the log marks as failed.
        for (const std::string& l : rig.log->Lines()) n += l.find("!failed") != std::string::npos ? 1 : 0;
        return n;
    }

    EngineRig rig;
    // The facility's own, made by its Init.
    D3D8SpriteRenderer& renderer = *dynamic_cast<D3D8SpriteRenderer*>(rig.facility->spriteRenderer);
};

TEST_F(Sprites, FiveThousandQuadsMakeOneDrawCall)
{
    auto texture = Texture(16, 16);
    const float at[2] = {1, 2};
    // The batch holds 5000 quads. The last one fills it and causes the draw without a Flush(),
    // which is why QuadCount() is already 0 afterwards.
    for (int i = 0; i < 5000; ++i) renderer.DrawTexture(texture.get(), nullptr, at, nullptr, BlendOpaque);
    EXPECT_EQ(renderer.QuadCount(), 0);
    // 5000 quads of 4 vertices and 2 triangles give the 20000 and the 10000.
    EXPECT_EQ(rig.log->Calls("DrawIndexed"), (std::vector<std::string>{"DrawIndexed TriangleList 0 20000 0 10000"}));
    const auto locks = rig.log->Calls("Lock");
    ASSERT_EQ(locks.size(), 5000u);
    // A vertex takes 28 bytes, so a quad locks 112. The first lock discards the old contents; the
    // later ones append behind it, and NoOverwrite promises the device that data already written
    // is left alone.
    EXPECT_NE(locks[0].find(" 0 112 Discard"), std::string::npos);
    EXPECT_NE(locks[1].find(" 112 112 NoOverwrite"), std::string::npos);
    EXPECT_EQ(rig.facility->liveStatistics.primitives, 10000u);
    EXPECT_EQ(rig.facility->liveStatistics.vertices, 20000u);

    rig.log->Clear();
    renderer.DrawTexture(texture.get(), nullptr, at, nullptr, BlendOpaque);
    ASSERT_EQ(rig.log->Count("Lock"), 1u);
    // After the draw, writing starts again at offset 0 with a discard.
    EXPECT_NE(rig.log->Calls("Lock")[0].find(" 0 112 Discard"), std::string::npos);
    renderer.Flush();
    EXPECT_EQ(rig.log->Calls("DrawIndexed"), (std::vector<std::string>{"DrawIndexed TriangleList 0 4 0 2"}));
    // Stream, format and indices were already set: the cache skips them.
    EXPECT_EQ(rig.log->Count("SetStreamSource"), 0u);
    EXPECT_EQ(rig.log->Count("SetIndices"), 0u);
    EXPECT_EQ(Failed(), 0u);
}

TEST_F(Sprites, TheIndexBufferHoldsTwoTrianglesPerQuad)
{
    auto texture = Texture(4, 4);
    const float at[2] = {0, 0};
    renderer.DrawTexture(texture.get(), nullptr, at, nullptr, BlendOpaque);
    renderer.Flush();
    const gfx::IndexBuffer* ib = rig.Device().Indices();
    ASSERT_NE(ib, nullptr);
    const auto* bytes = rig.Device().Contents(*ib);
    ASSERT_NE(bytes, nullptr);
    // 5000 quads x 6 indices x 2 bytes.
    ASSERT_EQ(bytes->size(), 60000u);
    // Bottom-left, top-left, bottom-right and bottom-right, top-left, top-right: the triangles
    // of a strip over the quad's corners, in the strip's own vertex order.
    std::vector<uint16_t> first(12), last(6);
    std::memcpy(first.data(), bytes->data(), 24);
    // The last quad starts at vertex 4999 x 4 = 19996; its highest index, 19999, still fits in 16
    // bits.
    std::memcpy(last.data(), bytes->data() + 60000 - 12, 12);
    EXPECT_EQ(first, (std::vector<uint16_t>{1, 0, 2, 2, 0, 3, 5, 4, 6, 6, 4, 7}));
    EXPECT_EQ(last, (std::vector<uint16_t>{19997, 19996, 19998, 19998, 19996, 19999}));
}

TEST_F(Sprites, BuffersComeBackAfterADeviceReset)
{
    auto texture = Texture(4, 4);
    const float at[2] = {0, 0};
    renderer.DrawTexture(texture.get(), nullptr, at, nullptr, BlendOpaque);
    // Drawing once before the reset puts bindings into the state cache, so the draws afterwards
    // also test that they are set anew.
    renderer.Flush();
    // A new mode resets the device; the facility releases and refills the listed buffers.
    ASSERT_TRUE(rig.facility->SetMode(DisplayMode{640, 480, 32, -1}));
    ASSERT_TRUE(rig.log->Contains("Reset 640 480 32 window"));
    rig.log->Clear();
    renderer.DrawTexture(texture.get(), nullptr, at, nullptr, BlendOpaque);
    renderer.DrawTexture(texture.get(), nullptr, at, nullptr, BlendOpaque);
    renderer.Flush();
    EXPECT_EQ(rig.log->Calls("DrawIndexed"), (std::vector<std::string>{"DrawIndexed TriangleList 0 8 0 4"}));
    EXPECT_EQ(Failed(), 0u);
    const auto* bytes = rig.Device().Contents(*rig.Device().Indices());
    ASSERT_NE(bytes, nullptr);
    uint16_t seventh = 0;
    // Byte 12 is the seventh index, the first of the second quad: vertex 5, its bottom-left
    // corner. The value shows that the index data was written again, not just that a buffer
    // exists.
    std::memcpy(&seventh, bytes->data() + 12, 2);
    EXPECT_EQ(seventh, 5);
}

TEST_F(Sprites, BlendModesChooseTheBlock)
{
    auto texture = Texture(8, 8);
    const float at[2] = {0, 0};
    renderer.DrawTexture(texture.get(), nullptr, at, nullptr, BlendOpaque);
    renderer.DrawTexture(texture.get(), nullptr, at, nullptr, 2);  // mode 2 keeps the block
    EXPECT_EQ(renderer.CurrentBlock(), 0);
    EXPECT_EQ(renderer.QuadCount(), 2);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 0u);

    // Additive drawing uses block 2, so the two waiting quads have to be drawn first, under their
    // own block.
    renderer.DrawTexture(texture.get(), nullptr, at, nullptr, BlendAdditive);
    EXPECT_EQ(renderer.CurrentBlock(), 2);
    EXPECT_EQ(rig.log->Calls("DrawIndexed"), (std::vector<std::string>{"DrawIndexed TriangleList 0 8 0 4"}));
    // The opaque batch was drawn with blending off.
    EXPECT_EQ(rig.Device().GetRenderState(gfx::RenderState::BlendEnable), 0u);
    // A block's states reach the device when its batch is drawn: until this flush blending is off,
    // although CurrentBlock() is already 2.
    renderer.Flush();
    auto& dev = rig.Device();
    EXPECT_EQ(dev.GetRenderState(gfx::RenderState::BlendEnable), 1u);
    EXPECT_EQ(dev.GetRenderState(gfx::RenderState::SrcBlend), uint32_t(gfx::BlendFactor::SrcAlpha));
    EXPECT_EQ(dev.GetRenderState(gfx::RenderState::DestBlend), uint32_t(gfx::BlendFactor::One));
    EXPECT_EQ(dev.GetRenderState(gfx::RenderState::Lighting), 0u);
    EXPECT_EQ(dev.GetRenderState(gfx::RenderState::DepthEnable), 0u);
    // Modulate multiplies its two inputs, here for both colour and alpha.
    EXPECT_EQ(dev.GetStageState(0, gfx::StageState::ColorOp), uint32_t(gfx::TextureOp::Modulate));
    EXPECT_EQ(dev.GetStageState(0, gfx::StageState::AlphaOp), uint32_t(gfx::TextureOp::Modulate));
}

TEST_F(Sprites, TranslucentFillFlushesTheOpaqueBatchAndUnbindsTheTexture)
{
    auto texture = Texture(8, 8);
    const float at[2] = {0, 0};
    renderer.DrawTexture(texture.get(), nullptr, at, nullptr, BlendOpaque);
    // The bytes run alpha, red, green, blue, so 128, 255, 0, 0 packs to 0x80FF0000. The fill with
    // this alpha goes to block 1.
    const uint8_t half[4] = {128, 255, 0, 0};
    const FloatRect r{10, 10, 20, 20};
    renderer.FillRect(&r, half);
    EXPECT_EQ(renderer.CurrentBlock(), 1);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 1u);
    // The texture is unbound already, while the fill itself still waits in the batch.
    EXPECT_EQ(rig.Device().BoundTexture(0), nullptr);
    renderer.Flush();
    const auto v = Vertices(4);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].colour, 0x80FF0000u);
    // Vertex 2 is the bottom-right corner, opposite vertex 0.
    EXPECT_EQ(v[2].x, 20.0f);
    EXPECT_EQ(v[2].y, 20.0f);
}

TEST_F(Sprites, TheViewportMovesOnlyPlainDraws)
{
    auto texture = Texture(64, 32);
    const Rect viewport{100, 50, 500, 400};
    rig.facility->SetViewport(&viewport);
    const float at[2] = {10, 20};
    // The viewport's origin is added to the position: 10 + 100 = 110 and 20 + 50 = 70. The 64 x 32
    // texture then reaches to x = 174 and y = 102.
    renderer.DrawTexture(texture.get(), nullptr, at, nullptr, BlendOpaque);
    renderer.Flush();
    auto v = Vertices(4);
    ASSERT_EQ(v.size(), 4u);
    // Top-left, bottom-left, bottom-right, top-right.
    EXPECT_EQ(v[0].x, 110.0f);
    EXPECT_EQ(v[0].y, 70.0f);
    EXPECT_EQ(v[1].y, 102.0f);
    EXPECT_EQ(v[2].x, 174.0f);
    EXPECT_EQ(v[3].y, 70.0f);
    // The vertices are given in screen space, so rhw is 1 and the device applies no transform.
    EXPECT_EQ(v[0].rhw, 1.0f);
    // Half a texel in on every side.
    EXPECT_FLOAT_EQ(v[0].u, 0.5f / 64);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f / 32);
    // The far corner moves the same way as the near one, from 64 to 64.5, so the range still spans
    // 64 texels.
    EXPECT_FLOAT_EQ(v[2].u, 64.5f / 64);
    EXPECT_FLOAT_EQ(v[2].v, 32.5f / 32);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);

    const FloatRect dest{1, 2, 3, 4};
    // The viewport is still set, but stretched and transformed draws use their coordinates as
    // given.
    renderer.DrawTextureStretched(texture.get(), nullptr, &dest, nullptr, BlendOpaque);
    renderer.Flush();
    v = Vertices(4);
    EXPECT_EQ(v[0].x, 1.0f);
    EXPECT_EQ(v[0].y, 2.0f);
    EXPECT_EQ(v[2].x, 3.0f);
    EXPECT_EQ(v[2].y, 4.0f);

    const float turn[4] = {0, -1, 1, 0};  // x' = -y, y' = x
    const float centre[2] = {300, 200};
    // The position is the middle of the texture, so the corners start at half its size, 32 and 16,
    // before the turn.
    renderer.DrawTextureTransformed(texture.get(), nullptr, centre, turn, nullptr, BlendOpaque);
    renderer.Flush();
    v = Vertices(4);
    // Top-left corner (-32, -16) turns to (16, -32) around the centre.
    EXPECT_EQ(v[0].x, 316.0f);
    EXPECT_EQ(v[0].y, 168.0f);
}

TEST_F(Sprites, ATextureChangeFlushesTheBatch)
{
    auto a = Texture(8, 8);
    auto b = Texture(8, 8);
    const float at[2] = {0, 0};
    renderer.DrawTexture(a.get(), nullptr, at, nullptr, BlendOpaque);
    renderer.DrawTexture(a.get(), nullptr, at, nullptr, BlendOpaque);
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 0u);
    // The two quads of a are drawn at this point; the quad of b waits in a new batch.
    renderer.DrawTexture(b.get(), nullptr, at, nullptr, BlendOpaque);
    EXPECT_EQ(rig.log->Calls("DrawIndexed"), (std::vector<std::string>{"DrawIndexed TriangleList 0 8 0 4"}));
    EXPECT_EQ(renderer.QuadCount(), 1);
}

TEST_F(Sprites, NullAndEmptyTexturesDrawNothing)
{
    TextureHandle empty;
    const float at[2] = {0, 0};
    renderer.DrawTexture(nullptr, nullptr, at, nullptr, BlendOpaque);
    renderer.DrawTexture(&empty, nullptr, at, nullptr, BlendOpaque);
    renderer.DrawTextureAligned(&empty, nullptr, 0, at, 0, nullptr, BlendOpaque);
    // A null pointer and a handle without a texture are both skipped before a quad is added.
    EXPECT_EQ(renderer.QuadCount(), 0);
}

TEST_F(Sprites, Alignment)
{
    struct Case {
        const char* what;
        // 2 and 4 act vertically, middle and bottom; 16 and 32 act horizontally, centre and right.
        // imageAlign moves the image back by half or all of its size, screenAlign moves the point
        // forward by half or all of the 800 x 600 screen. Both at 2 | 16 give x = 400 - 32 = 368
        // and y = 300 - 16 = 284. The lower flag of a pair wins, and half of 65 is cut to 32.
        int w, h, imageAlign, screenAlign;
        float x, y;
    };
    const Case cases[] = {
        {"centred on the screen", 64, 32, 2 | 16, 2 | 16, 368, 284},
        {"2 | 4 acts as 2", 64, 32, 2 | 4, 0, 0, -16},
        {"screen 16 | 32 acts as 16", 64, 32, 0, 16 | 32, 400, 0},
        {"bottom right", 64, 32, 4 | 32, 4 | 32, 736, 568},
        {"65 wide moves left by 32", 65, 8, 16, 0, -32, 0},
    };
    for (const Case& c : cases) {
        auto texture = Texture(c.w, c.h);
        const float at[2] = {0, 0};
        renderer.DrawTextureAligned(texture.get(), nullptr, c.imageAlign, at, c.screenAlign, nullptr, BlendOpaque);
        // Flushing in each round makes the next case start at the front of the buffer, where
        // Vertices(1) reads.
        renderer.Flush();
        const auto v = Vertices(1);
        ASSERT_EQ(v.size(), 1u) << c.what;
        EXPECT_EQ(v[0].x, c.x) << c.what;
        EXPECT_EQ(v[0].y, c.y) << c.what;
    }
}

TEST_F(Sprites, FillRectAlignedWithoutRectangleFillsTheScreen)
{
    // Without a rectangle the whole 800 x 600 screen is covered and the alignment flags shift
    // nothing. The missing colour leaves the fill in block 0.
    renderer.FillRectAligned(nullptr, 2 | 16, nullptr);
    renderer.Flush();
    const auto v = Vertices(4);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_EQ(v[2].x, 800.0f);
    EXPECT_EQ(v[2].y, 600.0f);
    EXPECT_EQ(renderer.CurrentBlock(), 0);
}

TEST_F(Sprites, ViewportAlignedMovesByTheDisplayMode)
{
    // Centred on both axes: 400 - 100 = 300 and 300 - 50 = 250, with the size kept at 200 x 100.
    const Rect r{-100, -50, 100, 50};
    SetViewportAligned(*rig.facility, &r, 2 | 16);
    EXPECT_EQ(rig.facility->viewport.left, 300);
    EXPECT_EQ(rig.facility->viewport.top, 250);
    EXPECT_EQ(rig.facility->viewportWidth, 200);
    EXPECT_EQ(rig.facility->viewportHeight, 100);
    // Null gives the full screen width from 0, and the flags for bottom and right do not move it.
    SetViewportAligned(*rig.facility, nullptr, 4 | 32);
    EXPECT_EQ(rig.facility->viewport.left, 0);
    EXPECT_EQ(rig.facility->viewportWidth, 800);
}

TEST_F(Sprites, FillRectFDrawsAtOnce)
{
    // No Flush() follows: the draw call is made inside, and null is accepted for all three
    // arguments.
    renderer.FillRectF(nullptr, nullptr, nullptr);
    EXPECT_EQ(rig.log->Calls("DrawIndexed"), (std::vector<std::string>{"DrawIndexed TriangleList 0 4 0 2"}));
    EXPECT_EQ(renderer.QuadCount(), 0);
}

TEST_F(Sprites, DrawsSpriteTilesWithAndWithoutClip)
{
    // 2 x 2 tiles of 32 x 16.
    Sprite sprite;
    sprite.width = 64;
    sprite.height = 32;
    sprite.columns = sprite.rows = 2;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            SpriteTile t;
            t.rect = Rect{col * 32, row * 16, col * 32 + 32, row * 16 + 16};
            // Each tile has a texture of its own, so going from one tile to the next flushes, and
            // the number of draw calls equals the number of tiles drawn.
            t.handle = Texture(32, 16);
            sprite.tiles.push_back(std::move(t));
        }
    }
    const float at[2] = {100.7f, 50.2f};

    // Drops what creating the tile textures has logged.
    rig.log->Clear();
    renderer.DrawSprite(&sprite, nullptr, at, nullptr, BlendOpaque);
    renderer.Flush();
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 4u);  // one texture per tile
    auto v = Vertices(1);
    // Without a window the fraction of the position is kept; with one it is cut off, as the 100.0
    // and 50.0 further down show.
    EXPECT_FLOAT_EQ(v[0].x, 100.7f + 32);  // the last tile: (32, 16)
    EXPECT_FLOAT_EQ(v[0].y, 50.2f + 16);

    // A window touching the right-hand tiles only along their left edge skips them.
    rig.log->Clear();
    // The window ends at x = 32, just where the right-hand tiles begin, so their overlap has no
    // width.
    const Rect edge{0, 0, 32, 32};
    renderer.DrawSprite(&sprite, &edge, at, nullptr, BlendOpaque);
    renderer.Flush();
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 2u);

    // A window across all four tiles: each part lands at its place in the window.
    rig.log->Clear();
    const Rect window{20, 10, 40, 20};
    renderer.DrawSprite(&sprite, &window, at, nullptr, BlendOpaque);
    renderer.Flush();
    EXPECT_EQ(rig.log->Count("DrawIndexed"), 4u);
    v = Vertices(4);  // the last part: tile (32, 16), rectangle (32, 16, 40, 20)
    // The part's place is its offset from the window's corner: (32 - 20, 16 - 10) = (12, 6) to (40
    // - 20, 20 - 10) = (20, 10), added to the position cut to (100, 50).
    EXPECT_EQ(v[0].x, 100.0f + 12);
    EXPECT_EQ(v[0].y, 50.0f + 6);
    EXPECT_EQ(v[2].x, 100.0f + 20);
    EXPECT_EQ(v[2].y, 50.0f + 10);
    // Sprite coordinates on a wrapping tile: u from (32.5) / 32.
    EXPECT_FLOAT_EQ(v[0].u, 32.5f / 32);

    // Aligned: centred on the screen.
    renderer.DrawSpriteAligned(&sprite, nullptr, 2 | 16, at, 0, nullptr, BlendOpaque);
    renderer.Flush();
    v = Vertices(1);
    EXPECT_FLOAT_EQ(v[0].x, 100.7f - 32 + 32);
    EXPECT_FLOAT_EQ(v[0].y, 50.2f - 16 + 16);
}

TEST_F(Sprites, TextDrawsGlyphsWithShadowFirst)
{
    auto sheet = Texture(64, 16);
    Font font;
    font.sheet = sheet.get();
    font.size = 12;
    // The width of 7.9 makes truncation visible: the glyph is drawn 7 wide and the next one starts
    // 7 further on.
    font.glyphs[uint8_t('A')] = FloatRect{0, 0, 7.9f, 12};
    font.glyphs[uint8_t('B')] = FloatRect{10, 0, 16, 12};
    const uint8_t colour[4] = {255, 10, 20, 30};
    const float at[2] = {20.9f, 30.5f};
    renderer.DrawText(SharedString("AB"), at, 0, colour, &font, true);
    EXPECT_EQ(renderer.CurrentBlock(), 1);
    // Two glyphs, each with a shadow quad and a face quad.
    EXPECT_EQ(renderer.QuadCount(), 4);
    renderer.Flush();
    // Vertices 0 to 7 are the shadow and face of A, 8 to 15 those of B.
    const auto v = Vertices(16);
    ASSERT_EQ(v.size(), 16u);
    // Shadow of A at (x + 5, trunc(y + 2)), black at half alpha, then A at (20, 30).
    EXPECT_EQ(v[0].x, 25.0f);
    EXPECT_EQ(v[0].y, 32.0f);
    // The shadow takes half the text's alpha, rounded down: 255 / 2 = 127 = 0x7F.
    EXPECT_EQ(v[0].colour, 0x7F000000u);
    EXPECT_EQ(v[4].x, 20.0f);
    EXPECT_EQ(v[4].y, 30.0f);
    EXPECT_EQ(v[4].colour, 0xFF0A141Eu);
    EXPECT_EQ(v[6].x, 27.0f);  // the advance is the truncated width, 7
    // B starts after A.
    EXPECT_EQ(v[12].x, 27.0f);
    // B's cell starts at 10 on a sheet 64 wide, plus the half texel.
    EXPECT_FLOAT_EQ(v[12].u, 10.5f / 64);

    // An empty string draws nothing; a NUL ends the text.
    renderer.DrawText(SharedString(""), at, 0, nullptr, &font, false);
    EXPECT_EQ(renderer.QuadCount(), 0);
    // The explicit length of 3 gets the NUL and the B into the view; drawing stops at the NUL,
    // which leaves the shadow and face of A.
    renderer.DrawText(SharedString(std::string_view("A\0B", 3)), at, 0, nullptr, &font, true);
    EXPECT_EQ(renderer.QuadCount(), 2);
    renderer.Flush();
    EXPECT_EQ(Vertices(1)[0].colour, 0x7F000000u);  // no colour: shadow alpha 127
    // A range draws only its characters.
    const Range second{1, 1};
    // The first vertex then has the u of B, 10.5 / 64, so A was left out and not merely drawn
    // earlier.
    renderer.DrawTextRange(SharedString("AB"), &second, at, 0, nullptr, &font, false);
    renderer.Flush();
    EXPECT_FLOAT_EQ(Vertices(1)[0].u, 10.5f / 64);
}

}  // namespace
}  // namespace zk
