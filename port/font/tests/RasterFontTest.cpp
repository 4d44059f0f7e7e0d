/*
 * Checks a RasterFont from four sides: which font file a request resolves to, the metrics it
 * reports, the Windows-1252 byte mapping, and the pixels DrawChar leaves behind. MakeFont creates
 * the fonts. GuardedBitmap supplies targets surrounded by zeroed guard bytes, and FindInk and Ink
 * reduce a drawing to a bounding box or a coverage sum that the tests compare with the font's own
 * metrics. The expected file names and cell numbers belong to Liberation Sans, so fontconfig must
 * resolve "Arial" to that family.
 */
#include "port/font/Cp1252.h"
#include "port/font/RasterFont.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <vector>

using port::font::BitmapView;
using port::font::Cp1252ToUnicode;
using port::font::FontRequest;
using port::font::PointsToPixels;
using port::font::RasterFont;

namespace {

// Reports a failed creation through EXPECT, because ASSERT cannot be used in a function that
// returns a value. The result may therefore be null, and callers test it before use.
std::unique_ptr<RasterFont> MakeFont(const char* face, int height, int weight = 400, bool underline = false)
{
    std::string error;
    auto font = RasterFont::Create(FontRequest{face, height, weight, underline}, &error);
    EXPECT_NE(font, nullptr) << error;
    return font;
}

// A target image inside a larger buffer: guard rows above and below, guard columns on the
// right of every row (the pitch is wider than the image). Any ink in the guard is a write
// outside the target.
struct GuardedBitmap {
    static constexpr int kGuard = 24;
    // The declaration order matters: pitch is initialised from the width and buffer is then sized
    // from pitch. A 30x20 image gets a pitch of 54 and 68 rows, 3672 bytes in all.
    int width;
    int height;
    int pitch;
    std::vector<std::uint8_t> buffer;

    GuardedBitmap(int w, int h) : width(w), height(h), pitch(w + kGuard),
        buffer(static_cast<size_t>(pitch) * (h + 2 * kGuard), 0) {}

    // The view starts kGuard rows into the buffer, and At applies the same offset, so image row 0
    // means the same bytes to both.
    BitmapView View() { return {buffer.data() + kGuard * pitch, width, height, pitch}; }
    std::uint8_t At(int x, int y) const { return buffer[(kGuard + y) * pitch + x]; }

