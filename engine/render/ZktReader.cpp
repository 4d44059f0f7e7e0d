/*
 * Reads ZKT images in two ways: as a texture with an optional chain of shrinking levels, or as a
 * sprite of one level and any size. Both check the same header, bound each level's byte count by
 * what the stream still holds before allocating, and fill the caller's record only once everything
 * has been read. Sprites are meant to be cut up afterwards: SpriteSpans splits an extent into tile
 * lengths, and MakeSpriteTile copies one rectangle into a texture record of its own.
 */
#include "engine/render/ZktReader.h"

#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/render/BoundedReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zk {

namespace {

// The zero defaults matter: ParseTexture looks at the flags even when the header was rejected
// before they were read.
struct ZktHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
    uint8_t flags = 0;
    int32_t levelCount = 0;
};

// Checks the fixed header. Only 24- and 32-bit pixels exist (the texture manager reads 3 or 4
// bytes per pixel), and the sizes must be positive, so that a level's byte count is a plain
// 64-bit product that the file size then bounds. The level count is only read: what it may be
// depends on the reader and the flags.
bool ReadHeader(BoundedReader& reader, ZktHeader& header)
{
    uint8_t magic[3] = {};
    float version = 0.0f;
    uint8_t bits = 0;
    if (!reader.Bytes(magic, 3) || std::memcmp(magic, "ZK2", 3) != 0) return false;
    if (!reader.Float(version) || version != 1.0f) return false;
    if (!reader.Int(header.width) || !reader.Int(header.height) || !reader.Byte(bits) ||
        !reader.Byte(header.flags) || !reader.SignedByte(header.levelCount)) {
        return false;
    }
    if (header.width <= 0 || header.height <= 0) return false;
    if (bits != 24 && bits != 32) return false;
    header.bytesPerPixel = bits / 8;
    return true;
}

// Sizes are positive 31-bit values, so width x height fits; a product beyond any file's size
// is answered as the largest value, which no remaining byte count reaches.
int64_t LevelBytes(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    // The cut-off also protects the next product: 2^40 pixels at 4 bytes is 2^42, while two sizes
    // near 2^31 at 4 bytes would overflow 64 bits.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (pixels > (int64_t{1} << 40)) return INT64_MAX;
    return pixels * bytesPerPixel;
}

// Turns a level upside down in place by swapping whole rows from the outside in. With 5 rows, 0
// and 4 then 1 and 3 change places and row 2 stays; a single row is left alone.
void MirrorRows(TextureLevel& level, int32_t bytesPerPixel)
{
    const size_t row = static_cast<size_t>(level.width) * static_cast<size_t>(bytesPerPixel);
    for (int32_t r = 0; r < level.height / 2; ++r) {
        uint8_t* top = level.pixels.data() + row * static_cast<size_t>(r);
        uint8_t* bottom = level.pixels.data() + row * static_cast<size_t>(level.height - 1 - r);
        std::swap_ranges(top, top + row, bottom);
    }
}

}  // namespace

bool ZktReader::ReadTexture(ImageRecord& record, int32_t maxWidth, int32_t maxHeight)
{
    FileStream file(record.name);
    return ParseTexture(file, file.Size(), record, maxWidth, maxHeight);
}

bool ZktReader::ParseTexture(InputStream& in, int32_t size, ImageRecord& record, int32_t maxWidth,
                             int32_t maxHeight)
{
    BoundedReader reader(in, size);
    ZktHeader header;
    bool ok = size >= ZktHeaderSize && ReadHeader(reader, header);
    const bool chain = (header.flags & ZktFlagMipChain) != 0;
    // Without the chain flag the one level is read whatever the count says; a chain needs a level.
    if (chain && header.levelCount <= 0) ok = false;

    int32_t width = header.width;
    int32_t height = header.height;
    int32_t remainingLevels = header.levelCount;
    // Levels the device cannot hold are passed over while a smaller one follows.
    while (ok && remainingLevels > 1 && (width > maxWidth || height > maxHeight)) {
        // For a chain of 3 levels from 1024 x 512 and a limit of 256 x 256, this skips 1024 x 512
        // and 512 x 256 and leaves 256 x 128 to be read. The last level is kept even if it is
        // still too large.
        ok = reader.Skip(LevelBytes(width, height, header.bytesPerPixel));
        width /= 2;
        height /= 2;
        --remainingLevels;
    }

    std::vector<TextureLevel> levels;
    if (ok) {
        const int32_t toRead = chain ? remainingLevels : 1;
        levels.resize(static_cast<size_t>(toRead));
        for (TextureLevel& level : levels) {
            const int64_t bytes = LevelBytes(width, height, header.bytesPerPixel);
            // Checked before sizing the array: the file must hold the whole level.
            if (bytes > reader.Remaining()) {
                ok = false;
                break;
            }
            level.width = width;
            level.height = height;
            level.pixels.resize(static_cast<size_t>(bytes));
            ok = reader.Bytes(level.pixels.data(), bytes);
            if (!ok) break;
            width /= 2;
            height /= 2;
        }
    }

    // Failures of every kind meet here, before the record has been written to, so a rejected file
    // leaves it as it was.
    if (!ok) {
        Debugger::Get().Printf("%s is not a valid texture", record.name.CStr());
        return false;
    }

    if ((record.param & TextureParamMirror) != 0) {
        // Each level is mirrored, not just the largest, so that the image keeps its orientation
        // when the device switches levels.
        for (TextureLevel& level : levels) MirrorRows(level, header.bytesPerPixel);
    }
    record.levels = std::move(levels);
    record.allowCompression = (header.flags & ZktFlagNoCompression) != 0 ? 0 : 1;
    record.fullAlpha = (header.flags & ZktFlagFullAlpha) != 0 ? 1 : 0;
    record.sourceFormat = header.bytesPerPixel == 4 ? TextureModeArgb32 : TextureModeRgb24;
    record.reserved = 0;
    // The single clamp bit decides both directions.
    const uint8_t wrap = (record.param & TextureParamClamp) != 0 ? 0 : 1;
    record.wrapU = wrap;
    record.wrapV = wrap;
    return true;
}

