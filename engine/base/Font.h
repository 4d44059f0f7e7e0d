#pragma once

#include "engine/core/Range.h"
#include "engine/core/SharedString.h"
#include "engine/base/FloatRect.h"

#include <cstdint>
#include <vector>

namespace zk {

class TextureHandle;

// Character-set flags of CreateFont.
constexpr int CharsLower = 1;
constexpr int CharsUpper = 2;
constexpr int CharsDigits = 4;
constexpr int CharsPunctuation = 8;
constexpr int CharsHigh = 16;
constexpr int CharsAll = 31;

// A bitmap font: one sheet texture and each byte code's glyph rectangle in it (sheet pixels;
// all 0 for codes without a glyph). A font made by CreateFont owns its sheet handle and frees it,
// and with it its share of the Texture, when destroyed; the device texture stays with the texture
// manager, so the engine may destroy its default font after the render facility is gone.
class Font {
public:
    Font() = default;
    virtual ~Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Sum of the glyph widths over every byte of the text.
    float GetTextWidth(const SharedString& text) const;
    // Index of the first character after which the width is used up; start + count when the
    // whole range fits.
    int FindBreak(const SharedString& text, float width, const Range* range) const;

    FloatRect glyphs[256] = {};
    TextureHandle* sheet = nullptr;
    int32_t size = 0;  // also the line spacing of the menus and the console
};

// A new font rasterised from a system face with the characters of the given sets.
Font* CreateFont(int charSets, const SharedString& face, int size, bool bold, bool underline);
// The characters of one set flag, in order; empty for an unknown flag.
std::vector<uint8_t> CharacterSet(int flag);

}  // namespace zk