    // A write at x = -1 lands in the right guard column of the row above, so guard columns on one
    // side catch overruns on both.
    bool GuardClean() const
    {
        for (int row = 0; row < height + 2 * kGuard; ++row)
            for (int col = 0; col < pitch; ++col) {
                const bool inside = row >= kGuard && row < kGuard + height && col < width;
                if (!inside && buffer[row * pitch + col] != 0)
                    return false;
            }
        return true;
    }
    // Sums coverage rather than counting pixels, so both larger and darker shapes raise the
    // result.
    long long Ink() const
    {
        long long sum = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                sum += At(x, y);
        return sum;
    }
};

// Bounds are inclusive. A bitmap without ink keeps left and top at INT_MAX and right and bottom at
// -1.
struct InkBox {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
};

InkBox FindInk(const GuardedBitmap& bitmap)
{
    InkBox box;
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            if (bitmap.At(x, y)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Lays out bytes 32-255 the way a font sheet is filled: left to right, 4 pixels apart,
// a new line of cell height + 1 when the next glyph would not fit.
std::vector<std::uint8_t> DrawSheet(const RasterFont& font, int size)
{
    std::vector<std::uint8_t> pixels(static_cast<size_t>(size) * size, 0);
    const BitmapView view{pixels.data(), size, size, size};
    int x = 0;
    int y = 0;
    for (int c = 32; c < 256; ++c) {
        const int w = font.CharWidth(static_cast<std::uint8_t>(c));
        // Keeps two spare columns at the right edge: on a 512-pixel sheet, x = 500 with an advance
        // of 11 gives 513 and wraps. Nothing limits y, so rows below the sheet depend on
        // DrawChar's clipping.
        if (x + w + 2 > size) {
            y += font.CellHeight() + 1;
            x = 0;
        }
        font.DrawChar(view, x, y, static_cast<std::uint8_t>(c));
        x += w + 4;
    }
    return pixels;
}

} // namespace

// Weights 599 and 600 pin both sides of the bold threshold, weight 0 must select the regular face,
// and "arial" shows that letter case does not matter.
TEST(RasterFont, FaceResolution)
{
    struct Case {
        const char* face;
        int weight;
        const char* file;
        bool bold;
    };
    const Case cases[] = {
        {"Arial", 400, "LiberationSans-Regular.ttf", false},
        {"Arial", 0, "LiberationSans-Regular.ttf", false},
        {"Arial", 599, "LiberationSans-Regular.ttf", false},
        {"Arial", 600, "LiberationSans-Bold.ttf", true},
        {"Arial", 700, "LiberationSans-Bold.ttf", true},
        {"arial", 700, "LiberationSans-Bold.ttf", true},
    };
    for (const Case& c : cases) {
        auto font = MakeFont(c.face, -20, c.weight);
        ASSERT_NE(font, nullptr);
        // Just the file name is compared, as the directory differs between systems.
        EXPECT_EQ(std::filesystem::path(font->FilePath()).filename(), c.file) << c.face << " " << c.weight;
        EXPECT_EQ(font->FamilyName(), "Liberation Sans");
        EXPECT_EQ(font->IsBold(), c.bold) << c.weight;
    }
    // An unknown family gets a substitute rather than nothing, as on the system it was made for.
    auto substitute = MakeFont("No Such Face Qzx", -20, 700);
    ASSERT_NE(substitute, nullptr);
    EXPECT_GT(substitute->CharWidth('W'), 0);
}

TEST(RasterFont, SizesFollowTheHeightConvention)
{
    // Points times 96/72, rounded: 8 gives 10.67 and so 11, 10 gives 13.33 and so 13, 35 gives
    // 46.67 and so 47. The negative case shows that rounding mirrors around zero.
    for (auto [points, pixels] : {std::pair{15, 20}, {8, 11}, {10, 13}, {35, 47}, {9, 12}, {0, 0}, {-15, -20}})
        EXPECT_EQ(PointsToPixels(points), pixels) << points;

    // Negative: the em height. Liberation Sans (like Arial) has a cell of 2288/2048 em.
    auto em = MakeFont("Arial", -20);
    ASSERT_NE(em, nullptr);
    EXPECT_EQ(em->EmHeight(), 20);
    EXPECT_EQ(em->Ascent(), 18);
    EXPECT_EQ(em->Descent(), 4);
    EXPECT_EQ(em->CellHeight(), 22);

    // Positive: the cell height, met exactly.
    for (int cell : {12, 23, 47}) {
        auto font = MakeFont("Arial", cell);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->CellHeight(), cell);
        EXPECT_EQ(font->Ascent() + font->Descent(), cell);
        // The em is whole pixels, so it can only approximate the ratio: a cell of 23 asks for
        // 20.59, and one pixel of tolerance covers the rounding.
        EXPECT_NEAR(font->EmHeight(), cell * 2048.0 / 2288.0, 1.0);
    }

    auto defaulted = MakeFont("Arial", 0);
    ASSERT_NE(defaulted, nullptr);
    EXPECT_EQ(defaulted->EmHeight(), 16);

    // Extreme heights must fail with a message. INT_MIN is included because its negation does not
    // fit in an int.
    for (int height : {INT_MIN, INT_MAX, -16385, 16385}) {
        std::string error;
        EXPECT_EQ(RasterFont::Create(FontRequest{"Arial", height, 400, false}, &error), nullptr) << height;
        EXPECT_FALSE(error.empty());
    }
}

TEST(RasterFont, AdvancesAreProportionalAndAddUp)
{
    for (int weight : {400, 700}) {
        auto font = MakeFont("Arial", -20, weight);
        ASSERT_NE(font, nullptr);
        const int w = font->CharWidth('W');
        const int i = font->CharWidth('i');
        // Rules out a fixed-pitch substitute, where both advances would be equal.
        EXPECT_GT(w, 2 * i);
        EXPECT_GE(w, 16);
        EXPECT_LE(w, 22);
        EXPECT_GT(font->CharWidth(' '), 0);
        // Figures share one width so that numbers line up.
        for (char d = '1'; d <= '9'; ++d)
            EXPECT_EQ(font->CharWidth(static_cast<std::uint8_t>(d)), font->CharWidth('0')) << d;

        // Mixes ASCII with three bytes above 0x7F. The space after \x96 also ends the hex escape,
        // which would otherwise swallow following hex digits.
        const std::string text = "Wing 7 \x80\xE9\x96 ok";
        int sum = 0;
        for (char c : text)
            sum += font->CharWidth(static_cast<std::uint8_t>(c));
        const auto extent = font->MeasureText(text);
        EXPECT_EQ(extent.width, sum);
        EXPECT_EQ(extent.height, font->CellHeight());
        EXPECT_EQ(font->MeasureText("").width, 0);
        EXPECT_EQ(font->MeasureText("").height, font->CellHeight());
    }
    auto regular = MakeFont("Arial", -20, 400);
    auto bold = MakeFont("Arial", -20, 700);
    ASSERT_TRUE(regular && bold);
    // A single glyph may round to the same advance in both weights, so equality is allowed here;
    // over a whole string the bold text must be strictly wider.
    EXPECT_GE(bold->CharWidth('W'), regular->CharWidth('W'));
    EXPECT_GT(bold->MeasureText("Bold text").width, regular->MeasureText("Bold text").width);
}

TEST(RasterFont, Windows1252Bytes)
{
    struct Case {
        std::uint8_t byte;
        char32_t codePoint;
    };
    // Covers both ends of the 0x80-0x9F block, where Windows-1252 departs from Latin-1, and its
    // five undefined bytes, which map to 0.
    const Case table[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0}, {0x82, 0x201A},
        {0x8A, 0x0160}, {0x8D, 0}, {0x8F, 0}, {0x90, 0}, {0x91, 0x2018}, {0x96, 0x2013},
        {0x99, 0x2122}, {0x9D, 0}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case& c : table)
        EXPECT_EQ(Cp1252ToUnicode(c.byte), c.codePoint) << int(c.byte);

