/*
 * Finds a font face through fontconfig, opens it with FreeType and draws single-byte text into
 * 8-bit coverage bitmaps. Creation does the slow work once: it resolves the face, fixes the pixel
 * size and cell metrics, and stores a glyph index and advance for each of the 256 byte values.
 * Measuring then only sums stored advances, while drawing renders the glyph again on each call and
 * merges it into the target. All rendering goes through one FreeType face whose glyph slot each
 * load overwrites, so one font must not be drawn from two threads at once.
 */
#include "port/font/RasterFont.h"

#include "port/font/Cp1252.h"

#include <algorithm>
#include <cstdlib>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace port::font {

namespace {

// Used when the requested height is 0.
constexpr int kDefaultEmHeight = 16;
// Far beyond any text on screen; keeps the size arithmetic clear of overflow.
constexpr int kMaxHeight = 16384;
// Embedded bitmap strikes are ignored, so glyphs come from the outlines at any size. Measuring and
// drawing share these flags; if they differed, hinting could make the advances disagree with the
// drawn glyphs.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

// n * num / den rounded to nearest, halves away from zero; den > 0.
long long ScaleRound(long long n, long long num, long long den)
{
    // Integer division truncates towards zero, so a negative value is negated, rounded and negated
    // back: -5 / 2 gives -3, just as 5 / 2 gives 3.
    const long long p = n * num;
    return p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den);
}

void Fail(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
}

struct FcPatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;

struct ResolvedFace {
    std::string file;
    int index = 0;
};

// Fontconfig's configuration and caches, loaded by the first face asked for, are the process's
// for the rest of its life (reloading them for every font would cost a scan each time); they are
// given back when the process exits.
bool StartFontconfig()
{
    // The static runs its initialiser once, even with several threads calling. A failure is
    // remembered too, so later fonts fail at once without another attempt.
    static const bool started = [] {
        if (!FcInit())
            return false;
        std::atexit([] { FcFini(); });
        return true;
    }();
    return started;
}

// Fontconfig answers with the closest face it has, so an unknown family name normally yields a
// substitute instead of an error. The output is written only on success.
bool ResolveFace(const FontRequest& request, ResolvedFace& out, std::string* error)
{
    if (!StartFontconfig()) {
        Fail(error, "fontconfig could not be initialised");
        return false;
    }
    FcPatternPtr pattern(FcPatternCreate());
    if (!pattern) {
        Fail(error, "fontconfig could not make a pattern");
        return false;
    }
    if (!request.face.empty())
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(request.face.c_str()));
    // Only two weights are asked for: 600 and above is bold, anything lower, such as 500, is
    // regular.
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, request.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    // Any pixel size is asked for, so only outline faces will do.
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // Both substitutions have to come before the match: they apply the configured aliases and fill
    // in the properties the request left open.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    FcResult result = FcResultNoMatch;
    FcPatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file || !*file) {
        Fail(error, "no font face found for \"" + request.face + "\"");
        return false;
    }
    int index = 0;
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;
    // The string belongs to the match pattern, which is freed on return, so it is copied here.
    out.file = reinterpret_cast<const char*>(file);
    out.index = index;
    return true;
}

} // namespace

struct RasterFont::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face goes before the library that owns it. Either may be null when creation stopped
    // early.
    ~Impl()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

int PointsToPixels(int points)
{
    return static_cast<int>(ScaleRound(points, kLogPixelsY, 72));
}

