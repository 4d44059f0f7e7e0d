#pragma once

#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"
#include "engine/render/DrawRange.h"
#include "engine/render/MeshMaterial.h"
#include "engine/render/ShaderDesc.h"
#include "engine/render/ShaderVars.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

// A named shader-variable set. The reader makes the ShaderVars; the device mesh built from the
// record takes them over.
struct NamedShaderVars {
    SharedString name;
    std::unique_ptr<ShaderVars> vars;
};

// Vertex format 37: position, normal, one texture coordinate set.
struct MeshVertex {
    Vector3 position;
    Vector3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

static_assert(sizeof(MeshVertex) == 32);

// A drawable piece of a frame. The pointers refer into the owning MeshData's arrays.
struct MeshSubset {
    MeshMaterial* material = nullptr;
    ShaderDesc* shader = nullptr;
    ShaderVars* vars = nullptr;  // null = no set
    int32_t value = 0;           // kept, read by no consumer
    std::vector<DrawRange> ranges;
};

// A bone and the vertices it moves (no weights). Nodes are shared between a record's frames,
// the device mesh and its clones, so roots are held by shared pointers.
struct BoneNode {
    SharedString name;
    std::vector<int32_t> vertexIndices;
    std::vector<std::unique_ptr<BoneNode>> children;
};

// A matrix and three 32-bit values that the file stores per frame; kept, not interpreted.
struct FrameMatrixBlock {
    Matrix matrix;  // identity by default
    uint32_t extra[3] = {0, 0, 0};
};

struct MeshBounds {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
};

// Frame flag bits.
constexpr int32_t FrameHasBones = 1;
constexpr int32_t FrameDirectSubsets = 4;

struct MeshFrame {
    SharedString name;
    Vector3 position;
    Quaternion rotation;
    int32_t flags = 0;
    MeshBounds bounds;
    FrameMatrixBlock matrixBlock;
    std::vector<Vector3> points;
    std::vector<int32_t> triangles;  // indexes points
    std::vector<MeshSubset> subsets;
    std::vector<std::shared_ptr<BoneNode>> bones;  // roots; copied frames share the nodes
};

struct MeshMarker {
    SharedString name;
    Vector3 first;
    Vector3 second;
};

// Texture reference of a material stage: -1 = none; else the low 16 bits index the texture
// names, unless bit 16 asks for the shared environment map.
constexpr int32_t TextureRefNone = -1;
constexpr int32_t TextureRefEnvironment = 0x10000;

// A mesh as read from a ZKM file, before any device object exists. Subsets point into
// materials, shaders and shaderVarSets, so the record moves but does not copy.
class MeshTextureLoan;

struct MeshData {
    MeshData() = default;
    MeshData(const MeshData&) = delete;
    MeshData& operator=(const MeshData&) = delete;
    MeshData(MeshData&&) = default;
    MeshData& operator=(MeshData&&) = default;

    SharedString name = "Invalid mesh";
    std::vector<MeshMaterial> materials;
    std::vector<ShaderDesc> shaders;
    std::vector<NamedShaderVars> shaderVarSets;
    std::vector<MeshVertex> vertices;
    std::vector<int32_t> indices;
    std::vector<MeshFrame> frames;
    std::vector<MeshMarker> markers;
    bool useCache = false;

    // The file's texture names as stored, and each material's six stage references into them.
    // Until a loader binds them (BindMeshTextures) the materials' texture handles stay null.
    std::vector<SharedString> textureNames;
    std::vector<std::array<int32_t, 6>> materialTextureRefs;  // parallel to materials
    // The handles bound to the materials, when their source takes them back; the meshes built
    // from this record share it.
    std::shared_ptr<MeshTextureLoan> textureLoan;

    // Position of a subset's pointers in the arrays; -1 when null or not one of this record's.
    int32_t MaterialIndex(const MeshMaterial* material) const;
    int32_t ShaderIndex(const ShaderDesc* shader) const;
    int32_t SetIndex(const ShaderVars* vars) const;
};

// Where a loader gets the textures of a mesh: the texture factory and the one shared environment
// map in the game, a fake in tests.
class MeshTextureSource {
public:
    virtual ~MeshTextureSource() = default;
    virtual TextureHandle* GetTexture(const SharedString& name, bool useCache) = 0;
    // The shared environment map's handle; made on the first call.
    virtual TextureHandle* EnvironmentMap() = 0;
    // True when the handles GetTexture gives are the mesh's to hand back (GiveBack) once the
    // mesh and its clones have gone; a lender that keeps its handles itself answers false.
    virtual bool TakesBack() const { return false; }
    virtual void GiveBack(TextureHandle*) {}
};

// The handles a mesh's materials got from a source that takes them back: shared by the mesh
// and its clones, handed back when the last of them goes. The source outlives its loans.
class MeshTextureLoan {
public:
    explicit MeshTextureLoan(MeshTextureSource& source) : source_(source) {}
    ~MeshTextureLoan()
    {
        for (TextureHandle* handle : handles) source_.GiveBack(handle);
    }
    MeshTextureLoan(const MeshTextureLoan&) = delete;
    MeshTextureLoan& operator=(const MeshTextureLoan&) = delete;

    std::vector<TextureHandle*> handles;

private:
    MeshTextureSource& source_;
};

// The name a mesh's texture is requested under: a ".TGA.ZKT" ending (exact case) becomes ".ZKT"
// and any directory before the last backslash is dropped.
SharedString MeshTextureRequestName(const SharedString& stored);

// Requests every texture name once, in file order, and sets each material's stages 0 to 5 from
// its references. Stages 6 and 7 stay null. The references were checked when the file was read.
void BindMeshTextures(MeshData& data, MeshTextureSource& source);

}  // namespace zk