    auto font = MakeFont("Arial", -20);
    ASSERT_NE(font, nullptr);
    // Opens the same font file directly with FreeType, giving an independent source for the
    // expected glyph indices.
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, font->FilePath().c_str(), 0, &face), 0);
    const FT_UInt euro = FT_Get_Char_Index(face, 0x20AC);
    EXPECT_NE(euro, 0u);
    EXPECT_EQ(font->GlyphIndex(0x80), euro);
    for (const Case& c : table) {
        // Skips control bytes and undefined bytes, which have no character to look up.
        if (c.byte >= 0x20 && c.codePoint) {
            EXPECT_EQ(font->GlyphIndex(c.byte), FT_Get_Char_Index(face, c.codePoint)) << int(c.byte);
        }
    }
    // Undefined bytes show the face's missing-glyph shape.
    EXPECT_EQ(font->GlyphIndex(0x81), 0u);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The euro sign is drawn, not a blank or the missing-glyph box.
    GuardedBitmap euroInk(40, 30), boxInk(40, 30);
    font->DrawChar(euroInk.View(), 2, 2, 0x80);
    font->DrawChar(boxInk.View(), 2, 2, 0x81);
    EXPECT_GT(euroInk.Ink(), 0);
    EXPECT_NE(euroInk.buffer, boxInk.buffer);
}

TEST(RasterFont, CharactersSitInTheirCell)
{
    auto font = MakeFont("Arial", -20);
    ASSERT_NE(font, nullptr);
    const int x = 10;
    const int y = 5;
    // With y = 5 and an ascent of 18 this is row 23, so the feet of the 'A' must end on row 22.
    const int baseline = y + font->Ascent(); // first row below the baseline

    GuardedBitmap a(64, 64);
    font->DrawChar(a.View(), x, y, 'A');
    const InkBox boxA = FindInk(a);
    EXPECT_EQ(boxA.bottom, baseline - 1);
    EXPECT_GE(boxA.top, y);
    EXPECT_LE(boxA.top, y + 6); // a capital reaches up close to the top of the cell
    // One column of slack allows antialiased ink to spill past the character's origin.
    EXPECT_GE(boxA.left, x - 1);
    EXPECT_LE(boxA.right, x + font->CharWidth('A'));

    GuardedBitmap g(64, 64);
    font->DrawChar(g.View(), x, y, 'g');
    const InkBox boxG = FindInk(g);
    EXPECT_GE(boxG.bottom, baseline + 1);
    EXPECT_LT(boxG.bottom, y + font->CellHeight());

    // A space has no ink; underlined, it has a line below the baseline across its advance.
    GuardedBitmap space(64, 64);
    font->DrawChar(space.View(), x, y, ' ');
    EXPECT_EQ(space.Ink(), 0);
    auto underlined = MakeFont("Arial", -20, 400, true);
    ASSERT_NE(underlined, nullptr);
    // The plain space is drawn again without adding ink, so whatever FindInk reports next comes
    // from the underline alone.
    font->DrawChar(space.View(), x, y, ' ');
    underlined->DrawChar(space.View(), x, y, ' ');
    const InkBox line = FindInk(space);
    EXPECT_EQ(line.left, x);
    // The box is inclusive, hence the -1: the line covers exactly the advance.
    EXPECT_EQ(line.right, x + underlined->CharWidth(' ') - 1);
    EXPECT_GE(line.top, baseline);
    EXPECT_LT(line.bottom, y + underlined->CellHeight());
    EXPECT_EQ(underlined->CharWidth(' '), font->CharWidth(' '));
}

