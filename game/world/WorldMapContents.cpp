/*
 * Turns the bytes of a map body into checked lists and converts their materials and boxes into
 * engine types. A cursor walks the bytes once, front to back, and remembers its first failure.
 * Textures come first, then the ground, then the objects, because later sections hold indices into
 * earlier ones and are checked against them on the spot. One bad count, index or range throws the
 * whole result away, so a caller gets a complete map or null. The conversions at the end work on
 * single records and need no cursor.
 */
#include "game/world/WorldMapContents.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zk {

namespace {

// Least sizes of the file's records, so that no count can ask for more than the bytes left.
constexpr size_t StringMin = 4;
// Sixteen bytes of colours, the power, two texture indices and four bytes of flags.
constexpr size_t GroundMaterialSize = 32;
// The same fields as a ground material, but with one byte of flags: 16 + 4 + 8 + 1.
constexpr size_t ObjectMaterialSize = 29;
constexpr size_t GroundVertexSize = 32;
constexpr size_t IndexSize = 4;
// Sphere, four integers and the length of an empty name: 36 bytes.
constexpr size_t PatchMin = 16 + 4 * 4 + StringMin;
constexpr size_t SoundMin = StringMin + 1;
constexpr size_t CollisionVertexSize = 12;
constexpr size_t CollisionTriangleSize = 19 + 4;  // the record and its value further on
constexpr size_t BoxSize = 24;
// Sphere, value, part count and flags, 28 bytes. The box fields are left out because only models
// with HasBox store them.
constexpr size_t ModelMin = 16 + 4 + 4 + 4;
constexpr size_t PartSize = 20;
// Model, position, orientation, patch count, value and an empty name: 44 bytes.
constexpr size_t PlacedObjectMin = 4 + 12 + 16 + 4 + 4 + StringMin;

// Little-endian reads over the bytes; any read past the end fails the cursor for good.
class Cursor {
public:
    // The cursor only views the bytes, so they must outlive it.
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Ok() const { return ok_; }
    // at_ moves only after a check against this value, so the subtraction cannot wrap.
    size_t Left() const { return bytes_.size() - at_; }

