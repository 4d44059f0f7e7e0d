/*
 * Turns a ZKM stream into a MeshData in a single forward pass. The parser walks the sections in
 * file order, and that order carries meaning: materials name textures, indices name vertices, and
 * the subsets inside frames name materials, shaders and variable sets, so each list is complete
 * before something refers to it. Every count goes through the bounded reader with a smallest
 * record size before an array is sized. Reading frames also changes earlier data, since group
 * transforms are baked into the shared vertices. The caller's record is replaced only after the
 * whole parse has succeeded.
 */
#include "engine/render/ZkmReader.h"

#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/render/BoundedReader.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace zk {

namespace {

// Smallest sizes of the file's records, used to bound every count before anything is allocated.
constexpr int64_t StringMinBytes = 4;
// Ambient 4, power 4, emissive 4, texture references 24, diffuse 4, specular 4.
constexpr int64_t MaterialBytes = 44;
// 14 bytes of state, then 8 stages of 8 bytes: 14 + 64 = 78.
constexpr int64_t ShaderBytes = 78;
// Position 12, normal 12, 8 bytes passed over, texture coordinates 8.
constexpr int64_t VertexBytes = 40;
constexpr int64_t PointBytes = 12;
constexpr int64_t RangeBytes = 16;
// Three indices and the value at 4 bytes each, then the range count: 12 + 4 + 4. The direct form
// keeps the value in one byte, hence 17.
constexpr int64_t GroupedSubsetMinBytes = 20;
constexpr int64_t DirectSubsetMinBytes = 17;
constexpr int64_t GroupMinBytes = StringMinBytes + 12 + 16 + 4;
constexpr int64_t BoneMinBytes = StringMinBytes + 4 + 4;
constexpr int64_t MarkerMinBytes = StringMinBytes + 24;
// name, position, rotation, flags, bounds, matrix block, point count, triangle count, and the
// group or subset count.
constexpr int64_t FrameMinBytes = StringMinBytes + 12 + 16 + 4 + 16 + 76 + 4 + 4 + 4;

// Fills one empty record from one reader. Its methods return false at the first bad or missing
// value and leave the record half filled, so the caller has to discard it then.
class ZkmParser {
public:
    ZkmParser(BoundedReader& reader, MeshData& data) : r_(reader), d_(data) {}

    // Short-circuit evaluation stops at the first section that fails. Swapping two calls would
    // read one section's bytes as another's.
    bool Parse()
    {
        return Textures() && Materials() && Shaders() && ShaderVarSets() && Vertices() && Indices() &&
               Frames() && Markers();
    }

private:
    bool Vec3(Vector3& v) { return r_.Float(v.x) && r_.Float(v.y) && r_.Float(v.z); }
    bool Quat(Quaternion& q) { return r_.Float(q.x) && r_.Float(q.y) && r_.Float(q.z) && r_.Float(q.w); }
    // Any non-zero byte becomes 1, so later code can compare flags directly.
    bool Flag(uint8_t& out)
    {
        uint8_t b = 0;
        if (!r_.Byte(b)) return false;
        out = b != 0 ? 1 : 0;
        return true;
    }
    // Ambient and emissive are stored red, green, blue, alpha.
    bool Rgba(Color& c) { return r_.Byte(c.r) && r_.Byte(c.g) && r_.Byte(c.b) && r_.Byte(c.a); }
    // Diffuse and specular put alpha first, unlike ambient and emissive, so the two colour readers
    // are not interchangeable.
    bool Argb(Color& c) { return r_.Byte(c.a) && r_.Byte(c.r) && r_.Byte(c.g) && r_.Byte(c.b); }
    // An empty list accepts no index, and -1 is refused here; a field that uses -1 for "none" must
    // test for it before calling.
    bool IndexIn(int32_t index, size_t count) const
    {
        return index >= 0 && static_cast<size_t>(index) < count;
    }

    bool Textures()
    {
        int32_t count = 0;
        if (!r_.Count(count, StringMinBytes)) return false;
        d_.textureNames.resize(static_cast<size_t>(count));
        for (SharedString& name : d_.textureNames) {
            if (!r_.String(name)) return false;
        }
        return true;
    }