TEST(RasterFont, DrawingNeverLeavesTheTarget)
{
    auto regular = MakeFont("Arial", -40);
    auto underlined = MakeFont("Arial", -40, 700, true);
    ASSERT_TRUE(regular && underlined);
    const int w = 30;
    const int h = 20;
    struct Spot {
        int x, y;
        bool someInk; // part of the glyph lands inside
    };
    // The first six spots cut the glyph at an edge or corner; the others lie wholly outside. The
    // INT_MIN and INT_MAX positions catch clipping arithmetic that would overflow.
    const Spot spots[] = {
        {-8, 0, true}, {0, -10, true}, {w - 6, 0, true}, {0, h - 14, true}, {-10, -12, true},
        {w - 5, h - 20, true}, {-200, 0, false}, {w + 5, 0, false}, {0, h + 50, false},
        {INT_MIN, INT_MIN, false}, {INT_MAX, INT_MAX, false}, {INT_MIN, 0, false}, {0, INT_MAX, false},
    };
    for (const RasterFont* font : {regular.get(), underlined.get()})
        for (std::uint8_t c : {std::uint8_t('W'), std::uint8_t('j'), std::uint8_t('g'), std::uint8_t(0x80)})
            for (const Spot& spot : spots) {
                GuardedBitmap bitmap(w, h);
                font->DrawChar(bitmap.View(), spot.x, spot.y, c);
                EXPECT_TRUE(bitmap.GuardClean()) << int(c) << " at " << spot.x << "," << spot.y;
                // Ink is demanded of 'W' alone, since a narrower or lower glyph may miss the
                // target at the partly visible spots.
                if (spot.someInk && c == 'W') {
                    EXPECT_GT(bitmap.Ink(), 0) << spot.x << "," << spot.y;
                }
                if (!spot.someInk) {
                    EXPECT_EQ(bitmap.Ink(), 0) << spot.x << "," << spot.y;
                }

                // A buffer of exactly the image's size, so the address sanitizer sees any overrun.
                std::vector<std::uint8_t> exact(static_cast<size_t>(w) * h, 0);
                font->DrawChar(BitmapView{exact.data(), w, h, w}, spot.x, spot.y, c);
            }

    // Degenerate targets are left alone.
    std::vector<std::uint8_t> pixels(64, 0);
    // In turn: no pixels, zero width, negative height, and a pitch smaller than the width.
    for (const BitmapView& view : {BitmapView{nullptr, 8, 8, 8}, BitmapView{pixels.data(), 0, 8, 8},
                                   BitmapView{pixels.data(), 8, -1, 8}, BitmapView{pixels.data(), 8, 8, 4}})
        regular->DrawChar(view, 0, 0, 'W');
    EXPECT_EQ(std::accumulate(pixels.begin(), pixels.end(), 0), 0);
}

TEST(RasterFont, BoldIsHeavier)
{
    auto regular = MakeFont("Arial", -20, 400);
    auto bold = MakeFont("Arial", -20, 700);
    ASSERT_TRUE(regular && bold);
    for (std::uint8_t c : {std::uint8_t('W'), std::uint8_t('e'), std::uint8_t('8'), std::uint8_t('l')}) {
        GuardedBitmap thin(48, 32), heavy(48, 32);
        regular->DrawChar(thin.View(), 4, 2, c);
        bold->DrawChar(heavy.View(), 4, 2, c);
        // Requires at least a quarter more ink, so a bold request answered with the regular face
        // fails.
        EXPECT_GT(heavy.Ink(), thin.Ink() * 5 / 4) << c;
    }
}

TEST(RasterFont, SheetsAreDeterministic)
{
    // Size 15 at 96 DPI: a 20-pixel em on a 512-pixel sheet.
    auto first = MakeFont("Arial", -PointsToPixels(15), 700);
    auto second = MakeFont("Arial", -PointsToPixels(15), 700);
    ASSERT_TRUE(first && second);
    const auto a = DrawSheet(*first, 512);
    const auto b = DrawSheet(*second, 512);
    // Redrawing with the first font shows that drawing leaves no state behind that changes later
    // output.
    const auto again = DrawSheet(*first, 512);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, again);
    // Coverage is antialiased: partial values as well as full ones.
    bool partial = false;
    bool full = false;
    for (std::uint8_t v : a) {
        partial |= v > 0 && v < 255;
        full |= v == 255;
    }
    EXPECT_TRUE(partial);
    EXPECT_TRUE(full);

    // The largest size fills a small sheet past its bottom edge without harm.
    auto large = MakeFont("Arial", -PointsToPixels(60), 700);
    ASSERT_NE(large, nullptr);
    const auto clipped = DrawSheet(*large, 256);
    EXPECT_EQ(clipped.size(), 256u * 256u);
}