    // A failed read gives zeros and leaves the position alone. Callers can therefore read a run of
    // fields and test the cursor once afterwards, without touching uninitialised values.
    void Raw(void* out, size_t n)
    {
        if (n == 0)
            return;  // out may be the null data of an empty list
        if (!ok_ || n > Left()) {
            ok_ = false;
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
    }
    uint8_t Byte()
    {
        uint8_t b = 0;
        Raw(&b, 1);
        return b;
    }
    int32_t Int()
    {
        uint8_t b[4];
        Raw(b, 4);
        // The bytes are widened to unsigned before shifting, since a top byte of 0x80 or more
        // would not fit a signed shift. Bytes 01 02 00 00 give 513.
        return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    float Float()
    {
        const int32_t bits = Int();
        float f = 0.0f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    Vector3 Vec()
    {
        // Three statements fix the order x, y, z; the order in which function arguments are
        // evaluated is not specified.
        const float x = Float();
        const float y = Float();
        const float z = Float();
        return Vector3(x, y, z);
    }
    // A count of records of at least recordSize bytes each that the bytes left can hold.
    bool Count(int32_t& count, size_t recordSize)
    {
        // Dividing what is left avoids a product that could overflow. With 100 bytes left and
        // records of 32, a count of 3 passes and 4 fails. Callers resize their lists only after
        // this check, so a damaged count cannot ask for a huge allocation.
        count = Int();
        if (!ok_ || count < 0 || static_cast<size_t>(count) > Left() / recordSize)
            ok_ = false;
        return ok_;
    }
    // A length-prefixed string, its bytes bit-inverted when encoded.
    bool String(SharedString& out, bool encoded)
    {
        // Length 0 is valid and gives an empty string. On failure out keeps its old value.
        const int32_t length = Int();
        if (!ok_ || length < 0 || static_cast<size_t>(length) > Left()) {
            ok_ = false;
            return false;
        }
        std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), static_cast<size_t>(length));
        at_ += static_cast<size_t>(length);
        if (encoded) {
            // Inverting twice restores a byte, so a stored 0xBE reads as 0x41, the letter A.
            for (char& c : text)
                c = static_cast<char>(~static_cast<unsigned char>(c));
        }
        out = SharedString(std::string_view(text));
        return true;
    }
    // Marks the cursor for errors found in the values rather than in the reading, and returns
    // false so that callers can return it directly.
    bool Fail()
    {
        ok_ = false;
        return false;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

bool Inside(int32_t index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// first and count describe a run inside a list of size entries.
bool RunInside(int32_t first, int32_t count, size_t size)
{
    // Comparing count with size - first avoids adding the two. In a list of 12, first 6 with count
    // 6 passes, first 9 with count 6 fails, and an empty run may start at 12.
    return first >= 0 && count >= 0 && static_cast<size_t>(first) <= size &&
           static_cast<size_t>(count) <= size - static_cast<size_t>(first);
}

// The reads follow the file's field order and must not be rearranged. The texture table has to be
// complete, as its size limits both indices. A bad index only returns false here; the callers mark
// the cursor.
bool ReadMaterial(Cursor& in, MapMaterial& m, MapMaterialKind kind, size_t textureCount)
{
    auto colour = [&](std::array<uint8_t, 4>& c) { in.Raw(c.data(), 4); };
    colour(m.ambient);
    m.specularPower = in.Float();
    colour(m.emissive);
    colour(m.diffuse);
    colour(m.specular);
    m.firstTexture = in.Int();
    m.secondTexture = in.Int();
    // The object byte is sign-extended: 0x90 becomes 0xFFFFFF90. The low eight bits stay as
    // stored, and the flag tests further down use only those.
    m.flags = kind == MapMaterialKind::Ground ? in.Int() : static_cast<int32_t>(static_cast<int8_t>(in.Byte()));
    const auto textureOk = [&](int32_t t) { return t == -1 || Inside(t, textureCount); };
    return in.Ok() && textureOk(m.firstTexture) && textureOk(m.secondTexture);
}

bool IndicesBelow(const std::vector<int32_t>& indices, size_t vertexCount)
{
    return std::all_of(indices.begin(), indices.end(), [&](int32_t i) { return Inside(i, vertexCount); });
}

// Only reads the list. The callers compare it with their own vertex count, which differs between
// ground and objects.
bool ReadIndices(Cursor& in, std::vector<int32_t>& indices)
{
    int32_t count = 0;
    if (!in.Count(count, IndexSize))
        return false;
    indices.resize(static_cast<size_t>(count));
    for (int32_t& i : indices)
        i = in.Int();
    return in.Ok();
}

bool ReadGround(Cursor& in, WorldMapContents& map)
{
    int32_t count = 0;
    if (!in.Count(count, GroundMaterialSize))
        return false;
    map.groundMaterials.resize(static_cast<size_t>(count));
    for (MapMaterial& m : map.groundMaterials) {
        if (!ReadMaterial(in, m, MapMaterialKind::Ground, map.textures.size()))
            return in.Fail();
    }

    if (!in.Count(count, GroundVertexSize))
        return false;
    map.groundVertices.resize(static_cast<size_t>(count));
    for (WorldMapContents::GroundVertex& v : map.groundVertices) {
        v.position = in.Vec();
        v.normal = in.Vec();
        v.u = in.Float();
        v.v = in.Float();
    }
    // The list must consist of whole triangles, because patches address it in steps of three.
    if (!ReadIndices(in, map.groundIndices) || map.groundIndices.size() % 3 != 0 ||
        !IndicesBelow(map.groundIndices, map.groundVertices.size()))
        return in.Fail();

    if (!in.Count(count, PatchMin))
        return false;
    map.patches.resize(static_cast<size_t>(count));
    for (WorldMapContents::Patch& p : map.patches) {
        p.centre = in.Vec();
        p.radius = in.Float();
        p.firstIndex = in.Int();
        p.indexCount = in.Int();
        p.material = in.Int();
        p.value = in.Int();
        // Both ends of a patch must fall on triangle borders: first 6 with count 9 covers
        // triangles 2 to 4. The name is read inside the test because it is the record's last
        // field, and its failure also reports any integer cut short before it.
        if (!in.String(p.name, true) || p.firstIndex % 3 != 0 || p.indexCount % 3 != 0 ||
            !RunInside(p.firstIndex, p.indexCount, map.groundIndices.size()) ||
            !Inside(p.material, map.groundMaterials.size()))
            return in.Fail();
    }

    if (!in.Count(count, SoundMin))
        return false;
    map.sounds.resize(static_cast<size_t>(count));
    for (WorldMapContents::Sound& s : map.sounds) {
        if (!in.String(s.name, false))
            return false;
        // A missing byte is not tested here; the failed cursor makes the next string or count
        // fail.
        s.value = static_cast<int8_t>(in.Byte());
    }

    if (!in.Count(count, CollisionVertexSize))
        return false;
    map.collisionVertices.resize(static_cast<size_t>(count));
    for (Vector3& v : map.collisionVertices)
        v = in.Vec();
    if (!in.Count(count, CollisionTriangleSize))
        return false;
    // The multiplication is done in size_t, so a large count cannot overflow an int32_t.
    map.collisionIndices.resize(3 * static_cast<size_t>(count));
    for (size_t t = 0; t < static_cast<size_t>(count); ++t) {
        for (size_t k = 0; k < 3; ++k)
            map.collisionIndices[3 * t + k] = in.Int();
        uint8_t unused[7];  // three bytes and an int32 the game has no use for
        in.Raw(unused, sizeof unused);
    }
    // The values follow as a block after the last triangle record. The size passed to Count
    // already included their four bytes each.
    map.triangleValues.resize(static_cast<size_t>(count));
    for (int32_t& value : map.triangleValues)
        value = in.Int();
    // No further count follows in this section, so the cursor is tested here for the reads since
    // the last one.
    return in.Ok() && IndicesBelow(map.collisionIndices, map.collisionVertices.size()) ? true : in.Fail();
}

// Needs the object materials, vertices, indices and boxes read before it, since each part and box
// reference is checked against them.
bool ReadModel(Cursor& in, WorldMapContents::Model& model, const WorldMapContents& map)
{
    model.centre = in.Vec();
    model.radius = in.Float();
    model.value = in.Int();
    int32_t parts = 0;
    if (!in.Count(parts, PartSize))
        return false;
    model.parts.resize(static_cast<size_t>(parts));
    const auto vertexCount = static_cast<size_t>(map.objectVertexCount);
    for (WorldMapContents::ModelPart& part : model.parts) {
        DrawRange& r = part.range;
        r.startIndex = in.Int();
        r.indexCount = in.Int();
        r.firstVertex = in.Int();
        r.vertexCount = in.Int();
        part.material = in.Int();
        if (!in.Ok() || r.indexCount % 3 != 0 || !RunInside(r.startIndex, r.indexCount, map.objectIndices.size()) ||
            !RunInside(r.firstVertex, r.vertexCount, vertexCount) || !Inside(part.material, map.objectMaterials.size()))
            return in.Fail();
        // The device draws the range's indices only within its vertex run.
        const auto first = map.objectIndices.begin() + r.startIndex;
        // For a run from vertex 100 with 50 vertices, index 149 passes and 150 fails. The lower
        // bound is tested first, so the subtraction never goes negative.
        if (!std::all_of(first, first + r.indexCount, [&](int32_t i) {
                return i >= r.firstVertex && i - r.firstVertex < r.vertexCount;
            }))
            return in.Fail();
    }
    model.flags = in.Int();
    // These nine bytes exist only when the flag is set. Reading them without it would shift the
    // rest of the file.
    if ((model.flags & WorldMapContents::Model::HasBox) != 0) {
        model.box = in.Int();
        model.boxValue = in.Float();
        in.Byte();  // stored, never used
        if (!Inside(model.box, map.boxes.size()))
            return in.Fail();
    }
    return in.Ok();
}

bool ReadObjects(Cursor& in, WorldMapContents& map)
{
    int32_t count = 0;
    if (!in.Count(count, ObjectMaterialSize))
        return false;
    map.objectMaterials.resize(static_cast<size_t>(count));
    for (MapMaterial& m : map.objectMaterials) {
        if (!ReadMaterial(in, m, MapMaterialKind::Object, map.textures.size()))
            return in.Fail();
    }

    // The limit of 65536 makes 65535 the highest vertex index, the last one that fits in 16 bits.
    if (!in.Count(count, WorldMapContents::ObjectVertexSize) || count > WorldMapContents::MaxObjectVertices)
        return in.Fail();
    map.objectVertexCount = count;
    map.objectVertices.resize(static_cast<size_t>(count) * WorldMapContents::ObjectVertexSize);
    in.Raw(map.objectVertices.data(), map.objectVertices.size());
    // No whole-triangle test on the full list: each model part checks the index count of its own
    // range.
    if (!ReadIndices(in, map.objectIndices) || !IndicesBelow(map.objectIndices, static_cast<size_t>(count)))
        return in.Fail();

    if (!in.Count(count, BoxSize))
        return false;
    map.boxes.resize(static_cast<size_t>(count));
    for (BoundingBox& b : map.boxes) {
        b.centre = in.Vec();
        b.halfExtents = in.Vec();
    }

    if (!in.Count(count, ModelMin))
        return false;
    map.models.resize(static_cast<size_t>(count));
    for (WorldMapContents::Model& model : map.models) {
        if (!ReadModel(in, model, map))
            return false;
    }

    if (!in.Count(count, PlacedObjectMin))
        return false;
    map.objects.resize(static_cast<size_t>(count));
    for (WorldMapContents::PlacedObject& o : map.objects) {
        o.model = in.Int();
        o.position = in.Vec();
        o.orientation.x = in.Float();
        o.orientation.y = in.Float();
        o.orientation.z = in.Float();
        o.orientation.w = in.Float();
        int32_t patches = 0;
        // The model index is checked here, so loading can look the model up directly.
        if (!Inside(o.model, map.models.size()) || !in.Count(patches, IndexSize))
            return in.Fail();
        o.patches.resize(static_cast<size_t>(patches));
        for (int32_t& p : o.patches)
            p = in.Int();
        o.value = in.Int();
        // The patches belong to the ground section, which is why that section must be read first.
        if (!in.String(o.name, true) || !IndicesBelow(o.patches, map.patches.size()))
            return in.Fail();
    }
    return in.Ok();
}

} // namespace

// Partly filled contents are freed with the local pointer on each early return. Bytes left after
// the last object count as damage too, since they show that the sections did not line up.
std::unique_ptr<WorldMapContents> WorldMapContents::Read(std::span<const uint8_t> body)
{
    auto map = std::make_unique<WorldMapContents>();
    Cursor in(body);
    int32_t count = 0;
    if (!in.Count(count, StringMin))
        return nullptr;
    map->textures.resize(static_cast<size_t>(count));
    for (SharedString& name : map->textures) {
        if (!in.String(name, false))
            return nullptr;
    }
    if (!ReadGround(in, *map) || !ReadObjects(in, *map) || in.Left() != 0)
        return nullptr;
    return map;
}

// Starts from the defaults of ShaderDesc and changes only what the flags name. The order counts,
// because later blocks overwrite fields set by earlier ones.
ShaderDesc MapShaderDesc(const MapMaterial& material, MapMaterialKind kind)
{
    const int32_t f = material.flags;
    ShaderDesc d;
    // Bit 0x08 switches lighting off and makes 0x04 irrelevant: flags 0x0C leave specular at its
    // default.
    if ((f & 0x08) == 0) {
        d.lighting = 1;
        if ((f & 0x04) != 0)
            d.specular = 1;
    } else {
        d.lighting = 0;
    }
    // Bit 0x10 wins over 0x02, so flags 0x12 set the alpha function and do not turn on blending
    // here.
    if ((f & 0x10) != 0) {
        d.alphaFunction = 5;
    } else if ((f & 0x02) != 0) {
        d.blendEnable = 1;
        d.depthWrite = 0;
    }
    // Stands apart from the choice above and can join either branch: flags 0x30 give both the
    // alpha function and blending with these two factors.
    if ((f & 0x20) != 0) {
        d.blendEnable = 1;
        d.depthWrite = 0;
        d.sourceBlend = 6;
        d.destBlend = 1;
    }
    ShaderStageDesc& stage0 = d.stages[0];
    // Without a texture stage 0 passes the lit vertex colour.
    stage0.colorOp = material.firstTexture >= 0 ? 3 : 2;
    stage0.alphaOp = material.firstTexture >= 0 ? 3 : 2;
    // Must follow the stage 0 setup, whose alpha operation it replaces even when there is no first
    // texture. Ground materials with bit 0x01 are left alone.
    if (kind == MapMaterialKind::Object && (f & 0x01) != 0) {
        stage0.alphaOp = 3;
        stage0.alphaArg2 = 4;
        d.blendEnable = 1;
        d.depthWrite = 0;
    }
    // Goes by the same index that MapMeshMaterial uses for texture slot 1, so the stage and its
    // texture are set from one field.
    if (material.secondTexture >= 0) {
        d.stageMask = 3;
        ShaderStageDesc& stage1 = d.stages[1];
        stage1.colorOp = 6;
        stage1.colorArg1 = 2;
        stage1.colorArg2 = 0;
        stage1.alphaOp = 2;
        stage1.alphaArg1 = 2;
        stage1.alphaArg2 = 0;
        // Bit 8 tells the terrain the material brings its own second texture.
        stage1.texCoord = 9;
        stage1.textureMatrix = 0;
    }
    return d;
}

MeshMaterial MapMeshMaterial(const MapMaterial& material, const std::vector<std::unique_ptr<TextureHandle>>& textures)
{
    auto colour = [](const std::array<uint8_t, 4>& rgba) {
        Color c;
        c.r = rgba[0];
        c.g = rgba[1];
        c.b = rgba[2];
        c.a = rgba[3];
        return c;
    };
    // An index of -1 gives null, and so does a table slot that holds no texture. The material
    // borrows the pointer, so the table must outlive it.
    auto texture = [&](int32_t index) {
        return Inside(index, textures.size()) ? textures[static_cast<size_t>(index)].get() : nullptr;
    };
    MeshMaterial m;
    m.ambient = colour(material.ambient);
    m.power = material.specularPower;
    m.emissive = colour(material.emissive);
    m.diffuse = colour(material.diffuse);
    m.specular = colour(material.specular);
    m.textures[0] = texture(material.firstTexture);
    m.textures[1] = texture(material.secondTexture);
    return m;
}

bool MapMaterialTransparent(const MapMaterial& material)
{
    return (material.flags & 0x03) != 0;
}

BoundingBox InflateMapBox(const BoundingBox& box)
{
    // A half extent of 10 becomes 10.1, while 0.2 becomes 0.5. Even a perfectly flat box thus ends
    // up one unit thick, and the centre stays where it was.
    auto grow = [](float half) { return std::max(half * 1.01f, 0.5f); };
    return BoundingBox(box.centre,
                       Vector3(grow(box.halfExtents.x), grow(box.halfExtents.y), grow(box.halfExtents.z)));
}

} // namespace zk
