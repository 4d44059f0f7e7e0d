/*
 * Serialises a ship-type record into a memory buffer field by field, then writes that buffer to
 * disk in one call, so the order of the statements is the file layout.
 */
#include "tools/writers/ShipTypeWriter.h"

#include "engine/core/FileWriter.h"
#include "tools/writers/ByteBuilder.h"

namespace zk {

namespace {

}  // namespace

std::vector<uint8_t> EncodeShipType(const ShipTypeFile& f)
{
    ByteBuilder out;
    out.Raw("YP ", 3);
    out.EncodedString(f.kind);
    out.EncodedString(f.meshName);
    out.Float(f.hitPoints);
    // The mount count goes before the mounts; with no mounts it is 0 and the file ends here.
    out.Int(static_cast<int32_t>(f.mounts.size()));
    for (const ShipMountFile& m : f.mounts) {
        out.Vector(m.position);
        out.Vector(m.axis);
        out.Float(m.angle);
        out.EncodedString(m.text1);
        out.EncodedString(m.text2);
        out.Float(m.value);
        out.EncodedString(m.text3);
    }
    return out.bytes;
}

bool WriteShipType(const SharedString& path, const ShipTypeFile& file)
{
    const std::vector<uint8_t> bytes = EncodeShipType(file);
    FileWriter out(path);
    if (!out.IsOpen()) return false;
    out.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return out.Close();
}

}  // namespace zk