RasterFont::RasterFont(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl type.
RasterFont::~RasterFont() = default;

std::unique_ptr<RasterFont> RasterFont::Create(const FontRequest& request, std::string* error)
{
    // Checked first so that negating the height further down cannot overflow.
    if (request.height < -kMaxHeight || request.height > kMaxHeight) {
        Fail(error, "font height " + std::to_string(request.height) + " out of range");
        return nullptr;
    }
    ResolvedFace resolved;
    if (!ResolveFace(request, resolved, error))
        return nullptr;

    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) {
        impl->library = nullptr;
        Fail(error, "FreeType could not be initialised");
        return nullptr;
    }
    if (FT_New_Face(impl->library, resolved.file.c_str(), resolved.index, &impl->face) != 0) {
        impl->face = nullptr;
        Fail(error, "cannot open font file \"" + resolved.file + "\"");
        return nullptr;
    }
    FT_Face face = impl->face;
    // The em size is a divisor in the scaling below, so zero has to be refused.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        Fail(error, "font file \"" + resolved.file + "\" has no outlines");
        return nullptr;
    }

    // The cell is the face's Windows ascent and descent where it has them, as the faces it
    // stands in for were measured by; otherwise its own ascender and descender.
    long long designAscent = face->ascender;
    // FreeType gives the descender as negative below the baseline; from here on descent is a
    // positive distance.
    long long designDescent = -static_cast<long long>(face->descender);
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        designAscent = os2->usWinAscent;
        designDescent = os2->usWinDescent;
    }
    if (designAscent + designDescent <= 0) {
        Fail(error, "font file \"" + resolved.file + "\" has no vertical metrics");
        return nullptr;
    }
    const long long upem = face->units_per_EM;

    int em = kDefaultEmHeight;
    int ascent = 0;
    int descent = 0;
    // For example, with 2048 units per em, ascent 1854 and descent 434, a height of 16 gives em 14
    // and ascent 13. Descent is the remainder, 3, since rounding it separately could miss the
    // requested total.
    if (request.height > 0) {
        // A cell height: scale the face so that ascent plus descent make exactly that height.
        em = static_cast<int>(std::max(1LL, ScaleRound(request.height, upem, designAscent + designDescent)));
        ascent = static_cast<int>(ScaleRound(request.height, designAscent, designAscent + designDescent));
        descent = request.height - ascent;
    } else {
        // A negative height is the em size itself, and the cell follows from it: with the same
        // face, -16 gives ascent 14 and descent 3, a cell of 17.
        if (request.height < 0)
            em = -request.height;
        ascent = static_cast<int>(ScaleRound(designAscent, em, upem));
        descent = static_cast<int>(ScaleRound(designDescent, em, upem));
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) {
        Fail(error, "font \"" + resolved.file + "\" cannot be set to " + std::to_string(em) + " pixels");
        return nullptr;
    }

    std::unique_ptr<RasterFont> font(new RasterFont(std::move(impl)));
    font->m_filePath = resolved.file;
    font->m_familyName = face->family_name ? face->family_name : "";
    font->m_styleName = face->style_name ? face->style_name : "";
    font->m_bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    font->m_emHeight = em;
    font->m_ascent = ascent;
    font->m_descent = descent;

    if (request.underline) {
        const int cell = ascent + descent;
        long long rows = 1;
        long long centre = ascent + descent / 2;
        if (face->underline_thickness > 0) {
            rows = std::max(1LL, ScaleRound(face->underline_thickness, em, upem));
            // The position is negative below the baseline, so subtracting it moves the line down.
            // At em 16 and ascent 14, -217 of 2048 units rounds to -2 and puts the centre at row
            // 16.
            centre = ascent - ScaleRound(face->underline_position, em, upem);
        }
        rows = std::min<long long>(rows, std::max(1, cell));
        // Keeps the whole line inside the cell, even where the face places it lower.
        const long long top = std::clamp<long long>(centre - rows / 2, 0, std::max(0LL, cell - rows));
        font->m_underlineTop = static_cast<int>(top);
        font->m_underlineRows = static_cast<int>(rows);
    }

    // Bytes without a character use glyph 0, the face's missing-glyph shape. Advances are in 1/64
    // pixel, so adding 32 before the shift rounds them: 480 (7.5 pixels) becomes 8.
    for (int c = 0; c < 256; ++c) {
        const char32_t codePoint = Cp1252ToUnicode(static_cast<std::uint8_t>(c));
        const FT_UInt glyph = codePoint ? FT_Get_Char_Index(face, codePoint) : 0;
        font->m_glyphIndex[c] = glyph;
        if (FT_Load_Glyph(face, glyph, kLoadFlags) == 0)
            font->m_advance[c] = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    return font;
}

TextExtent RasterFont::MeasureText(std::string_view bytes) const
{
    // Summed in 64 bits and capped at the largest int. The cast matters where char is signed: byte
    // 0xE9 must index 233, not -23.
    long long width = 0;
    for (char ch : bytes)
        width += m_advance[static_cast<std::uint8_t>(ch)];
    return {static_cast<int>(std::min<long long>(width, 0x7FFFFFFF)), CellHeight()};
}

namespace {

// Keeps the larger of the old and new value, so overlapping glyphs do not erase each other. The
// end coordinates are exclusive, and a null source means a solid fill. With x0 = -3 and x1 = 5,
// target columns 0 to 4 take source columns 3 to 7.
void MaxInto(const BitmapView& target, long long x0, long long y0, long long x1, long long y1,
             const std::uint8_t* source, long long sourcePitch, std::uint8_t fill)
{
    // Source pixel (0, 0) sits at (x0, y0); only the part inside the target is touched.
    const long long cx0 = std::max(0LL, x0);
    const long long cy0 = std::max(0LL, y0);
    const long long cx1 = std::min<long long>(target.width, x1);
    const long long cy1 = std::min<long long>(target.height, y1);
    for (long long y = cy0; y < cy1; ++y) {
        std::uint8_t* row = target.pixels + y * target.pitch;
        const std::uint8_t* src = source ? source + (y - y0) * sourcePitch : nullptr;
        for (long long x = cx0; x < cx1; ++x) {
            const std::uint8_t value = src ? src[x - x0] : fill;
            if (value > row[x])
                row[x] = value;
        }
    }
}

} // namespace

void RasterFont::DrawChar(const BitmapView& target, int x, int y, std::uint8_t c) const
{
    if (!target.pixels || target.width <= 0 || target.height <= 0 || target.pitch < target.width)
        return;

    FT_Face face = m_impl->face;
    if (FT_Load_Glyph(face, m_glyphIndex[c], kLoadFlags | FT_LOAD_RENDER) == 0) {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256 && bitmap.buffer &&
            bitmap.width > 0 && bitmap.rows > 0) {
            // A negative pitch means the rows are stored bottom-up.
            const long long pitch = bitmap.pitch;
            const std::uint8_t* top = bitmap.buffer;
            if (pitch < 0)
                top += (static_cast<long long>(bitmap.rows) - 1) * -pitch;
            const long long left = static_cast<long long>(x) + face->glyph->bitmap_left;
            // y is the top of the cell and the baseline lies m_ascent rows below it; bitmap_top
            // counts upwards from there. With y = 100, ascent 14 and bitmap_top 11, the first row
            // is 103.
            const long long upper = static_cast<long long>(y) + m_ascent - face->glyph->bitmap_top;
            MaxInto(target, left, upper, left + bitmap.width, upper + bitmap.rows, top, pitch, 0);
        }
    }
    // Drawn over the full advance and even when the glyph has no pixels, so spaces are underlined
    // too.
    if (m_underlineRows > 0) {
        const long long upper = static_cast<long long>(y) + m_underlineTop;
        MaxInto(target, x, upper, static_cast<long long>(x) + m_advance[c], upper + m_underlineRows, nullptr, 0, 255);
    }
}

} // namespace port::font
