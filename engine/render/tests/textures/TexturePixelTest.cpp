// Sprites and text on the OpenGL device, headless: a tiled 800 x 600 sprite must come out texel
// for pixel across its tile seams, and text in the default font must show the glyph sheet's
// pixels unblurred. The picture is written under $ZK_TEST_BINARY_DIR/textures/ for a reviewer.
#include "engine/base/Engine.h"
#include "engine/render/D3D8SpriteRenderer.h"
#include "engine/render/GdiFont.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "port/font/RasterFont.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zk {
namespace {

namespace gfx = port::gfx;

// Two tests each write an image to a .zkt file, load it back through a factory, draw it with the
// sprite renderer and compare the captured frame with pixels worked out on the CPU. One covers a
// tiled sprite and text, the other a mip chain that runs down to an empty level. The Engine takes
// ownership of the facility while the tests keep raw pointers to it and its sprite renderer, so
// those pointers hold only until engine.reset().
constexpr int Width = 800;
constexpr int Height = 600;

// Every pixel of the sprite has its own colour.
uint32_t Pattern(int x, int y)
{
    // Red and green carry the low bytes of x and y; blue carries bits 8 and 9 of x at its top and
    // of y just below, which keeps colours distinct past 255. Pixel (600, 300) gives 0xFF582C90,
    // while (88, 44), with the same low bytes, gives 0xFF582C00.
    return 0xFF000000u | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | (uint32_t((x >> 8) & 3) << 6) |
           (uint32_t((y >> 8) & 3) << 4);
}

int ChannelDistance(uint32_t a, uint32_t b)
{
    // The largest difference over red, green and blue; alpha is ignored. Each byte becomes an int
    // before the subtraction, so a negative difference does not wrap.
    int worst = 0;
    for (int shift : {16, 8, 0}) worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

TEST(TexturesOnGL, TiledSpriteAndDefaultFontRenderSharp)
{
    testing::DataDir data;
    auto engine = std::make_unique<Engine>();
    std::unique_ptr<D3D8RenderFacility> owned;
    ASSERT_TRUE(testing::StartOnGL(owned, Width, Height));
    // Taken before the move below, which leaves owned empty.
    D3D8RenderFacility* facility = owned.get();
    engine->renderFacility = std::move(owned);
    engine->renderReady = true;
    auto* sprites = dynamic_cast<D3D8SpriteRenderer*>(facility->spriteRenderer);
    ASSERT_NE(sprites, nullptr);

    // The sprite, stored uncompressed with full alpha so that it keeps every bit.
    ImageRecord image = testing::MakeImage(Width, Height, Pattern);
    image.allowCompression = 0;
    image.fullAlpha = 1;
    ASSERT_TRUE(WriteZkt("Menu/Backdrop.zkt", image, false));
    FileSpriteFactory factory;
    factory.directories.emplace_back("Menu");
    std::unique_ptr<Sprite> sprite(factory.Get("Backdrop.zkt", true));
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->columns, 3);  // 512, 256, 32
    EXPECT_EQ(sprite->tiles[1].rect.left, 512);
    EXPECT_EQ(sprite->tiles[2].rect.left, 768);

    engine->defaultFont.reset(CreateFont(CharsAll, "Arial", 15, true, false));
    ASSERT_FALSE(engine->defaultFont->sheet->IsEmpty());

    const SharedString text("Corvane II: 1234 W\xE9");
    const int textX = 40;
    const int textY = 30;
    const FloatRect box{20, 20, 360, 70};
    // Alpha comes first: opaque black.
    const uint8_t black[4] = {255, 0, 0, 0};
    // Both frames draw the same picture, so the check does not depend on which of them the capture
    // reads.
    for (int frame = 0; frame < 2; ++frame) {
        facility->BeginScene();
        facility->Clear(ClearColor | ClearDepth);
        const float origin[2] = {0, 0};
        sprites->DrawSprite(sprite.get(), nullptr, origin, nullptr, BlendOpaque);
        // Drawn after the sprite and before the text: the expected glyph values further down hold
        // only over black.
        sprites->FillRect(&box, black);
        const float at[2] = {float(textX), float(textY)};
        sprites->DrawText(text, at, 0, nullptr, nullptr, false);
        sprites->Flush();
        facility->EndScene();
    }
    RenderFacility::PixelArray pixels;
    facility->CaptureFrontBuffer(&pixels);
    ASSERT_EQ(pixels.size(), size_t(Width) * Height);
    testing::SavePpm("textures", "sprite_and_text", pixels, Width, Height);

    // Outside the box every pixel is its own texel, across the seams at 512 and 768 too.
    int wrong = 0;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // The box is half-open, so x 20 to 359 and y 20 to 69 are skipped and its right and
            // bottom neighbours are still checked.
            if (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) continue;
            if (ChannelDistance(pixels[size_t(y) * Width + size_t(x)], Pattern(x, y)) > 1) {
                // Every mismatch is counted, but only the first five are reported, since a shifted
                // picture could fail at hundreds of thousands of pixels.
                if (++wrong <= 5) ADD_FAILURE() << "sprite pixel (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0);

    // Each glyph shows its sheet pixels one for one: white ink of coverage c blended over black
    // gives c * c / 255.
    port::font::FontRequest request{"Arial", -port::font::PointsToPixels(15), 700, false};
    // A second sheet is built here on the CPU, from the same face and size as the default font, to
    // serve as the reference.
    auto raster = port::font::RasterFont::Create(request);
    ASSERT_NE(raster, nullptr);
    FloatRect glyphs[256] = {};
    ImageRecord sheet;
    std::vector<uint8_t> all;
    for (int c = 0; c < 256; ++c) all.push_back(uint8_t(c));
    BuildFontSheet(all, *raster, 15, glyphs, sheet);
    const TextureLevel& level = sheet.levels[0];
    int x = textX;
    int inked = 0;
    wrong = 0;
    for (const char ch : text.View()) {
        // The cast matters for \xE9: where char is signed it would be a negative index.
        const FloatRect& g = glyphs[uint8_t(ch)];
        EXPECT_EQ(g.x0, engine->defaultFont->glyphs[uint8_t(ch)].x0);
        for (int j = 0; j < int(g.y1 - g.y0); ++j) {
            for (int i = 0; i < int(g.x1 - g.x0); ++i) {
                // Four bytes per texel, of which the first is read as the coverage. A coverage of
                // 128 gives 128 * 128 / 255 = 64 in each channel.
                const uint8_t c = level.pixels[(size_t(g.y0 + j) * size_t(level.width) + size_t(g.x0 + i)) * 4];
                const uint32_t v = uint32_t(c) * c / 255;
                const uint32_t want = 0xFF000000u | (v << 16) | (v << 8) | v;
                // Counts strongly covered pixels, because a blank sheet drawn as nothing would
                // match black everywhere and pass.
                inked += c > 200 ? 1 : 0;
                if (ChannelDistance(pixels[size_t(textY + j) * Width + size_t(x + i)], want) > 2) {
                    if (++wrong <= 5) ADD_FAILURE() << "glyph '" << ch << "' pixel (" << i << ", " << j << ")";
                }
            }
        }
        // The next glyph starts where this cell ends, with no extra spacing; a different advance
        // in DrawText would shift all later comparisons.
        x += int(g.x1) - int(g.x0);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inked, 100);

    // Shutdown in the engine's order: the sprite's textures go before the facility.
    sprite.reset();
    // The factory lives until the end of the test, past engine.reset(), so its list has to be
    // emptied by hand.
    factory.loaded.clear();
    engine.reset();
}

TEST(TexturesOnGL, ANonSquareFullChainDrawsTextured)
{
    // 256 x 64 halved down to 2 x 0: eight levels of one colour, the last without pixels.
    testing::DataDir data;
    auto engine = std::make_unique<Engine>();
    std::unique_ptr<D3D8RenderFacility> owned;
    ASSERT_TRUE(testing::StartOnGL(owned, 320, 100));
    D3D8RenderFacility* facility = owned.get();
    engine->renderFacility = std::move(owned);
    engine->renderReady = true;
    auto* sprites = dynamic_cast<D3D8SpriteRenderer*>(facility->spriteRenderer);
    ASSERT_NE(sprites, nullptr);

    constexpr uint32_t Colour = 0xFF20A0E0u;
    ImageRecord chain;
    chain.sourceFormat = TextureModeArgb32;
    chain.allowCompression = 0;
    chain.fullAlpha = 1;
    for (int i = 0; i < 8; ++i) {
        TextureLevel level;
        // The sizes are not clamped to 1: level 6 is 4 x 1 and level 7 is 2 x 0, for which the
        // pixel loop adds nothing.
        level.width = 256 >> i;
        level.height = 64 >> i;
        for (int p = 0; p < level.width * level.height; ++p)
            for (int shift : {0, 8, 16, 24}) level.pixels.push_back(uint8_t(Colour >> shift));
        chain.levels.push_back(std::move(level));
    }
    ASSERT_EQ(chain.levels[7].height, 0);
    ASSERT_TRUE(WriteZkt("Textures/Chain.zkt", chain, true));
    FileTextureFactory factory;
    factory.directories.emplace_back("Textures");
    std::unique_ptr<TextureHandle> texture(factory.Get("Chain.zkt", true));
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->Record(), nullptr);
    ASSERT_NE(texture->Record()->texture, nullptr);

    // Full size, and squeezed into one pixel, where the smallest levels are sampled.
    for (int frame = 0; frame < 2; ++frame) {
        facility->BeginScene();
        facility->Clear(ClearColor | ClearDepth);
        const float at[2] = {10, 10};
        sprites->DrawTexture(texture.get(), nullptr, at, nullptr, BlendOpaque);
        // One pixel wide and high, so 256 texels across and 64 down shrink into it.
        const FloatRect dot{300, 10, 301, 11};
        sprites->DrawTextureStretched(texture.get(), nullptr, &dot, nullptr, BlendOpaque);
        sprites->Flush();
        facility->EndScene();
    }
    RenderFacility::PixelArray pixels;
    facility->CaptureFrontBuffer(&pixels);
    ASSERT_EQ(pixels.size(), size_t(320) * 100);
    testing::SavePpm("textures", "non_square_chain", pixels, 320, 100);
    auto at = [&](int x, int y) { return pixels[size_t(y) * 320 + size_t(x)]; };
    EXPECT_TRUE(testing::Near(at(10, 10), Colour, 2));
    EXPECT_TRUE(testing::Near(at(10 + 128, 10 + 32), Colour, 2));
    // The last texel of the full-size copy, at (265, 73); the two checks before it take the first
    // texel and the middle.
    EXPECT_TRUE(testing::Near(at(10 + 255, 10 + 63), Colour, 2));
    EXPECT_TRUE(testing::Near(at(300, 10), Colour, 8));
    // Outside both quads, so it must hold exactly the cleared black.
    EXPECT_TRUE(testing::Near(at(5, 5), 0xFF000000u, 0));

    texture.reset();
    factory.loaded.clear();
    engine.reset();
}

}  // namespace
}  // namespace zk
