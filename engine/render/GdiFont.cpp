/*
 * Rasterises a set of characters into one texture sheet and records where each glyph lies on it.
 * CreateFont gathers the character codes, the GdiFont constructor opens the face and has
 * BuildFontSheet fill the glyph rectangles and an image record, and the texture manager turns that
 * record into the texture behind the sheet handle. The rectangles are in sheet pixels, so they
 * hold only for a sheet of exactly the size laid out here.
 */
#include "engine/render/GdiFont.h"

#include "engine/core/Debugger.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Texture.h"
#include "port/font/RasterFont.h"

#include <algorithm>
#include <string>

namespace zk {

Font* CreateFont(int charSets, const SharedString& face, int size, bool bold, bool underline)
{
    std::vector<uint8_t> characters;
    // Sets are joined in this order, but the order does not reach the sheet: BuildFontSheet places
    // glyphs by code.
    for (int flag : {CharsLower, CharsUpper, CharsDigits, CharsPunctuation, CharsHigh}) {
        if ((charSets & flag) == 0) continue;
        const std::vector<uint8_t> set = CharacterSet(flag);
        characters.insert(characters.end(), set.begin(), set.end());
    }
    return new GdiFont(characters, face, size, bold, underline);
}

// ---------------------------------------------------------------- sheet

int32_t FontSheetWidth(int size)
{
    if (size > 40) return 2048;
    if (size > 20) return 1024;
    if (size > 10) return 512;
    return 256;
}

void BuildFontSheet(const std::vector<uint8_t>& characters, const port::font::RasterFont& raster, int size,
                    FloatRect glyphs[256], ImageRecord& sheet)
{
    const int32_t s = FontSheetWidth(size);
    const int pixelHeight = port::font::PointsToPixels(size);
    std::vector<uint8_t> coverage(static_cast<size_t>(s) * static_cast<size_t>(s), 0);
    const port::font::BitmapView view{coverage.data(), s, s, s};

    // Marking codes in a table makes duplicates in the list harmless and gives the code order of
    // the loop below. Codes under 32 may be marked but are never drawn.
    bool wanted[256] = {};
    for (uint8_t c : characters) wanted[c] = true;

    int x = 0;
    int y = 0;
    int bottom = 0;  // lowest row any glyph cell reaches
    for (int c = 32; c < 256; ++c) {
        if (!wanted[c]) continue;
        const char one = static_cast<char>(c);
        const port::font::TextExtent extent = raster.MeasureText(std::string_view(&one, 1));
        // A cell needs two spare pixels to its right. With a 256 wide sheet and x at 240, a glyph
        // 14 wide gives 256 and stays on the line; one 15 wide gives 257 and starts the next.
        if (x + extent.width + 2 > s) {
            y += extent.height + 1;
            x = 0;
        }
        raster.DrawChar(view, x, y, static_cast<uint8_t>(c));
        glyphs[c] = FloatRect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + extent.width),
                              static_cast<float>(y + extent.height)};
        bottom = std::max(bottom, y + extent.height);
        // The gap of four columns here, and of one row between lines, keeps neighbouring cells
        // apart on the sheet.
        x += extent.width + 4;
    }

    // The sheet keeps the rows the lines use: the last line's full cell, which may reach below
    // its top plus the pixel height.
    const int used = std::max(y + pixelHeight, bottom);
    // Halves only while the half is still larger than the used rows: for a 512 wide sheet, 100
    // rows give 128, but exactly 128 rows give 256. When more rows are used than the sheet has,
    // the height stays at the full width.
    int32_t height = s;
    while (height / 2 > used) height /= 2;

    // A glyph that did not fit was drawn clipped to the sheet; its rectangle is clipped the same
    // way, so that drawing it never samples beyond the texture.
    for (int c = 0; c < 256; ++c) {
        FloatRect& g = glyphs[c];
        g.x0 = std::clamp(g.x0, 0.0f, static_cast<float>(s));
        g.x1 = std::clamp(g.x1, 0.0f, static_cast<float>(s));
        g.y0 = std::clamp(g.y0, 0.0f, static_cast<float>(height));
        g.y1 = std::clamp(g.y1, 0.0f, static_cast<float>(height));
    }

    TextureLevel level;
    level.width = s;
    level.height = height;
    level.pixels.resize(static_cast<size_t>(s) * static_cast<size_t>(height) * 4);
    // The level is as wide as the coverage buffer and never higher, so both share one index and
    // the rows cut off are simply not copied.
    for (size_t i = 0; i < static_cast<size_t>(s) * static_cast<size_t>(height); ++i) {
        // White ink on black: every channel and the alpha carry the antialiased coverage.
        const uint8_t v = coverage[i];
        level.pixels[i * 4 + 0] = v;
        level.pixels[i * 4 + 1] = v;
        level.pixels[i * 4 + 2] = v;
        level.pixels[i * 4 + 3] = v;
    }
    sheet.sourceFormat = TextureModeArgb32;
    // Glyph edges are single pixels: stored uncompressed, with the full alpha.
    sheet.allowCompression = 0;
    sheet.fullAlpha = 1;
    sheet.wrapU = 0;
    sheet.wrapV = 0;
    // Leaves exactly one level, whatever the record held before.
    sheet.levels.clear();
    sheet.levels.push_back(std::move(level));
}

// ---------------------------------------------------------------- GdiFont

GdiFont::GdiFont(const std::vector<uint8_t>& characters, const SharedString& face, int fontSize, bool bold,
                 bool underline)
{
    size = fontSize;
    port::font::FontRequest request;
    request.face = std::string(face.View());
    request.height = -port::font::PointsToPixels(fontSize);
    request.weight = bold ? 700 : 400;
    request.underline = underline;
    std::string error;
    const std::unique_ptr<port::font::RasterFont> raster = port::font::RasterFont::Create(request, &error);
    if (!raster) {
        Debugger::Get().Log(1, "FONT: %s could not be opened: %s", face.CStr(), error.c_str());
        // The handle is made even on failure, so sheet is never null after construction; only its
        // texture is missing.
        sheet = new TextureHandle();
        return;
    }
    ImageRecord record;
    SharedString::Format(record.name, "%s - %d", face.CStr(), fontSize);
    BuildFontSheet(characters, *raster, fontSize, glyphs, record);
    D3D8TextureManager* manager = CurrentTextureManager();
    // The glyph rectangles are already filled at this point, so they are valid even when there is
    // no manager and the handle stays empty.
    sheet = new TextureHandle(manager != nullptr ? new Texture(manager->CreateTexture(record)) : nullptr);
}

GdiFont::~GdiFont()
{
    delete sheet;
    sheet = nullptr;
}

}  // namespace zk
