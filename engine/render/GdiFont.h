#pragma once

#include "engine/base/Font.h"
#include "engine/render/ImageRecord.h"

#include <cstdint>
#include <vector>

namespace port::font {
class RasterFont;
}

namespace zk {

// Sheet width for a font size: 2048 above 40, 1024 above 20, 512 above 10, else 256.
int32_t FontSheetWidth(int size);

// Lays the characters of the list (codes 32 to 255 only, in code order) out on a sheet of
// FontSheetWidth(size) pixels, rasterises them, and fills glyphs and the sheet's image record:
// 32-bit, clamped, one level as wide as the sheet and as high as the lines need, rounded down
// from the width by halving. Every glyph rectangle lies inside the sheet.
void BuildFontSheet(const std::vector<uint8_t>& characters, const port::font::RasterFont& raster, int size,
                    FloatRect glyphs[256], ImageRecord& sheet);

// A font rasterised at 96 DPI from a system face through the font port; bytes 128 to 255 are
// read as Windows-1252. The sheet becomes a texture through the render facility's texture
// manager (an empty handle when there is none yet, or the face cannot be found).
class GdiFont final : public Font {
public:
    GdiFont(const std::vector<uint8_t>& characters, const SharedString& face, int size, bool bold, bool underline);
    // Frees its handle only: the Texture it holds frees itself, the device texture stays with
    // the texture manager.
    ~GdiFont() override;
};

}  // namespace zk
