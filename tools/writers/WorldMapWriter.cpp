/*
 * Flattens a world map record into one buffer: a tag and version, then the textures, the ground,
 * the sounds, the collision mesh, and last the object materials, geometry, models and placements.
 * The tables follow each other without offsets, so a reader reaches one only by consuming those
 * before it, and moving a statement changes the format. Indices from one table into another are
 * written as given, without range checks.
 */
#include "tools/writers/WorldMapWriter.h"

#include "engine/core/FileWriter.h"
#include "tools/writers/ByteBuilder.h"

namespace zk {

namespace {

void Colour(ByteBuilder& out, const std::array<uint8_t, 4>& c)
{
    for (uint8_t b : c) out.Byte(b);
}

void Vec(ByteBuilder& out, const Vector3& v)
{
    out.Float(v.x);
    out.Float(v.y);
    out.Float(v.z);
}

// Ground and object materials share this layout up to the flags, which makes a record 32 bytes for
// the ground and 29 for objects.
void Material(ByteBuilder& out, const MapMaterialRecord& m, bool flagsAsByte)
{
    Colour(out, m.ambient);
    out.Float(m.specularPower);
    Colour(out, m.emissive);
    Colour(out, m.diffuse);
    Colour(out, m.specular);
    out.Int(m.firstTexture);
    out.Int(m.secondTexture);
    // The byte form keeps the low eight bits, so -1 is stored as 0xFF and 300 as 44.
    if (flagsAsByte)
        out.Byte(static_cast<uint8_t>(static_cast<int8_t>(m.flags)));
    else
        out.Int(m.flags);
}

template <class T>
int32_t Count(const std::vector<T>& v)
{
    return static_cast<int32_t>(v.size());
}

} // namespace

std::vector<uint8_t> EncodeWorldMap(const WorldMapFile& map)
{
    ByteBuilder out;
    out.Raw("QM ", 3);
    out.Int(map.version);

    out.Int(Count(map.textures));
    // Texture and sound names go out through String, patch and object names through EncodedString;
    // a reader has to know which form each table uses.
    for (const SharedString& name : map.textures) out.String(name);

    out.Int(Count(map.groundMaterials));
    for (const MapMaterialRecord& m : map.groundMaterials) Material(out, m, false);
    out.Int(Count(map.groundVertices));
    for (const MapGroundVertex& v : map.groundVertices) {
        Vec(out, v.position);
        Vec(out, v.normal);
        out.Float(v.u);
        out.Float(v.v);
    }
    out.Int(Count(map.groundIndices));
    for (int32_t i : map.groundIndices) out.Int(i);
    out.Int(Count(map.patches));
    for (const MapPatchRecord& p : map.patches) {
        Vec(out, p.centre);
        out.Float(p.radius);
        out.Int(p.firstIndex);
        out.Int(p.indexCount);
        out.Int(p.material);
        out.Int(p.value);
        out.EncodedString(p.name);
    }
    out.Int(Count(map.sounds));
    for (const MapSoundRecord& s : map.sounds) {
        out.String(s.name);
        out.Byte(static_cast<uint8_t>(s.value));
    }
    out.Int(Count(map.collisionVertices));
    for (const Vector3& v : map.collisionVertices) Vec(out, v);
    out.Int(Count(map.collisionTriangles));
    // A triangle takes 19 bytes (3 * 4 + 3 + 4), because fields are appended one by one without
    // alignment padding.
    for (const MapCollisionTriangle& t : map.collisionTriangles) {
        out.Int(t.a);
        out.Int(t.b);
        out.Int(t.c);
        for (uint8_t b : t.unusedBytes) out.Byte(b);
        out.Int(t.unusedValue);
    }
    // No count precedes these values. A reader has to rely on the collision triangle count, so a
    // list of another length shifts everything after it.
    for (int32_t value : map.triangleValues) out.Int(value);

    out.Int(Count(map.objectMaterials));
    for (const MapMaterialRecord& m : map.objectMaterials) Material(out, m, true);
    out.Int(Count(map.objectVertices));
    for (const MapObjectVertex& v : map.objectVertices) {
        Vec(out, v.position);
        Vec(out, v.normal);
        out.Float(v.u);
        out.Float(v.v);
    }
    out.Int(Count(map.objectIndices));
    for (int32_t i : map.objectIndices) out.Int(i);
    out.Int(Count(map.boxes));
    for (const MapBoxRecord& b : map.boxes) {
        Vec(out, b.centre);
        Vec(out, b.halfExtents);
    }
    out.Int(Count(map.models));
    // A model takes 28 bytes plus 20 per part, and 9 more when bit 2 of its flags is set: two
    // parts and a box make 77.
    for (const MapModelRecord& m : map.models) {
        Vec(out, m.centre);
        out.Float(m.radius);
        out.Int(m.value);
        out.Int(Count(m.parts));
        for (const MapModelPart& p : m.parts) {
            out.Int(p.startIndex);
            out.Int(p.indexCount);
            out.Int(p.firstVertex);
            out.Int(p.vertexCount);
            out.Int(p.material);
        }
        out.Int(m.flags);
        // The flags are written first because they tell the reader whether these fields exist.
        // Without bit 2 the box fields are dropped, whatever they hold.
        if (m.flags & 4) {
            out.Int(m.box);
            out.Float(m.boxValue);
            out.Byte(static_cast<uint8_t>(m.unusedByte));
        }
    }
    out.Int(Count(map.objects));
    for (const MapPlacedObject& o : map.objects) {
        out.Int(o.model);
        Vec(out, o.position);
        for (float q : o.orientation) out.Float(q);
        // Each object carries its own counted patch list, a bare 0 when it is empty, so records
        // differ in length and cannot be indexed directly.
        out.Int(Count(o.patches));
        for (int32_t p : o.patches) out.Int(p);
        out.Int(o.value);
        out.EncodedString(o.name);
    }
    return out.bytes;
}

bool WriteWorldMap(const SharedString& path, const WorldMapFile& map)
{
    const std::vector<uint8_t> bytes = EncodeWorldMap(map);
    FileWriter out(path);
    if (!out.IsOpen()) return false;
    out.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return out.Close();
}

} // namespace zk
