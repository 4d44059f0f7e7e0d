/*
 * Serialises a mesh record into the ZKM layout in one forward pass. The shared tables come first
 * (textures, materials, shaders, variable sets, vertices, indices), then the frames, whose subsets
 * refer to materials, shaders and sets by table position instead of by pointer. Checks are made
 * along the way, and a failure in a subset or frame travels up as false until EncodeZkm throws the
 * partial buffer away. WriteZkm therefore touches the disk only after the whole record has been
 * encoded.
 */
#include "tools/writers/ZkmWriter.h"

#include "tools/writers/ByteBuilder.h"
#include "tools/writers/ZktWriter.h"

namespace zk {

namespace {

// Good for one run: Encode appends to out and never clears it. The mesh and the layout are held by
// reference, so both must outlive the encoder.
class ZkmEncoder {
public:
    ZkmEncoder(const MeshData& mesh, const ZkmLayout& layout) : mesh_(mesh), layout_(layout) {}

    bool Encode()
    {
        // Material indexes the references by material number, so a shorter array would be read
        // past its end. An empty array is accepted and gives TextureRefNone for all six stages.
        if (!mesh_.materialTextureRefs.empty() && mesh_.materialTextureRefs.size() != mesh_.materials.size()) {
            return false;
        }
        out.Raw("ZK2", 3);
        out.Int(layout_.version);

        out.Int(static_cast<int32_t>(mesh_.textureNames.size()));
        for (const SharedString& name : mesh_.textureNames) out.String(name);

        out.Int(static_cast<int32_t>(mesh_.materials.size()));
        for (size_t m = 0; m < mesh_.materials.size(); ++m) Material(m);

        out.Int(static_cast<int32_t>(mesh_.shaders.size()));
        for (const ShaderDesc& s : mesh_.shaders) Shader(s);

        out.Int(static_cast<int32_t>(mesh_.shaderVarSets.size()));
        // The sets' contents are not stored. Subsets name a set by its position in this table, so
        // the order must stay that of shaderVarSets.
        for (const NamedShaderVars& set : mesh_.shaderVarSets) out.String(set.name);

        out.Int(static_cast<int32_t>(mesh_.vertices.size()));
        for (const MeshVertex& v : mesh_.vertices) {
            Vec3(v.position);
            Vec3(v.normal);
            // Two zero int32 fields sit between the normal and the texture coordinates, which
            // makes a stored vertex 40 bytes.
            out.Int(0);
            out.Int(0);
            out.Float(v.u);
            out.Float(v.v);
        }

        out.Int(static_cast<int32_t>(mesh_.indices.size()));
        for (int32_t index : mesh_.indices) out.Int(index);

        out.Int(static_cast<int32_t>(mesh_.frames.size()));
        for (size_t f = 0; f < mesh_.frames.size(); ++f) {
            // A failing frame leaves out partly filled, so its bytes must not be used once Encode
            // has returned false.
            if (!Frame(f)) return false;
        }

        // Without markers not even a zero count is written, and the file ends right after the last
        // frame.
        if (!mesh_.markers.empty()) {
            out.Int(static_cast<int32_t>(mesh_.markers.size()));
            for (const MeshMarker& marker : mesh_.markers) {
                out.String(marker.name);
                Vec3(marker.first);
                Vec3(marker.second);
            }
        }
        return true;
    }

    ByteBuilder out;

private:
    void Vec3(const Vector3& v)
    {
        out.Float(v.x);
        out.Float(v.y);
        out.Float(v.z);
    }
    void Quat(const Quaternion& q)
    {
        out.Float(q.x);
        out.Float(q.y);
        out.Float(q.z);
        out.Float(q.w);
    }
    void Rgba(const Color& c)
    {
        out.Byte(c.r);
        out.Byte(c.g);
        out.Byte(c.b);
        out.Byte(c.a);
    }
    // Diffuse and specular are stored alpha first, unlike ambient and emissive in the same
    // material record, which use Rgba.
    void Argb(const Color& c)
    {
        out.Byte(c.a);
        out.Byte(c.r);
        out.Byte(c.g);
        out.Byte(c.b);
    }
    // Keeps the low byte only, so -1 is stored as 0xFF. A value outside -128..127 would be changed
    // without notice unless the caller checks it first.
    void Signed(int32_t v) { out.Byte(static_cast<uint8_t>(v)); }

    void Material(size_t m)
    {
        const MeshMaterial& material = mesh_.materials[m];
        Rgba(material.ambient);
        out.Float(material.power);
        Rgba(material.emissive);
        for (int stage = 0; stage < 6; ++stage) {
            out.Int(mesh_.materialTextureRefs.empty() ? TextureRefNone : mesh_.materialTextureRefs[m][stage]);
        }
        Argb(material.diffuse);
        Argb(material.specular);
    }

    void Shader(const ShaderDesc& s)
    {
        // Comparing with 0 stores a switch as exactly 0 or 1, even if the record holds another
        // nonzero value.
        out.Byte(s.lighting != 0);
        out.Byte(s.specular != 0);
        out.Byte(s.depthWrite != 0);
        Signed(s.depthFunction);
        out.Byte(s.depthOffset);
        Signed(s.stencilFail);
        Signed(s.stencilDepthFail);
        Signed(s.stencilPass);
        Signed(s.stencilFunction);
        Signed(s.alphaFunction);
        out.Byte(s.blendEnable != 0);
        Signed(s.sourceBlend);
        Signed(s.destBlend);
        out.Byte(s.stageMask);
        for (const ShaderStageDesc& t : s.stages) {
            Signed(t.colorOp);
            Signed(t.colorArg1);
            Signed(t.colorArg2);
            Signed(t.alphaOp);
            Signed(t.alphaArg1);
            Signed(t.alphaArg2);
            Signed(t.texCoord);
            out.Byte(t.textureMatrix != 0);
        }
    }

