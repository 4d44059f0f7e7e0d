// Fonts: character sets, text widths and breaks, and the glyph sheet laid out from a system
// face through the font port.
#include "engine/base/Font.h"
#include "engine/render/GdiFont.h"
#include "engine/render/Texture.h"
#include "engine/render/tests/TextureTestSupport.h"
#include "port/font/RasterFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace zk {
namespace {

std::unique_ptr<port::font::RasterFont> Arial(int size)
{
    port::font::FontRequest request;
    request.face = "Arial";
    // In Windows font requests a negative height means the height of the characters and not of the
    // whole cell.
    request.height = -port::font::PointsToPixels(size);
    request.weight = 700;
    return port::font::RasterFont::Create(request);
}

std::vector<uint8_t> AllCharacters()
{
    std::vector<uint8_t> all;
    // With 26 capitals, the sizes checked in the next test add up to 26 + 26 + 10 + 33 + 161 =
    // 256, one for each byte value.
    for (int flag : {CharsLower, CharsUpper, CharsDigits, CharsPunctuation, CharsHigh}) {
        const auto set = CharacterSet(flag);
        all.insert(all.end(), set.begin(), set.end());
    }
    return all;
}

TEST(Font, CharacterSets)
{
    EXPECT_EQ(CharacterSet(CharsLower).size(), 26u);
    EXPECT_EQ(CharacterSet(CharsUpper).front(), 'A');
    EXPECT_EQ(CharacterSet(CharsDigits).size(), 10u);
    const auto punctuation = CharacterSet(CharsPunctuation);
    // Space to '~' is 95 codes; without 52 letters and 10 digits, 33 are left.
    EXPECT_EQ(punctuation.size(), 33u);
    EXPECT_EQ(punctuation.front(), ' ');
    EXPECT_EQ(punctuation.back(), '~');
    const auto high = CharacterSet(CharsHigh);
    // The set runs past 255 and starts again at 0: 127 to 255 are 129 codes and 0 to 31 another
    // 32. That is why its last entry is 31.
    EXPECT_EQ(high.size(), 161u);
    EXPECT_EQ(high.front(), 127);
    EXPECT_EQ(high.back(), 31);
    // A number that is not the flag of a set gives an empty set.
    EXPECT_TRUE(CharacterSet(3).empty());
    EXPECT_TRUE(CharacterSet(32).empty());
}

TEST(Font, SheetWidthFollowsTheSize)
{
    // The sizes stand on both sides of each step: 10 and 11, 20 and 21, 40 and 41.
    const std::pair<int, int> cases[] = {{10, 256}, {11, 512}, {15, 512}, {20, 512},
                                         {21, 1024}, {40, 1024}, {41, 2048}};
    const std::vector<uint8_t> all = AllCharacters();
    for (const auto& [size, width] : cases) {
        EXPECT_EQ(FontSheetWidth(size), width) << size;
        auto raster = Arial(size);
        ASSERT_NE(raster, nullptr);
        // One rectangle for each byte value, zeroed so that a character without a glyph keeps an
        // empty one.
        FloatRect glyphs[256] = {};
        ImageRecord sheet;
        BuildFontSheet(all, *raster, size, glyphs, sheet);
        ASSERT_EQ(sheet.levels.size(), 1u);
        const TextureLevel& level = sheet.levels[0];
        EXPECT_EQ(level.width, width) << size;
        // The height is the width halved while half of it still holds every line.
        float bottom = 0;
        for (const FloatRect& g : glyphs) bottom = std::max(bottom, g.y1);
        EXPECT_GE(float(level.height), bottom) << size;
        // Either the sheet is still square, or halving it once more would leave no more than one
        // line of room below the glyphs. A sheet 2048 wide whose glyphs end at 300 may be 512
        // high, but 1024 would need a line of at least 212 pixels.
        EXPECT_TRUE(level.height == width || float(level.height / 2) <= bottom + float(port::font::PointsToPixels(size)))
            << size;
        EXPECT_EQ(level.pixels.size(), size_t(level.width) * size_t(level.height) * 4);
    }
}

TEST(Font, GlyphsCarryCoverageAsAlpha)
{
    auto raster = Arial(15);
    ASSERT_NE(raster, nullptr);
    FloatRect glyphs[256] = {};
    ImageRecord sheet;
    BuildFontSheet(AllCharacters(), *raster, 15, glyphs, sheet);
    EXPECT_EQ(sheet.sourceFormat, TextureModeArgb32);
    EXPECT_EQ(sheet.wrapU, 0);
    EXPECT_EQ(sheet.wrapV, 0);
    EXPECT_EQ(sheet.fullAlpha, 1);
    EXPECT_EQ(sheet.allowCompression, 0);
    // Codes below 32 never get a glyph; space and the Euro sign (0x80 in Windows-1252) do.
    EXPECT_EQ(glyphs[10].x1, 0.0f);
    EXPECT_GT(glyphs[uint8_t(' ')].x1 - glyphs[uint8_t(' ')].x0, 0.0f);
    EXPECT_GT(glyphs[0x80].x1 - glyphs[0x80].x0, 0.0f);
    // Inside 'W' there is ink; every pixel's alpha is its largest colour channel.
    const TextureLevel& level = sheet.levels[0];
    const FloatRect& w = glyphs[uint8_t('W')];
    int ink = 0;
    for (int y = int(w.y0); y < int(w.y1); ++y) {
        for (int x = int(w.x0); x < int(w.x1); ++x) {
            // Four bytes a pixel, row after row, with alpha as the last of the four.
            const uint8_t* p = &level.pixels[(size_t(y) * size_t(level.width) + size_t(x)) * 4];
            EXPECT_EQ(p[3], std::max({p[0], p[1], p[2]}));
            // Counts pixels that are more than half covered. Asking for more than 20 shows that a
            // letter was drawn without fixing its exact shape.
            ink += p[3] > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20);
}

TEST(Font, GlyphsThatDoNotFitStayInsideTheSheet)
{
    // At 200 points the glyphs need far more rows than a 2048 sheet has.
    auto raster = Arial(200);
    ASSERT_NE(raster, nullptr);
    FloatRect glyphs[256] = {};
    ImageRecord sheet;
    BuildFontSheet(AllCharacters(), *raster, 200, glyphs, sheet);
    const TextureLevel& level = sheet.levels[0];
    EXPECT_EQ(level.width, 2048);
    EXPECT_EQ(level.height, 2048);
    // Both vertical edges are held at 2048, so a glyph that starts below the sheet ends up with no
    // height and points at no pixels outside it.
    for (const FloatRect& g : glyphs) {
        EXPECT_GE(g.x0, 0.0f);
        EXPECT_LE(g.x1, 2048.0f);
        EXPECT_LE(g.y0, 2048.0f);
        EXPECT_LE(g.y1, 2048.0f);
    }
    // Code 255 is the last one laid out that gets a glyph, as the codes 0 to 31 after it have
    // none.
    EXPECT_EQ(glyphs[255].y0, 2048.0f);  // the last ones lie wholly below the sheet
}

TEST(Font, TextWidthAndBreaks)
{
    std::unique_ptr<Font> font(CreateFont(CharsDigits, "Arial", 15, true, false));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->size, 15);
    const float one = font->glyphs[uint8_t('1')].x1 - font->glyphs[uint8_t('1')].x0;
    EXPECT_GT(one, 0.0f);
    EXPECT_EQ(font->glyphs[uint8_t('A')].x1, 0.0f);
    // 'A' is not in the digit set. Its rectangle is empty, so it adds nothing to the width.
    EXPECT_EQ(font->GetTextWidth("A1"), one);
    // The length of 3 keeps the zero byte inside the text, where it neither ends the measuring nor
    // adds width. The literal is split because "\01" would be read as one octal escape.
    EXPECT_EQ(font->GetTextWidth(SharedString(std::string_view("1\0" "1", 3))), 2 * one);

    const SharedString text("1111");
    const Range range{1, 3};
    // The answer is an index into the whole text, not into the range: 1, the start of the range,
    // when nothing fits, and 4 when all three digits do.
    EXPECT_EQ(font->FindBreak(text, 0.0f, &range), 1);
    EXPECT_EQ(font->FindBreak(text, 1000.0f, &range), 4);
    EXPECT_EQ(font->FindBreak(text, one * 1.5f, &range), 2);
    // Two digits would fill this width exactly, yet the answer is the same as for one and a half:
    // a digit that ends right at the limit does not count as fitting.
    EXPECT_EQ(font->FindBreak(text, one * 2.0f, &range), 2);
}

TEST(Font, TheSheetBecomesATextureThroughTheManager)
{
    // The rig has to stand before the font is made, as the sheet becomes a device texture only
    // when there is a texture manager to take it.
    testing::EngineRig rig;
    std::unique_ptr<Font> font(CreateFont(CharsAll, "Arial", 15, true, false));
    ASSERT_NE(font->sheet, nullptr);
    ASSERT_FALSE(font->sheet->IsEmpty());
    const DeviceTexture* record = font->sheet->Record();
    ASSERT_NE(record->texture, nullptr);
    EXPECT_EQ(record->width, 512);
    EXPECT_EQ(record->addressU, uint32_t(port::gfx::TextureAddress::Clamp));
    const auto created = rig.log->Calls("CreateTexture");
    ASSERT_EQ(created.size(), 1u);
    // A match at position 0 makes this a test of the beginning. The height is left open because it
    // depends on how many lines the glyphs fill.
    EXPECT_EQ(created[0].rfind("CreateTexture 512 ", 0), 0u);
    EXPECT_NE(created[0].find(" A8R8G8B8"), std::string::npos);
}

TEST(Font, WithoutATextureManagerTheSheetIsEmpty)
{
    // Without a texture manager the sheet handle is empty but present.
    std::unique_ptr<Font> font(CreateFont(CharsAll, "Arial", 12, true, false));
    ASSERT_NE(font->sheet, nullptr);
    EXPECT_TRUE(font->sheet->IsEmpty());
    // The glyph rectangles are filled in all the same, so text can be measured without a device.
    EXPECT_GT(font->glyphs[uint8_t('a')].x1, 0.0f);
}

}  // namespace
}  // namespace zk
