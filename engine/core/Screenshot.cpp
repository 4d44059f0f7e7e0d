#include "engine/core/Screenshot.h"

#include "engine/core/FileStream.h"
#include "engine/core/FileWriter.h"
#include "engine/core/PathResolver.h"

#include <cstdio>

namespace zk {

SharedString NextScreenshotName() {
    SharedString name;
    for (int n = 1; n > 0; ++n) {
        const char* prefix = n < 10 ? "000" : n < 100 ? "00" : n < 1000 ? "0" : "";
        SharedString::Format(name, "Shot%s%d.TGA", prefix, n);
        if (!FileExists(name)) return name;
    }
    return name;
}

bool WriteScreenshotTga(const SharedString& path, int width, int height,
                        const std::vector<uint32_t>& pixels) {
    // The header holds 16-bit sizes; a capture that does not hold what the sizes say is not
    // written at all rather than written short.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return false;

    FileWriter writer(path);
    if (!writer.IsOpen()) return false;

    const uint8_t header[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // uncompressed true colour
    writer.Write(header, sizeof(header));
    writer.WriteShort(static_cast<int16_t>(static_cast<uint16_t>(width)));
    writer.WriteShort(static_cast<int16_t>(static_cast<uint16_t>(height)));
    writer.WriteByte(32);
    writer.WriteByte(0);  // no alpha bits declared, origin bottom left

    // Rows bottom up, each pixel little-endian: blue, green, red, alpha.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* src = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            const uint32_t p = src[x];
            row[x * 4 + 0] = static_cast<uint8_t>(p);
            row[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
            row[x * 4 + 2] = static_cast<uint8_t>(p >> 16);
            row[x * 4 + 3] = static_cast<uint8_t>(p >> 24);
        }
        writer.Write(row.data(), static_cast<int32_t>(row.size()));
    }
    if (writer.Close()) return true;
    // A write that fell short (a full disk) leaves a cut-off image under the shot's name: take
    // it away, so no broken file stays behind and the name is free for the next shot.
    std::remove(PathResolver::ResolveForWrite(path.View()).c_str());
    return false;
}

}  // namespace zk
