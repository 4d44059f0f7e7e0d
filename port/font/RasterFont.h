#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace port::font {

// Fonts are laid out for a 96 DPI screen: a point is 96/72 pixels.
inline constexpr int kLogPixelsY = 96;

// Pixel height of a point size, rounded to nearest (halves away from zero).
int PointsToPixels(int points);

struct FontRequest {
    // Family name, resolved through fontconfig. A missing family gets fontconfig's closest
    // substitute ("Arial" finds a metric-compatible face such as Liberation Sans).
    std::string face;
    // Height in pixels. Negative: the character (em) height. Positive: the cell height,
    // ascent plus descent. 0: a default em height of 16 pixels (12 points).
    int height = 0;
    // 400 normal, 700 bold; 600 and above asks for the family's bold face.
    int weight = 400;
    bool underline = false;
};

// An 8-bit coverage image the caller owns; rows are `pitch` bytes apart.
struct BitmapView {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

struct TextExtent {
    int width = 0;
    int height = 0;
};

// One face at one pixel size. Characters are single bytes read as Windows-1252.
// Not for use from several threads at once.
class RasterFont {
public:
    // Returns null (and a reason in *error when given) when no face can be found or opened.
    static std::unique_ptr<RasterFont> Create(const FontRequest& request, std::string* error = nullptr);
    ~RasterFont();
    RasterFont(const RasterFont&) = delete;
    RasterFont& operator=(const RasterFont&) = delete;

    const std::string& FilePath() const { return m_filePath; }
    const std::string& FamilyName() const { return m_familyName; }
    const std::string& StyleName() const { return m_styleName; }
    bool IsBold() const { return m_bold; }

    int EmHeight() const { return m_emHeight; }
    // Rows above and below the baseline; their sum is the cell height, the height of every
    // character's text extent.
    int Ascent() const { return m_ascent; }
    int Descent() const { return m_descent; }
    int CellHeight() const { return m_ascent + m_descent; }

    // The face's glyph for a byte; 0 is the face's missing-glyph shape.
    unsigned GlyphIndex(std::uint8_t c) const { return m_glyphIndex[c]; }
    // Advance width in whole pixels.
    int CharWidth(std::uint8_t c) const { return m_advance[c]; }
    // The sum of the advances (no kerning) by the cell height.
    TextExtent MeasureText(std::string_view bytes) const;

    // Draws a character with its cell's top-left corner at (x, y): antialiased coverage is
    // combined into the target by taking the larger value, so neighbouring ink is kept.
    // Whatever falls outside the target is clipped.
    void DrawChar(const BitmapView& target, int x, int y, std::uint8_t c) const;

private:
    struct Impl;
    explicit RasterFont(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
    std::string m_filePath;
    std::string m_familyName;
    std::string m_styleName;
    bool m_bold = false;
    int m_emHeight = 0;
    int m_ascent = 0;
    int m_descent = 0;
    int m_underlineTop = 0;      // rows below the cell top
    int m_underlineRows = 0;     // 0 without underline
    unsigned m_glyphIndex[256] = {};
    int m_advance[256] = {};
};

} // namespace port::font
