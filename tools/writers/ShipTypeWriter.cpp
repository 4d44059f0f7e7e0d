#include "tools/writers/ShipTypeWriter.h"

#include "engine/core/FileWriter.h"
#include "tools/writers/ByteBuilder.h"

namespace zk {

namespace {

void Encoded(ByteBuilder& out, const SharedString& s)
{
    const std::string_view text = s.View();
    out.Int(static_cast<int32_t>(text.size()));
    for (const char c : text) out.Byte(static_cast<uint8_t>(~static_cast<uint8_t>(c)));
}

void Vec3(ByteBuilder& out, const Vector3& v)
{
    out.Float(v.x);
    out.Float(v.y);
    out.Float(v.z);
}

}  // namespace

std::vector<uint8_t> EncodeShipType(const ShipTypeFile& f)
{
    ByteBuilder out;
    out.Raw("YP ", 3);
    Encoded(out, f.kind);
    Encoded(out, f.meshName);
    out.Float(f.hitPoints);
    out.Int(static_cast<int32_t>(f.mounts.size()));
    for (const ShipMountFile& m : f.mounts) {
        Vec3(out, m.position);
        Vec3(out, m.axis);
        out.Float(m.angle);
        Encoded(out, m.text1);
        Encoded(out, m.text2);
        out.Float(m.value);
        Encoded(out, m.text3);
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
