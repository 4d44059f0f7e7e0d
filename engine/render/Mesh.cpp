/*
 * Turns the frames of a mesh record into device frames and looks up named shader-variable sets.
 * BuildFrames copies each frame and replaces the material and shader descriptions of its subsets
 * with the objects the facility returns for them, after adjusting the stages that show the
 * environment map. A look-up that finds no name hands out a set of its own, held by the mesh.
 */
#include "engine/render/Mesh.h"

#include "engine/core/Debugger.h"
#include "engine/base/RenderFacility.h"

namespace zk {

namespace {

// Texture-coordinate word bits of a stage.
constexpr int32_t TexCoordCameraNormal = 0x08;
constexpr int32_t TexCoordReflection = 0x20;

// Whether stage t of material m shows the shared environment map: its reference asked for the
// map and the loader could bind one.
bool ShowsEnvironmentMap(const MeshData& d, int32_t m, int t)
{
    // m is -1 for a subset without a material of this record. The references cover six stages
    // while the caller counts to eight, so stages 6 and 7 must stop here, before the array is
    // read.
    if (m < 0 || static_cast<size_t>(m) >= d.materialTextureRefs.size() || t >= 6) return false;
    const int32_t ref = d.materialTextureRefs[static_cast<size_t>(m)][static_cast<size_t>(t)];
    return ref != TextureRefNone && (ref & TextureRefEnvironment) != 0 &&
           d.materials[static_cast<size_t>(m)].textures[t] != nullptr;
}

}  // namespace

Mesh::~Mesh() = default;

ShaderVars* Mesh::GetShaderVars(const SharedString& name)
{
    for (NamedShaderVars& set : namedSets) {
        if (set.name == name) return set.vars.get();
    }
    Debugger::Get().Printf("MESH: Creating substitute shadervars for '%s' to prevent crash. NOT FUNCTIONAL!",
                           name.CStr());
    // Each miss adds a new set, even for a name asked for before. The sets are held by pointer, so
    // those handed out earlier stay valid when the vector grows.
    substitutes_.push_back(std::make_unique<ShaderVars>());
    return substitutes_.back().get();
}

void Mesh::BuildFrames(RenderFacility* facility, MeshData& d, bool environmentStages, std::vector<DeviceFrame>& out)
{
    out.clear();
    out.reserve(d.frames.size());
    for (const MeshFrame& frame : d.frames) {
        DeviceFrame device;
        device.name = frame.name;
        device.position = frame.position;
        device.rotation = frame.rotation;
        device.flags = frame.flags;
        device.bounds = frame.bounds;
        device.points = frame.points;
        device.triangles = frame.triangles;
        device.bones = frame.bones;
        device.subsets.reserve(frame.subsets.size());
        for (const MeshSubset& subset : frame.subsets) {
            DeviceSubset s;
            if (environmentStages && subset.shader != nullptr) {
                const int32_t m = d.MaterialIndex(subset.material);
                for (int t = 0; t < 8; ++t) {
                    if (!ShowsEnvironmentMap(d, m, t)) continue;
                    ShaderStageDesc& stage = subset.shader->stages[t];
                    // Only these two bits change, so 0x0A becomes 0x22. Repeating this for another
                    // subset with the same shader changes nothing more.
                    stage.texCoord = (stage.texCoord & ~TexCoordCameraNormal) | TexCoordReflection;
                    stage.textureMatrix = 0;
                }
            }
            if (facility != nullptr) {
                if (subset.material != nullptr) s.material = facility->AddMaterial(*subset.material);
                if (subset.shader != nullptr) s.shader = facility->AddShader(*subset.shader);
            }
            // Not a copy: the set must outlive the device frames, so whoever takes over the
            // record's sets has to keep them alive.
            s.vars = subset.vars;
            s.ranges = subset.ranges;
            device.subsets.push_back(std::move(s));
        }
        out.push_back(std::move(device));
    }
}

}  // namespace zk