bool ZktReader::ReadSprite(const SharedString& name, SpriteImage& image)
{
    FileStream file(name);
    return ParseSprite(file, file.Size(), name, image);
}

// Takes the first level only. The chain flag and level count play no part, and no device limit
// applies, since the image is cut into tiles later.
bool ZktReader::ParseSprite(InputStream& in, int32_t size, const SharedString& name, SpriteImage& image)
{
    BoundedReader reader(in, size);
    ZktHeader header;
    bool ok = size >= ZktHeaderSize && ReadHeader(reader, header);
    std::vector<uint8_t> pixels;
    if (ok) {
        const int64_t bytes = LevelBytes(header.width, header.height, header.bytesPerPixel);
        ok = bytes <= reader.Remaining();
        if (ok) {
            pixels.resize(static_cast<size_t>(bytes));
            ok = reader.Bytes(pixels.data(), bytes);
        }
    }
    if (!ok) {
        Debugger::Get().Printf("%s is not a valid sprite", name.CStr());
        return false;
    }
    image.width = header.width;
    image.height = header.height;
    image.sourceFormat = header.bytesPerPixel == 4 ? TextureModeArgb32 : TextureModeRgb24;
    image.allowCompression = (header.flags & ZktFlagNoCompression) != 0 ? 0 : 1;
    image.fullAlpha = (header.flags & ZktFlagFullAlpha) != 0 ? 1 : 0;
    image.pixels = std::move(pixels);
    return true;
}

// Splits an extent into lengths of maxSize or maxSize halved some number of times, largest first.
// For 300 with a limit of 256 the result is 256, 32, 8, 4, starting at 0, 256, 288 and 296. When
// maxSize is a power of two, each start is a whole multiple of its own length, which SpriteTile
// requires. An extent or limit below 1 gives an empty list.
std::vector<int32_t> SpriteSpans(int32_t extent, int32_t maxSize)
{
    std::vector<int32_t> spans;
    if (extent < 1 || maxSize < 1) return spans;
    int32_t remaining = extent;
    while (remaining > 0) {
        // Halving cannot reach 0: it happens only while span exceeds remaining, which is at least
        // 1. Each round therefore takes something off and the loop ends.
        int32_t span = maxSize;
        while (span > remaining) span /= 2;
        spans.push_back(span);
        remaining -= span;
    }
    return spans;
}

bool MakeSpriteTile(const SharedString& path, const SpriteImage& image, int32_t x, int32_t y, int32_t w,
                    int32_t h, ImageRecord& out)
{
    const int32_t bpp = image.BytesPerPixel();
    // Comparing w with width - x avoids the sum x + w, which could overflow. The pixel count is
    // checked as well because the row copies below rely on it.
    if (x < 0 || y < 0 || w < 1 || h < 1 || w > image.width - x || h > image.height - y ||
        image.pixels.size() != static_cast<size_t>(LevelBytes(image.width, image.height, bpp))) {
        return false;
    }
    ImageRecord tile;
    // Path and position together tell the tiles of one image apart, such as "logo_256_0" for the
    // tile at x 256, y 0.
    SharedString::Format(tile.name, "%s_%d_%d", path.CStr(), x, y);
    tile.reserved = 0;
    tile.sourceFormat = image.sourceFormat;
    tile.allowCompression = image.allowCompression;
    tile.fullAlpha = image.fullAlpha;
    // Set whatever the file says, because drawing part of a sprite relies on wrapping tiles.
    tile.wrapU = 1;
    tile.wrapV = 1;
    tile.param = 0;
    TextureLevel level;
    level.width = w;
    level.height = h;
    const size_t tileRow = static_cast<size_t>(w) * static_cast<size_t>(bpp);
    const size_t imageRow = static_cast<size_t>(image.width) * static_cast<size_t>(bpp);
    level.pixels.resize(tileRow * static_cast<size_t>(h));
    for (int32_t r = 0; r < h; ++r) {
        // In an image 300 pixels wide at 4 bytes, rows are 1200 bytes apart and a tile at x 256
        // starts 1024 bytes into each; a 32-pixel tile then copies 128 bytes per row.
        const uint8_t* src = image.pixels.data() + imageRow * static_cast<size_t>(y + r) +
                             static_cast<size_t>(x) * static_cast<size_t>(bpp);
        std::memcpy(level.pixels.data() + tileRow * static_cast<size_t>(r), src, tileRow);
    }
    tile.levels.push_back(std::move(level));
    out = std::move(tile);
    return true;
}

}  // namespace zk
