/*
 * Builds a fighter-type file in memory in one pass and then writes that buffer to disk in one
 * call. The layout has no tags or offsets, so the order of the calls is the format, and moving one
 * shifts all that follows it.
 */
#include "tools/writers/FighterTypeWriter.h"

#include "engine/core/FileWriter.h"
#include "tools/writers/ByteBuilder.h"

namespace zk {

namespace {

void Vec3s(ByteBuilder& out, const std::vector<Vector3>& list)
{
    for (const Vector3& v : list) out.Vector(v);
}

void Counted(ByteBuilder& out, const std::vector<Vector3>& list)
{
    out.Int(static_cast<int32_t>(list.size()));
    Vec3s(out, list);
}

}  // namespace

std::vector<uint8_t> EncodeFighterType(const FighterTypeFile& f)
{
    ByteBuilder out;
    out.Raw("YP ", 3);
    out.EncodedString(f.typeName);
    out.EncodedString(f.requestName);
    out.EncodedString(f.description1);
    out.EncodedString(f.description2);
    out.Int(f.storedValue);
    out.EncodedString(f.hullMesh);
    out.Int(static_cast<int32_t>(f.partMeshes.size()));
    for (const SharedString& part : f.partMeshes) out.EncodedString(part);
    out.String(f.propellerFlag);
    Counted(out, f.propellerPositions);
    // The three flap counts stand together ahead of the three lists: sizes 2, 1 and 0 give the
    // ints 2, 1, 0 and then three vectors.
    out.Int(static_cast<int32_t>(f.steerFlapPivots.size()));
    out.Int(static_cast<int32_t>(f.tailFlapPivots.size()));
    out.Int(static_cast<int32_t>(f.frontFlapPivots.size()));
    Vec3s(out, f.steerFlapPivots);
    Vec3s(out, f.tailFlapPivots);
    Vec3s(out, f.frontFlapPivots);
    Counted(out, f.pointList1);
    Counted(out, f.pointList2);
    if (f.pointList3.empty()) {
        out.Int(0);
        out.Vector(Vector3(0, 0, 0));
    } else {
        // The count is one less than the number of vectors that follow. Four points store 3 and
        // then four vectors; the empty case above stores 0 and one vector, just as a list of one
        // zero vector would.
        out.Int(static_cast<int32_t>(f.pointList3.size()) - 1);
        Vec3s(out, f.pointList3);
    }
    Counted(out, f.turretPositions);
    Counted(out, f.referencePoints);
    out.Int(static_cast<int32_t>(f.flightParameters.size()));
    for (const float p : f.flightParameters) out.Float(p);
    return out.bytes;
}

bool WriteFighterType(const SharedString& path, const FighterTypeFile& file)
{
    const std::vector<uint8_t> bytes = EncodeFighterType(file);
    FileWriter out(path);
    if (!out.IsOpen()) return false;
    out.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return out.Close();
}

}  // namespace zk
