/*
 * Turns the turret list into a counted run of variable-length entries in memory, then writes the
 * buffer to disk in one call.
 */
#include "tools/writers/TurretFileWriter.h"

#include "engine/core/FileWriter.h"
#include "tools/writers/ByteBuilder.h"

namespace zk {

std::vector<uint8_t> EncodeTurretFile(const std::vector<TurretFileEntry>& entries) {
    ByteBuilder out;
    out.Int(static_cast<int32_t>(entries.size()));
    for (const TurretFileEntry& e : entries) {
        const std::string_view name = e.name.View();
        out.Int(static_cast<int32_t>(name.size()));
        // The characters are inverted but the length above is not: 'A' (0x41) is stored as 0xBE.
        // The outer cast drops the high bits that ~ sets after promoting the byte to int.
        for (const char c : name) out.Byte(static_cast<uint8_t>(~static_cast<uint8_t>(c)));
        out.Float(e.x);
        out.Float(e.y);
        out.Float(e.z);
    }
    return out.bytes;
}

bool WriteTurretFile(const SharedString& path, const std::vector<TurretFileEntry>& entries) {
    const std::vector<uint8_t> bytes = EncodeTurretFile(entries);
    FileWriter out(path);
    if (!out.IsOpen()) return false;
    out.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return out.Close();
}

}  // namespace zk