    bool Materials()
    {
        int32_t count = 0;
        if (!r_.Count(count, MaterialBytes)) return false;
        d_.materials.resize(static_cast<size_t>(count));
        d_.materialTextureRefs.resize(static_cast<size_t>(count));
        for (size_t m = 0; m < d_.materials.size(); ++m) {
            MeshMaterial& material = d_.materials[m];
            if (!Rgba(material.ambient) || !r_.Float(material.power) || !Rgba(material.emissive)) return false;
            // A reference is either the "none" value, an environment-map reference, or a texture
            // name index in its low 16 bits. Only the last kind is checked: with three names, 0 to
            // 2 pass and 3 rejects the file. The whole value is stored, upper bits included.
            for (int32_t& ref : d_.materialTextureRefs[m]) {
                if (!r_.Int(ref)) return false;
                const bool named = ref != TextureRefNone && (ref & TextureRefEnvironment) == 0;
                if (named && !IndexIn(ref & 0xFFFF, d_.textureNames.size())) return false;
            }
            // Byte 36 is the diffuse alpha; the other three are kept as stored.
            if (!Argb(material.diffuse) || !Argb(material.specular)) return false;
        }
        return true;
    }

    bool Shaders()
    {
        int32_t count = 0;
        if (!r_.Count(count, ShaderBytes)) return false;
        d_.shaders.resize(static_cast<size_t>(count));
        for (ShaderDesc& s : d_.shaders) {
            if (!Flag(s.lighting) || !Flag(s.specular) || !Flag(s.depthWrite) || !r_.SignedByte(s.depthFunction) ||
                !r_.Byte(s.depthOffset) || !r_.SignedByte(s.stencilFail) || !r_.SignedByte(s.stencilDepthFail) ||
                !r_.SignedByte(s.stencilPass) || !r_.SignedByte(s.stencilFunction) ||
                !r_.SignedByte(s.alphaFunction) || !Flag(s.blendEnable) || !r_.SignedByte(s.sourceBlend) ||
                !r_.SignedByte(s.destBlend) || !r_.Byte(s.stageMask)) {
                return false;
            }
            for (ShaderStageDesc& t : s.stages) {
                if (!r_.SignedByte(t.colorOp) || !r_.SignedByte(t.colorArg1) || !r_.SignedByte(t.colorArg2) ||
                    !r_.SignedByte(t.alphaOp) || !r_.SignedByte(t.alphaArg1) || !r_.SignedByte(t.alphaArg2) ||
                    !r_.SignedByte(t.texCoord) || !Flag(t.textureMatrix)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The file holds only the names of the sets; their values start as the ShaderVars defaults.
    bool ShaderVarSets()
    {
        int32_t count = 0;
        if (!r_.Count(count, StringMinBytes)) return false;
        d_.shaderVarSets.resize(static_cast<size_t>(count));
        for (NamedShaderVars& set : d_.shaderVarSets) {
            SharedString stored;
            if (!r_.String(stored)) return false;
            // Trailing spaces and zero bytes are padding: a stored "glow" followed by two spaces
            // becomes "glow". The view points into stored, which therefore has to live until
            // set.name is built.
            std::string_view name = stored.View();
            while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
            set.name = SharedString(name);
            // A separate allocation per set, so the raw pointer a subset keeps does not depend on
            // where the set's array entry lies.
            set.vars = std::make_unique<ShaderVars>();
        }
        return true;
    }

    bool Vertices()
    {
        int32_t count = 0;
        if (!r_.Count(count, VertexBytes)) return false;
        d_.vertices.resize(static_cast<size_t>(count));
        for (MeshVertex& v : d_.vertices) {
            if (!Vec3(v.position) || !Vec3(v.normal) || !r_.Skip(8) || !r_.Float(v.u) || !r_.Float(v.v)) {
                return false;
            }
        }
        return true;
    }

    // Checking each index here lets later code look up vertices with these values without a test
    // of its own.
    bool Indices()
    {
        int32_t count = 0;
        if (!r_.Count(count, 4)) return false;
        d_.indices.resize(static_cast<size_t>(count));
        for (int32_t& index : d_.indices) {
            if (!r_.Int(index) || !IndexIn(index, d_.vertices.size())) return false;
        }
        return true;
    }

    bool Frames()
    {
        int32_t count = 0;
        if (!r_.Count(count, FrameMinBytes)) return false;
        // The device mesh reads frame 0 to choose its class: a mesh without frames is refused.
        if (count == 0) return r_.Fail();
        d_.frames.resize(static_cast<size_t>(count));
        for (MeshFrame& frame : d_.frames) {
            if (!Frame(frame)) return false;
        }
        return true;
    }

    // Reads one frame: header, matrix block, own points and triangles, subsets, then bones if the
    // flag is set. The steps follow the file layout, except that the whole-mesh default is filled
    // in between the triangles and the subsets.
    bool Frame(MeshFrame& f)
    {
        if (!r_.String(f.name) || !Vec3(f.position) || !Quat(f.rotation) || !r_.Int(f.flags)) return false;
        if (!r_.Float(f.bounds.x) || !r_.Float(f.bounds.y) || !r_.Float(f.bounds.z) || !r_.Float(f.bounds.radius)) {
            return false;
        }
        for (auto& row : f.matrixBlock.matrix.m) {
            for (float& value : row) {
                if (!r_.Float(value)) return false;
            }
        }
        for (uint32_t& value : f.matrixBlock.extra) {
            int32_t raw = 0;
            if (!r_.Int(raw)) return false;
            value = static_cast<uint32_t>(raw);
        }

        int32_t pointCount = 0;
        if (!r_.Count(pointCount, PointBytes)) return false;
        f.points.resize(static_cast<size_t>(pointCount));
        for (Vector3& p : f.points) {
            if (!Vec3(p)) return false;
        }
        int32_t triangleCount = 0;
        if (!r_.Count(triangleCount, 4)) return false;
        f.triangles.resize(static_cast<size_t>(triangleCount));
        for (int32_t& t : f.triangles) {
            if (!r_.Int(t) || !IndexIn(t, f.points.size())) return false;
        }

        // Has to come before the subsets, because a grouped subset moves vertices: the default
        // points of this frame are the positions before its own groups are applied, but after
        // those of earlier frames.
        if (f.triangles.empty()) WholeMeshDefault(f);

        // The flag selects the layout of the bytes that follow, so both the subset header and the
        // size of each subset's value depend on it.
        const bool direct = (f.flags & FrameDirectSubsets) != 0;
        if (!(direct ? DirectSubsets(f) : GroupedSubsets(f))) return false;

        if ((f.flags & FrameHasBones) != 0) {
            int32_t boneCount = 0;
            if (!r_.Count(boneCount, BoneMinBytes)) return false;
            f.bones.reserve(static_cast<size_t>(boneCount));
            // Root bones start at depth 1, so a chain of 64 bones is accepted and a 65th level is
            // refused.
            for (int32_t i = 0; i < boneCount; ++i) {
                auto bone = std::make_shared<BoneNode>();
                if (!Bone(*bone, 1)) return false;
                f.bones.push_back(std::move(bone));
            }
        }
        return true;
    }

    // A frame without its own triangle list stands for the whole mesh as it is at this moment.
    void WholeMeshDefault(MeshFrame& f)
    {
        f.triangles = d_.indices;
        // Replaces points the frame may have stored: the copied triangles index the mesh's
        // vertices, so the points must match that list one for one.
        f.points.resize(d_.vertices.size());
        for (size_t i = 0; i < d_.vertices.size(); ++i) f.points[i] = d_.vertices[i].position;
        // Touches every material of the mesh, not just those this frame uses. Emissive becomes a
        // third of ambient, rounded down: 200 gives 66. Ambient itself is unchanged, so a second
        // frame taking this path computes the same values again.
        for (MeshMaterial& m : d_.materials) {
            m.emissive.a = static_cast<uint8_t>(m.ambient.a / 3);
            m.emissive.r = static_cast<uint8_t>(m.ambient.r / 3);
            m.emissive.g = static_cast<uint8_t>(m.ambient.g / 3);
            m.emissive.b = static_cast<uint8_t>(m.ambient.b / 3);
        }
    }

    // Material, shader and set indices, then the ranges; every index is checked against its array
    // and every range against the index and vertex lists.
    bool Subset(MeshSubset& s, bool directForm)
    {
        int32_t material = 0;
        int32_t shader = 0;
        int32_t set = 0;
        if (!r_.Int(material) || !r_.Int(shader) || !r_.Int(set)) return false;
        if (!IndexIn(material, d_.materials.size()) || !IndexIn(shader, d_.shaders.size())) return r_.Fail();
        // Only the variable set is optional: -1 means none and leaves vars null. A material and a
        // shader are required.
        if (set != -1 && !IndexIn(set, d_.shaderVarSets.size())) return r_.Fail();
        // The one difference between the two forms of a subset: a signed byte in the direct form,
        // a 4-byte integer in the grouped form.
        if (!(directForm ? r_.SignedByte(s.value) : r_.Int(s.value))) return false;
        // These point into the record's own arrays. They hold because both arrays got their final
        // size before the first frame was read; resizing either one later would leave the subsets
        // with stale pointers.
        s.material = &d_.materials[static_cast<size_t>(material)];
        s.shader = &d_.shaders[static_cast<size_t>(shader)];
        s.vars = set == -1 ? nullptr : d_.shaderVarSets[static_cast<size_t>(set)].vars.get();

        int32_t rangeCount = 0;
        if (!r_.Count(rangeCount, RangeBytes)) return false;
        s.ranges.resize(static_cast<size_t>(rangeCount));
        for (DrawRange& range : s.ranges) {
            if (!r_.Int(range.startIndex) || !r_.Int(range.indexCount) || !r_.Int(range.firstVertex) ||
                !r_.Int(range.vertexCount)) {
                return false;
            }
            if (!Within(range.startIndex, range.indexCount, d_.indices.size()) ||
                !Within(range.firstVertex, range.vertexCount, d_.vertices.size())) {
                return r_.Fail();
            }
        }
        return true;
    }

    // True when first .. first + count - 1 lies inside a list of that size. With 100 entries, 90
    // and 10 pass while 90 and 11 fail; an empty range at 100 passes. The sum is taken in 64 bits
    // so that two large values cannot wrap around into range.
    static bool Within(int32_t first, int32_t count, size_t size)
    {
        return first >= 0 && count >= 0 && static_cast<uint64_t>(first) + static_cast<uint64_t>(count) <= size;
    }

    // Each group carries a rotation and position for its subsets. MeshData gets no group: the
    // transform is applied to the vertices and the subsets of all groups end up in one list of the
    // frame.
    bool GroupedSubsets(MeshFrame& f)
    {
        int32_t groupCount = 0;
        if (!r_.Count(groupCount, GroupMinBytes)) return false;
        for (int32_t g = 0; g < groupCount; ++g) {
            SharedString groupName;  // not kept
            Vector3 position;
            Quaternion rotation;
            int32_t subsetCount = 0;
            if (!r_.String(groupName) || !Vec3(position) || !Quat(rotation) ||
                !r_.Count(subsetCount, GroupedSubsetMinBytes)) {
                return false;
            }
            // p' = p * R * T: the group's rotation, then its position.
            Matrix m;
            rotation.ToMatrix(m);
            m.Translate(position.x, position.y, position.z);

            // Marks where this group's subsets begin. With groups of 3 and 2 subsets, the second
            // starts at 3 and transforms only entries 3 and 4, so the first group's vertices are
            // not moved again on behalf of the second.
            const size_t first = f.subsets.size();
            f.subsets.resize(first + static_cast<size_t>(subsetCount));
            // All subsets are read before a vertex moves. Subset has then checked each range
            // against the vertex list, which keeps the loop below in bounds and its end sum free
            // of overflow.
            for (size_t i = first; i < f.subsets.size(); ++i) {
                if (!Subset(f.subsets[i], false)) return false;
            }
            // Baked into the vertices; a vertex in several ranges moves once per range.
            for (size_t i = first; i < f.subsets.size(); ++i) {
                for (const DrawRange& range : f.subsets[i].ranges) {
                    for (int32_t v = range.firstVertex; v < range.firstVertex + range.vertexCount; ++v) {
                        MeshVertex& vertex = d_.vertices[static_cast<size_t>(v)];
                        // Copies, because the transforms write to the same fields they would
                        // otherwise be reading from.
                        const Vector3 p = vertex.position;
                        const Vector3 n = vertex.normal;
                        m.TransformCoord(vertex.position, p);
                        m.TransformNormal(vertex.normal, n);
                    }
                }
            }
        }
        return true;
    }

    // No groups and so no transform: the vertices stay as the file stored them.
    bool DirectSubsets(MeshFrame& f)
    {
        int32_t count = 0;
        if (!r_.Count(count, DirectSubsetMinBytes)) return false;
        f.subsets.resize(static_cast<size_t>(count));
        for (MeshSubset& s : f.subsets) {
            if (!Subset(s, true)) return false;
        }
        return true;
    }

    // Reads a bone and then its children, depth first, as the file nests them. The depth test
    // comes before any read, which bounds the recursion however deeply a file nests its bones.
    bool Bone(BoneNode& bone, int32_t depth)
    {
        if (depth > ZkmMaxBoneDepth) return r_.Fail();
        int32_t vertexCount = 0;
        if (!r_.String(bone.name) || !r_.Count(vertexCount, 4)) return false;
        bone.vertexIndices.resize(static_cast<size_t>(vertexCount));
        for (int32_t& index : bone.vertexIndices) {
            // Bones refer to the mesh's vertex list, not to the frame's points.
            if (!r_.Int(index) || !IndexIn(index, d_.vertices.size())) return r_.Fail();
        }
        int32_t childCount = 0;
        if (!r_.Count(childCount, BoneMinBytes)) return false;
        bone.children.reserve(static_cast<size_t>(childCount));
        for (int32_t i = 0; i < childCount; ++i) {
            // The child is added first and filled in place, so the parent owns it even if reading
            // it fails halfway.
            bone.children.push_back(std::make_unique<BoneNode>());
            if (!Bone(*bone.children.back(), depth + 1)) return false;
        }
        return true;
    }

    // The trailer is optional: it exists only when bytes remain after the last frame.
    bool Markers()
    {
        if (r_.Remaining() == 0) return true;
        int32_t count = 0;
        if (!r_.Count(count, MarkerMinBytes)) return false;
        d_.markers.resize(static_cast<size_t>(count));
        for (MeshMarker& marker : d_.markers) {
            if (!r_.String(marker.name) || !Vec3(marker.first) || !Vec3(marker.second)) return false;
        }
        return true;
    }

    BoundedReader& r_;
    MeshData& d_;
};

}  // namespace

bool ZkmReader::Read(MeshData& data)
{
    FileStream file(data.name);
    return Parse(file, file.Size(), data);
}

bool ZkmReader::Parse(InputStream& in, int32_t size, MeshData& data)
{
    BoundedReader reader(in, size);
    uint8_t magic[3] = {};
    // The size is tested first: at least 10 bytes guarantees that the 3 magic bytes and the 4
    // version bytes lie within the stated size.
    if (size < 10 || !reader.Bytes(magic, 3) || std::memcmp(magic, "ZK2", 3) != 0) {
        Debugger::Get().Printf("%s is NOT a ZKM file", data.name.CStr());
        return false;
    }
    int32_t version = 0;
    reader.Int(version);
    if (version != ZkmVersion) {
        Debugger::Get().Printf("%s is obsolete! Only 5th generation ZKM files are supported.", data.name.CStr());
        return false;
    }

    // Read into a record of our own so that a rejected file leaves the caller's untouched.
    MeshData parsed;
    // The final move replaces the whole record, so the two fields the caller had set are carried
    // over here.
    parsed.name = data.name;
    parsed.useCache = data.useCache;
    ZkmParser parser(reader, parsed);
    if (!parser.Parse()) {
        Debugger::Get().Printf("%s is NOT a ZKM file", data.name.CStr());
        return false;
    }
    // This must stay a move that keeps the material and shader storage: subsets point into those
    // arrays, and after a member-wise copy they would point into the local record, which is
    // destroyed on return.
    data = std::move(parsed);
    return true;
}

}  // namespace zk
