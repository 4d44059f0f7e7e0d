#include "engine/render/ZktReader.h"
#include "engine/render/fuzz/FuzzSupport.h"
#include "engine/render/fuzz/MemoryInputStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void ParseOne(const uint8_t* data, size_t size)
{
    zk::ImageRecord record;
    record.name = "Fuzz.ZKT";
    record.param = zk::TextureParamMirror;
    zk::MemoryInputStream textureStream(data, size);
    if (zk::ZktReader::ParseTexture(textureStream, static_cast<int32_t>(size), record, 64, 32)) {
        for (const zk::TextureLevel& level : record.levels) {
            const size_t expected = static_cast<size_t>(level.width) * static_cast<size_t>(level.height) *
                                    static_cast<size_t>(record.BytesPerPixel());
            if (level.pixels.size() != expected) std::abort();
        }
    }

    zk::SpriteImage image;
    zk::MemoryInputStream spriteStream(data, size);
    if (zk::ZktReader::ParseSprite(spriteStream, static_cast<int32_t>(size), "Fuzz.ZKT", image)) {
        int32_t y = 0;
        for (int32_t h : zk::SpriteSpans(image.height, 16)) {
            int32_t x = 0;
            for (int32_t w : zk::SpriteSpans(image.width, 16)) {
                zk::ImageRecord tile;
                if (!zk::MakeSpriteTile("Fuzz.ZKT", image, x, y, w, h, tile)) std::abort();
                x += w;
            }
            y += h;
        }
    }
}

}  // namespace

// Any bytes as a ZKT texture (mirrored, with a small device maximum so that levels are skipped)
// and as a sprite, whose tiles are then cut as the sprite loader does; once as they are and once
// behind a valid magic and version so that the short runs reach the header fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zk::fuzz::RunPlainAndFramed(data, size, {'Z', 'K', '2', 0x00, 0x00, 0x80, 0x3F}, ParseOne);
}
