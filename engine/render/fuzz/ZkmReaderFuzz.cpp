/*
 * Parses arbitrary bytes as a ZKM mesh and aborts when an accepted mesh breaks a rule that its
 * users depend on. ParseOne binds null textures first, then checks the mesh-wide indices and,
 * frame by frame, the triangles, subsets, vertex ranges and bones. Rejected input ends the run
 * early and counts as a pass.
 */
#include "engine/render/ZkmReader.h"
#include "engine/render/fuzz/FuzzSupport.h"
#include "engine/render/fuzz/MemoryInputStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class NullTextureSource : public zk::MeshTextureSource {
public:
    zk::TextureHandle* GetTexture(const zk::SharedString&, bool) override { return nullptr; }
    zk::TextureHandle* EnvironmentMap() override { return nullptr; }
};

// Counts the bone itself plus everything below it, so a chain of three gives 3. The recursion goes
// as deep as the bones are nested.
int32_t CountBones(const zk::BoneNode& bone)
{
    int32_t n = 1;
    for (const auto& child : bone.children) n += CountBones(*child);
    return n;
}

void ParseOne(const uint8_t* data, size_t size)
{
    zk::MeshData mesh;
    mesh.name = "Fuzz.ZKM";
    zk::MemoryInputStream stream(data, size);
    if (!zk::ZkmReader::Parse(stream, static_cast<int32_t>(size), mesh)) return;
    if (mesh.frames.empty()) std::abort();

    NullTextureSource textures;
    zk::BindMeshTextures(mesh, textures);
    for (const int32_t index : mesh.indices) {
        if (index < 0 || static_cast<size_t>(index) >= mesh.vertices.size()) std::abort();
    }
    for (const zk::MeshFrame& frame : mesh.frames) {
        for (const int32_t t : frame.triangles) {
            if (t < 0 || static_cast<size_t>(t) >= frame.points.size()) std::abort();
        }
        for (const zk::MeshSubset& subset : frame.subsets) {
            // A negative result means that the subset points at an entry the mesh does not list.
            // Material and shader are required, while vars may be null and is looked up only when
            // set.
            if (mesh.MaterialIndex(subset.material) < 0 || mesh.ShaderIndex(subset.shader) < 0) std::abort();
            if (subset.vars != nullptr && mesh.SetIndex(subset.vars) < 0) std::abort();
            for (const zk::DrawRange& range : subset.ranges) {
                for (int32_t v = range.firstVertex; v < range.firstVertex + range.vertexCount; ++v) {
                    // The volatile read cannot be optimised away, so every vertex named by a range
                    // is really touched.
                    volatile float x = mesh.vertices[static_cast<size_t>(v)].position.x;
                    (void)x;
                }
            }
        }
        int32_t bones = 0;
        for (const auto& bone : frame.bones) bones += CountBones(*bone);
        (void)bones;
    }
}

}  // namespace

// Any bytes as a ZKM mesh, and once more behind a valid header so that the short runs reach the
// sections; an accepted mesh is walked the way the device mesh reads it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zk::fuzz::RunPlainAndFramed(data, size, {'Z', 'K', '2', 80, 0, 0, 0}, ParseOne);
}