    // Turns the subset's pointers into table indices, so they must point into this mesh's own
    // arrays. The direct form stores the value in one byte, the grouped form in four.
    bool Subset(const MeshSubset& s, bool directForm)
    {
        const int32_t material = mesh_.MaterialIndex(s.material);
        const int32_t shader = mesh_.ShaderIndex(s.shader);
        const int32_t set = mesh_.SetIndex(s.vars);
        // A null vars is allowed to have no index, and the result of SetIndex for it is written as
        // it is. A set that is given but not found is an error, as is an unknown material or
        // shader.
        if (material < 0 || shader < 0 || (s.vars != nullptr && set < 0)) return false;
        out.Int(material);
        out.Int(shader);
        out.Int(set);
        if (directForm) {
            // Refused rather than cut down: 200 would be stored as 0xC8 and read back from a
            // signed byte as -56.
            if (s.value < -128 || s.value > 127) return false;
            Signed(s.value);
        } else {
            out.Int(s.value);
        }
        out.Int(static_cast<int32_t>(s.ranges.size()));
        for (const DrawRange& r : s.ranges) {
            out.Int(r.startIndex);
            out.Int(r.indexCount);
            out.Int(r.firstVertex);
            out.Int(r.vertexCount);
        }
        return true;
    }

    // Writes the tree depth first, a bone before its children. The child count ahead of them is
    // all a reader has to rebuild the nesting, and child pointers must not be null.
    void Bone(const BoneNode& bone)
    {
        out.String(bone.name);
        out.Int(static_cast<int32_t>(bone.vertexIndices.size()));
        for (int32_t index : bone.vertexIndices) out.Int(index);
        out.Int(static_cast<int32_t>(bone.children.size()));
        for (const auto& child : bone.children) Bone(*child);
    }

    bool Frame(size_t index)
    {
        const MeshFrame& f = mesh_.frames[index];
        out.String(f.name);
        Vec3(f.position);
        Quat(f.rotation);
        out.Int(f.flags);
        out.Float(f.bounds.x);
        out.Float(f.bounds.y);
        out.Float(f.bounds.z);
        out.Float(f.bounds.radius);
        for (const auto& row : f.matrixBlock.matrix.m) {
            for (float value : row) out.Float(value);
        }
        for (uint32_t value : f.matrixBlock.extra) out.Int(static_cast<int32_t>(value));
        out.Int(static_cast<int32_t>(f.points.size()));
        for (const Vector3& p : f.points) Vec3(p);
        out.Int(static_cast<int32_t>(f.triangles.size()));
        for (int32_t t : f.triangles) out.Int(t);

        // The flags were written above, and they tell the reader which subset form follows and
        // whether bones come after it.
        if ((f.flags & FrameDirectSubsets) != 0) {
            out.Int(static_cast<int32_t>(f.subsets.size()));
            for (const MeshSubset& s : f.subsets) {
                if (!Subset(s, true)) return false;
            }
        } else {
            std::vector<ZkmGroup> groups;
            if (index < layout_.frameGroups.size()) groups = layout_.frameGroups[index];
            // A layout without groups for this frame still needs one in the file, so a single
            // default group takes all the subsets, even when there are none.
            if (groups.empty()) {
                ZkmGroup all;
                all.subsetCount = static_cast<int32_t>(f.subsets.size());
                groups.push_back(all);
            }
            size_t next = 0;
            out.Int(static_cast<int32_t>(groups.size()));
            for (const ZkmGroup& g : groups) {
                // next never exceeds the subset count, so the subtraction cannot wrap. With 5
                // subsets, groups of 2 and 3 move next to 2 and then 5; a second group of 4 is
                // refused here, as only 3 are left.
                if (g.subsetCount < 0 || static_cast<size_t>(g.subsetCount) > f.subsets.size() - next) return false;
                out.String(g.name);
                Vec3(g.position);
                Quat(g.rotation);
                out.Int(g.subsetCount);
                for (int32_t i = 0; i < g.subsetCount; ++i) {
                    if (!Subset(f.subsets[next++], false)) return false;
                }
            }
            // Subsets that no group took would be lost from the file: groups of 2 and 2 for 5
            // subsets stop at 4 and fail.
            if (next != f.subsets.size()) return false;
        }

        // The flag decides, not the list: a flagged frame without bones writes a 0, and bones in
        // an unflagged frame are left out without an error.
        if ((f.flags & FrameHasBones) != 0) {
            out.Int(static_cast<int32_t>(f.bones.size()));
            for (const auto& bone : f.bones) Bone(*bone);
        }
        return true;
    }

    const MeshData& mesh_;
    const ZkmLayout& layout_;
};

}  // namespace

std::vector<uint8_t> EncodeZkm(const MeshData& mesh, const ZkmLayout& layout)
{
    ZkmEncoder encoder(mesh, layout);
    if (!encoder.Encode()) return {};
    // A member of a local object is not moved implicitly on return, so std::move avoids copying
    // the whole buffer.
    return std::move(encoder.out.bytes);
}

bool WriteZkm(const SharedString& path, const MeshData& mesh, const ZkmLayout& layout)
{
    const std::vector<uint8_t> bytes = EncodeZkm(mesh, layout);
    // A successful encoding holds at least its tag, so empty bytes can only mean a refused record,
    // and no file is opened for it.
    return !bytes.empty() && WriteFileBytes(path, bytes);
}

}  // namespace zk
