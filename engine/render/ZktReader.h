#pragma once

#include "engine/core/InputStream.h"
#include "engine/core/SharedString.h"
#include "engine/render/ImageRecord.h"

#include <cstdint>
#include <vector>

namespace zk {

// ZKT flag bits.
constexpr uint8_t ZktFlagMipChain = 0x01;       // every stored level is read
constexpr uint8_t ZktFlagNoCompression = 0x08;  // allowCompression = 0
constexpr uint8_t ZktFlagFullAlpha = 0x10;      // fullAlpha = 1

constexpr int32_t ZktHeaderSize = 18;

// The first level of a ZKT file, as the sprite loader cuts it into tiles.
struct SpriteImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t sourceFormat = TextureModeArgb32;
    uint8_t allowCompression = 0;
    uint8_t fullAlpha = 0;
    std::vector<uint8_t> pixels;  // width x height x bytes per pixel

    int32_t BytesPerPixel() const { return sourceFormat == TextureModeArgb32 ? 4 : 3; }
};

// Reads ZKT files into records; makes no device object. The texture loader hands the record to
// the texture manager, the sprite loader cuts the image into tiles with SpriteSpans and
// MakeSpriteTile. A rejected file prints one line and leaves the output as it was.
class ZktReader {
public:
    // Reads the file named by record.name under record.param. Levels wider or higher than the
    // device's maximum are skipped while more than one level remains.
    static bool ReadTexture(ImageRecord& record, int32_t maxWidth, int32_t maxHeight);
    // The same from a stream of `size` bytes positioned at its start.
    static bool ParseTexture(InputStream& in, int32_t size, ImageRecord& record, int32_t maxWidth,
                             int32_t maxHeight);

    // Reads the header and the first level of a sprite file.
    static bool ReadSprite(const SharedString& name, SpriteImage& image);
    static bool ParseSprite(InputStream& in, int32_t size, const SharedString& name, SpriteImage& image);
};

// Tile sizes along one side of a sprite: each is the largest of maxSize, maxSize / 2, ... that
// fits what remains (800 with 2048 gives 512, 256, 32). Empty when extent or maxSize is below 1.
std::vector<int32_t> SpriteSpans(int32_t extent, int32_t maxSize);

// The texture request for the tile at (x, y) of size w x h: named "<path>_<x>_<y>", wrapping,
// one level holding that rectangle's pixels. False when the rectangle is not inside the image.
bool MakeSpriteTile(const SharedString& path, const SpriteImage& image, int32_t x, int32_t y, int32_t w,
                    int32_t h, ImageRecord& out);

}  // namespace zk
