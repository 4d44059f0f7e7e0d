/*
 * Draws short labels onto a Canvas from a table of hand-drawn glyphs and tells callers how wide a
 * label will be. BlockLabel checks the whole text against the table, then paints it twice through
 * Canvas::Paint, first as a shadow and then in its own colour. Both passes test 16 points in each
 * pixel against the glyph cells, so fractional scales and positions come out with smooth edges.
 * The table is built once and only read afterwards.
 */
#include "tools/datagen/BlockFont.h"

#include "tools/datagen/Style.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace zk::datagen {

namespace {

// A 5 x 7 block font for the pictures' labels: upper case, digits and a little punctuation;
// '#' is a lit cell. Glyphs are one cell apart.
struct Glyph {
    char c;
    // Rows run from top to bottom, and each needs five characters, because Lit indexes them up to
    // 4 without checking the length.
    std::array<const char*, 7> rows;
};

// The table is built on the first call and never changes, so the pointers FindGlyph returns into
// it stay valid.
const std::vector<Glyph>& Glyphs()
{
    static const std::vector<Glyph> glyphs = {
        {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
        {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
        {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
        {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
        {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
        {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
        {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
        {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
        {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
        {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
        {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
        {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
        {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
        {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
        {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
        {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
        {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
        {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
        {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
        {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
        {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
        {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
        {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
        {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
        {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
        {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
        {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
        {'-', {".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
        {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
        {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
        {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
        {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
        {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
        {';', {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."}},
        {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
        {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
        {'<', {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}},
        {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
    };
    return glyphs;
}

// The match is exact, so a lower case letter finds nothing even when its capital is there. A space
// has no entry either and gives null.
const Glyph* FindGlyph(char c)
{
    for (const Glyph& g : Glyphs())
        if (g.c == c) return &g;
    return nullptr;
}

// A character the font lacks would be left out of the picture without a word (a label read
// "MOVES THE STICK  IT STAYS PUT"): the tool stops on it instead.
void RequireGlyphs(const std::string& text)
{
    for (const char c : text)
        if (c != ' ' && !FindGlyph(c))
            throw std::invalid_argument("the block font has no '" + std::string(1, c) + "' for the label \"" + text +
                                        "\"");
}

// Whether the text's cell (column, row) is lit; six columns per character.
bool Lit(const std::string& text, int column, int row)
{
    if (column < 0 || row < 0 || row >= 7) return false;
    // Column 8, for example, is cell 2 of character 1, while column 5 is the gap after character
    // 0.
    const auto index = static_cast<size_t>(column / 6);
    const int x = column % 6;
    if (index >= text.size() || x == 5) return false;
    const Glyph* g = FindGlyph(text[index]);
    // A space passes RequireGlyphs but has no glyph, so the null test here is what leaves it
    // blank.
    return g && g->rows[static_cast<size_t>(row)][x] == '#';
}

}  // namespace

float BlockTextWidth(const std::string& text, float scale)
{
    // The last character has no gap after it, hence the minus one: "BACK" at scale 2 is (6 * 4 -
    // 1) * 2 = 46 pixels wide. Empty text is handled apart because the formula would give a
    // negative width.
    return text.empty() ? 0.0f : (6.0f * static_cast<float>(text.size()) - 1.0f) * scale;
}

void BlockLabel(Canvas& c, float x, float y, float scale, const std::string& text, const Rgba& colour)
{
    // Checking before the first Paint means a rejected label leaves the canvas untouched.
    RequireGlyphs(text);
    const int x0 = static_cast<int>(std::floor(x)) - 1;
    const int y0 = static_cast<int>(std::floor(y)) - 1;
    // The larger margin on the right and below leaves room for the shadow, which lies one pixel
    // further that way.
    const int x1 = static_cast<int>(std::ceil(x + BlockTextWidth(text, scale))) + 3;
    const int y1 = static_cast<int>(std::ceil(y + 7.0f * scale)) + 3;
    auto coverage = [&](float ox, float oy) {
        // The offsets are copied because they are parameters of the outer lambda and end when it
        // returns. The rest can be held by reference, since both Paint calls finish inside
        // BlockLabel.
        return [&, ox, oy](float px, float py) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // The samples lie 0.125, 0.375, 0.625 and 0.875 into the pixel. At scale 1.5
                    // and x = 0, pixel 1 has two sample columns in cell 0 and two in cell 1, so a
                    // lone lit cell 0 gives it half coverage.
                    const float u = (px - 0.5f + (static_cast<float>(sx) + 0.5f) / 4.0f - x - ox) / scale;
                    const float v = (py - 0.5f + (static_cast<float>(sy) + 0.5f) / 4.0f - y - oy) / scale;
                    // The casts below round towards zero, so without this test a point at -0.5
                    // would count as cell 0 and thicken the left and top edges.
                    if (u < 0.0f || v < 0.0f) continue;
                    hits += Lit(text, static_cast<int>(u), static_cast<int>(v)) ? 1 : 0;
                }
            }
            return static_cast<float>(hits) / 16.0f;
        };
    };
    // The shadow has to go first, because the second pass composites over it.
    c.Paint(x0, y0, x1, y1, coverage(1.0f, 1.0f), WithAlpha(Hex(0x000000), 0.7f));
    c.Paint(x0, y0, x1, y1, coverage(0.0f, 0.0f), colour);
}

}  // namespace zk::datagen
