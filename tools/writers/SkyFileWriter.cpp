/*
 * Packs the sky fields into a fixed-length buffer with no tag or counts, then writes it to disk in
 * one call.
 */
#include "tools/writers/SkyFileWriter.h"

#include "engine/core/FileWriter.h"
#include "tools/writers/ByteBuilder.h"

namespace zk {

std::vector<uint8_t> EncodeSkyFile(const SkyFileFields& fields) {
    ByteBuilder out;
    for (const int32_t channel : fields.channels) out.Int(channel);
    // A single byte with no padding after it, so the sun starts at offset 17: 4 * 4 + 1.
    out.Byte(fields.flare);
    for (const float component : fields.sun) out.Float(component);
    return out.bytes;
}

bool WriteSkyFile(const SharedString& path, const SkyFileFields& fields) {
    const std::vector<uint8_t> bytes = EncodeSkyFile(fields);
    FileWriter out(path);
    if (!out.IsOpen()) return false;
    out.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return out.Close();
}

}  // namespace zk
