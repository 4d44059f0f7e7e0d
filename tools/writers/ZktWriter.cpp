/*
 * Checks that an image's levels form a consistent chain, then writes a small header followed by
 * the pixels of the levels, largest first. Level sizes are not stored beyond the first, so a
 * reader must derive them by halving, which is why EncodeZkt refuses a chain that deviates.
 * WriteFileBytes is the shared last step to disk, used by the ZKM writer too.
 */
#include "tools/writers/ZktWriter.h"

#include "engine/core/FileWriter.h"
#include "tools/writers/ByteBuilder.h"

#include <climits>

namespace zk {

std::vector<uint8_t> EncodeZkt(const ImageRecord& image, bool mipChain)
{
    // The level count is stored in one byte, and 127 is the most that a signed byte can hold.
    if (image.levels.empty() || image.levels.size() > 127) return {};
    const int32_t bpp = image.BytesPerPixel();
    int32_t width = image.levels[0].width;
    int32_t height = image.levels[0].height;
    if (width <= 0 || height <= 0) return {};
    for (const TextureLevel& level : image.levels) {
        // The product is taken in 64 bits so that large sizes cannot overflow int32. At 4 bytes
        // per pixel, 64 x 32 needs 8192 bytes and the next level, 32 x 16, needs 2048.
        const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(bpp);
        if (level.width != width || level.height != height || level.pixels.size() != bytes) {
            return {};
        }
        width /= 2;
        height /= 2;
    }

    ByteBuilder out;
    out.Raw("ZK2", 3);
    out.Float(1.0f);
    out.Int(image.levels[0].width);
    out.Int(image.levels[0].height);
    out.Byte(static_cast<uint8_t>(bpp * 8));
    uint8_t flags = 0;
    if (mipChain) flags |= 0x01;
    if (image.allowCompression == 0) flags |= 0x08;
    if (image.fullAlpha != 0) flags |= 0x10;
    out.Byte(flags);
    out.Byte(static_cast<uint8_t>(image.levels.size()));
    for (const TextureLevel& level : image.levels) out.Raw(level.pixels.data(), level.pixels.size());
    return std::move(out.bytes);
}

bool WriteFileBytes(const SharedString& path, const std::vector<uint8_t>& bytes)
{
    // FileWriter is given the size as an int32, so a larger buffer is refused before the cast
    // could change it.
    if (bytes.size() > INT32_MAX) return false;
    FileWriter file(path);
    if (!file.IsOpen()) return false;
    file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return file.Close();
}

bool WriteZkt(const SharedString& path, const ImageRecord& image, bool mipChain)
{
    const std::vector<uint8_t> bytes = EncodeZkt(image, mipChain);
    // An accepted image has at least its 18-byte header, so empty bytes always mean that the
    // record was refused.
    return !bytes.empty() && WriteFileBytes(path, bytes);
}

}  // namespace zk
