/*
 * Measures text with a font's glyph table and lists the byte codes of each character set. Both
 * measuring methods work byte by byte and take x1 - x0 as the advance, so codes without a glyph
 * add nothing.
 */
#include "engine/base/Font.h"

#include <algorithm>

namespace zk {

// ---------------------------------------------------------------- Font

float Font::GetTextWidth(const SharedString& text) const
{
    float width = 0.0f;
    for (const char ch : text.View()) {
        // Where char is signed, codes above 127 would otherwise index before the table.
        const FloatRect& g = glyphs[static_cast<uint8_t>(ch)];
        width += g.x1 - g.x0;
    }
    return width;
}

int Font::FindBreak(const SharedString& text, float width, const Range* range) const
{
    const std::string_view bytes = text.View();
    const int32_t start = range ? range->start : 0;
    const int32_t count = range ? range->count : static_cast<int32_t>(bytes.size());
    const int64_t end = std::min<int64_t>(int64_t{start} + count, static_cast<int64_t>(bytes.size()));
    for (int64_t i = std::max(start, 0); i < end; ++i) {
        const FloatRect& g = glyphs[static_cast<uint8_t>(bytes[static_cast<size_t>(i)])];
        width -= g.x1 - g.x0;
        // An exact fit also stops here: with 10-pixel glyphs, width 20 returns the second
        // character's index and width 25 the third's.
        if (width <= 0.0f) return static_cast<int>(i);
    }
    return start + count;
}

std::vector<uint8_t> CharacterSet(int flag)
{
    std::vector<uint8_t> set;
    // The counter is an int because a uint8_t could never pass 255 and end the loop.
    auto add = [&set](int from, int to) {
        for (int c = from; c <= to; ++c) set.push_back(static_cast<uint8_t>(c));
    };
    switch (flag) {
    case CharsLower: add('a', 'z'); break;
    case CharsUpper: add('A', 'Z'); break;
    case CharsDigits: add('0', '9'); break;
    case CharsPunctuation:
        add(32, 47);
        add(58, 64);
        add(91, 96);
        add(123, 126);
        break;
    case CharsHigh:
        add(127, 255);
        add(0, 31);
        break;
    default: break;
    }
    return set;
}

}  // namespace zk
