#pragma once
// Stand-ins for the mesh tests: a render facility that hands out one token per distinct material
// and shader description and records the draw-state calls, a mesh renderer that records the
// draws, and a builder for mesh records made of quads.

#include "engine/core/Debugger.h"
#include "engine/render/D3D8SkinMesh.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/MeshData.h"
#include "engine/render/MeshRegistry.h"
#include "engine/render/MeshRenderer.h"
#include "engine/base/RenderFacility.h"
#include "engine/render/VertexBuffer.h"
#include "port/gfx/RecordingDevice.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zk::meshtest {

inline bool SameStage(const ShaderStageDesc& a, const ShaderStageDesc& b)
{
    return a.colorOp == b.colorOp && a.colorArg1 == b.colorArg1 && a.colorArg2 == b.colorArg2 &&
           a.alphaOp == b.alphaOp && a.alphaArg1 == b.alphaArg1 && a.alphaArg2 == b.alphaArg2 &&
           a.texCoord == b.texCoord && a.textureMatrix == b.textureMatrix;
}

inline bool SameDesc(const ShaderDesc& a, const ShaderDesc& b)
{
    for (int k = 0; k < 8; ++k) {
        if (!SameStage(a.stages[k], b.stages[k])) return false;
    }
    return a.lighting == b.lighting && a.specular == b.specular && a.depthWrite == b.depthWrite &&
           a.depthFunction == b.depthFunction && a.depthOffset == b.depthOffset && a.stencilFail == b.stencilFail &&
           a.stencilDepthFail == b.stencilDepthFail && a.stencilPass == b.stencilPass &&
           a.stencilFunction == b.stencilFunction && a.alphaFunction == b.alphaFunction &&
           a.blendEnable == b.blendEnable && a.sourceBlend == b.sourceBlend && a.destBlend == b.destBlend &&
           a.stageMask == b.stageMask;
}

inline bool SameColor(const Color& a, const Color& b) { return a.a == b.a && a.r == b.r && a.g == b.g && a.b == b.b; }

inline bool SameMaterial(const MeshMaterial& a, const MeshMaterial& b)
{
    for (int k = 0; k < 8; ++k) {
        if (a.textures[k] != b.textures[k]) return false;
    }
    return SameColor(a.ambient, b.ambient) && SameColor(a.emissive, b.emissive) && a.power == b.power &&
           SameColor(a.diffuse, b.diffuse) && SameColor(a.specular, b.specular);
}

struct StateCall {
    std::string op;  // "SetMaterial", "SetShader", "SetShaderVars", "CreateMesh", "ReleaseMesh", ...
    const void* arg = nullptr;
};

// Equal descriptions share one token, as the real facility shares one Shader or Material. A
// token is the address of the stored description, so a test can read back what the mesh asked
// for. Buffers are real buffer objects without a device.
class MeshTestFacility final : public RenderFacility {
public:
    explicit MeshTestFacility(MeshRenderer* renderer = nullptr) : registry(this, renderer) {}
    ~MeshTestFacility() override = default;

    void SelectDevice(int) override {}
    void SelectMode(int) override {}
    bool SetMode(const DisplayMode&) override { return true; }
    void Init() override {}
    void Clear(int) override {}
    void BeginScene() override {}
    void EndScene() override {}
    VertexBuffer* CreateVertexBuffer(int, int stride, int count) override
    {
        ++liveBuffers;
        return new VertexBuffer(nullptr, 0, stride, count);
    }
    DynamicVertexBuffer* CreateDynamicVertexBuffer(int, int stride, int count) override
    {
        ++liveBuffers;
        return new DynamicVertexBuffer(nullptr, 0, stride, count);
    }
    void ReleaseDynamicVertexBuffer(DynamicVertexBuffer* buffer) override
    {
        --liveBuffers;
        delete buffer;
    }
    void ReleaseVertexBuffer(VertexBuffer* buffer) override
    {
        --liveBuffers;
        delete buffer;
    }
    IndexBuffer* CreateIndexBuffer(int indexCount, int) override
    {
        ++liveBuffers;
        return new IndexBuffer16(nullptr, indexCount);
    }
    DynamicIndexBuffer* CreateDynamicIndexBuffer(int indexCount, int) override
    {
        ++liveBuffers;
        return new DynamicIndexBuffer16(nullptr, indexCount);
    }
    void ReleaseDynamicIndexBuffer(DynamicIndexBuffer* buffer) override
    {
        --liveBuffers;
        delete buffer;
    }
    void ReleaseIndexBuffer(IndexBuffer* buffer) override
    {
        --liveBuffers;
        delete buffer;
    }
    Shader* AddShader(const ShaderDesc& desc) override
    {
        for (ShaderDesc& known : shaders) {
            if (SameDesc(known, desc)) return reinterpret_cast<Shader*>(&known);
        }
        shaders.push_back(desc);
        return reinterpret_cast<Shader*>(&shaders.back());
    }
    void RemoveShader(Shader*) override {}
    Material* AddMaterial(const MeshMaterial& material) override
    {
        for (MeshMaterial& known : materials) {
            if (SameMaterial(known, material)) return reinterpret_cast<Material*>(&known);
        }
        materials.push_back(material);
        return reinterpret_cast<Material*>(&materials.back());
    }
    void RemoveMaterial(Material*) override {}
    Mesh* CreateMesh(MeshData* data) override
    {
        calls.push_back({"CreateMesh", data});
        return registry.CreateMesh(data);
    }
    void ReleaseMesh(Mesh* mesh) override { calls.push_back({"ReleaseMesh", mesh}); }
    D3D8Mesh* CreateStaticMesh(MeshData* data) override
    {
        calls.push_back({"CreateStaticMesh", data});
        return registry.CreateStaticMesh(data);
    }
    PixelArray* CaptureFrontBuffer(PixelArray* out) override { return out; }
    void SetViewport(const Rect*) override {}
    void SetMaterial(Material* material) override { calls.push_back({"SetMaterial", material}); }
    void SetShader(Shader* shader) override { calls.push_back({"SetShader", shader}); }
    void SetShaderVars(ShaderVars* vars) override { calls.push_back({"SetShaderVars", vars}); }
    void SetOverrideShader(Shader*) override {}
    void SetTexture(int, TextureHandle*) override {}
    void PushCamera(Camera*) override {}
    Camera* PopCamera() override { return nullptr; }
    void SetCullMode(int) override {}
    void Begin2D() override {}
    void End2D() override {}
    const SharedString* FormatStatistics() override { return nullptr; }

    static const ShaderDesc& DescOf(const Shader* shader) { return *reinterpret_cast<const ShaderDesc*>(shader); }

    std::deque<ShaderDesc> shaders;
    std::deque<MeshMaterial> materials;
    std::vector<StateCall> calls;
    int liveBuffers = 0;
    MeshRegistry registry;  // last: its meshes give their buffers back while the facility lives
};

struct DrawCall {
    const DeviceResource* vertices = nullptr;
    DrawRange range;
};

// Records what a mesh asks of the device side.
class RecordingMeshRenderer final : public MeshRenderer {
public:
    void PrepareDraw() override { ++prepares; }
    void Count(int32_t p, int32_t v) override
    {
        primitives += p;
        vertices += v;
    }
    void DrawTriangles(DeviceResource* vb, DeviceResource*, const DrawRange& range) override
    {
        draws.push_back({vb, range});
        if (facility != nullptr) facility->calls.push_back({"Draw", vb});
    }
    void ForgetBindings() override { ++forgets; }

    MeshTestFacility* facility = nullptr;  // when set, draws are logged among its state calls
    int prepares = 0;
    int forgets = 0;
    int primitives = 0;
    int vertices = 0;
    std::vector<DrawCall> draws;
};

// Every line Log or Printf formats while it lives.
class LogLines {
public:
    LogLines()
    {
        Debugger::SetRecorder([this](int, std::string_view line) { lines.emplace_back(line); });
    }
    ~LogLines() { Debugger::SetRecorder(nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    int Count(std::string_view text) const
    {
        int n = 0;
        for (const std::string& line : lines) n += line == text ? 1 : 0;
        return n;
    }

    std::vector<std::string> lines;
};

// A mesh record made of quads: each subset added gets the next `quads` quads (4 vertices and 6
// indices each) as one range. At most 32 materials, shaders and sets.
class QuadMeshBuilder {
public:
    // Room reserved so that subsets may be added between materials without moving them.
    QuadMeshBuilder()
    {
        data.frames.resize(1);
        data.materials.reserve(32);
        data.materialTextureRefs.reserve(32);
        data.shaders.reserve(32);
        data.shaderVarSets.reserve(32);
    }

    int Material(uint8_t ambient)
    {
        MeshMaterial m;
        m.ambient.r = ambient;
        data.materials.push_back(m);
        data.materialTextureRefs.push_back({-1, -1, -1, -1, -1, -1});
        return static_cast<int>(data.materials.size()) - 1;
    }
    int Shader(bool blend)
    {
        ShaderDesc s;
        s.blendEnable = blend ? 1 : 0;
        data.shaders.push_back(s);
        return static_cast<int>(data.shaders.size()) - 1;
    }
    int Set(const char* name)
    {
        data.shaderVarSets.push_back(NamedShaderVars{name, std::make_unique<ShaderVars>()});
        return static_cast<int>(data.shaderVarSets.size()) - 1;
    }
    // Adds a subset of `quads` quads at x = the next free slot.
    void Subset(int material, int shader, int set, int quads = 1, int frame = 0)
    {
        MeshSubset s;
        s.material = &data.materials[static_cast<size_t>(material)];
        s.shader = &data.shaders[static_cast<size_t>(shader)];
        s.vars = set < 0 ? nullptr : data.shaderVarSets[static_cast<size_t>(set)].vars.get();
        DrawRange range;
        range.startIndex = static_cast<int32_t>(data.indices.size());
        range.firstVertex = static_cast<int32_t>(data.vertices.size());
        for (int q = 0; q < quads; ++q) Quad(static_cast<float>(next_++), 0.0f, 1.0f);
        range.indexCount = static_cast<int32_t>(data.indices.size()) - range.startIndex;
        range.vertexCount = static_cast<int32_t>(data.vertices.size()) - range.firstVertex;
        s.ranges.push_back(range);
        data.frames[static_cast<size_t>(frame)].subsets.push_back(std::move(s));
    }
    // A unit quad facing -z with its lower left corner at (x, y, z), two clockwise faces.
    void Quad(float x, float y, float size, float z = 0.0f)
    {
        const auto base = static_cast<int32_t>(data.vertices.size());
        const float xs[4] = {x, x, x + size, x + size};
        const float ys[4] = {y, y + size, y + size, y};
        for (int k = 0; k < 4; ++k) {
            MeshVertex v;
            v.position = Vector3(xs[k], ys[k], z);
            v.normal = Vector3(0.0f, 0.0f, -1.0f);
            v.u = k >= 2 ? 1.0f : 0.0f;
            v.v = (k == 0 || k == 3) ? 1.0f : 0.0f;
            data.vertices.push_back(v);
        }
        for (int32_t i : {0, 1, 2, 0, 2, 3}) data.indices.push_back(base + i);
    }

    MeshData data;

private:
    int next_ = 0;
};

// Stage 0 shows the lit vertex colour and its alpha.
inline void ShowDiffuse(ShaderDesc& desc)
{
    desc.stages[0].colorOp = 1;
    desc.stages[0].colorArg1 = 1;
    desc.stages[0].alphaOp = 1;
    desc.stages[0].alphaArg1 = 1;
}

// A blended quad (first in the record, nearer the camera, facing away from the light, blue by its
// emissive colour, half transparent) over an opaque quad lit from the front. The glass covers
// x -0.2..0.8 at z 0.5 facing -z; the opaque quad -0.8..0.2 at z 0 facing +z, toward the light
// and the camera.
inline void OpaqueAndBlended(QuadMeshBuilder& b)
{
    const int litRed = b.Material(0);
    b.data.materials[0].diffuse.a = 255;
    const int glassBlue = b.Material(0);
    b.data.materials[1].diffuse.a = 128;
    b.data.materials[1].emissive.b = 255;
    const int opaque = b.Shader(false);
    const int blended = b.Shader(true);
    ShowDiffuse(b.data.shaders[0]);
    ShowDiffuse(b.data.shaders[1]);
    b.Subset(glassBlue, blended, -1);
    b.Subset(litRed, opaque, -1);
    for (int k = 0; k < 4; ++k) {
        MeshVertex& glass = b.data.vertices[static_cast<size_t>(k)];
        glass.position = Vector3(glass.position.x - 0.2f, glass.position.y - 0.5f, 0.5f);
        glass.normal = Vector3(0, 0, -1);
        MeshVertex& wall = b.data.vertices[static_cast<size_t>(4 + k)];
        wall.position = Vector3(wall.position.x - 1.8f, wall.position.y - 0.5f, 0.0f);
        wall.normal = Vector3(0, 0, 1);
    }
}

// A skinned quad: one bone, "hull", moves all four vertices.
inline void SkinnedQuad(QuadMeshBuilder& b)
{
    b.Subset(b.Material(1), b.Shader(false), -1);
    auto root = std::make_shared<BoneNode>();
    root->name = "hull";
    root->vertexIndices = {0, 1, 2, 3};
    b.data.frames[0].bones.push_back(root);
}

// One key that lifts the hull bone by 9 along y.
inline AnimationSet LiftHull()
{
    AnimationSet set;
    set.trackNames = {"hull"};
    Matrix lift;
    lift.SetTranslation(0, 9, 0);
    set.keyFrames.push_back(KeyFrame{1.0f, {lift}});
    return set;
}

// The y of the first vertex in the device's copy of the skinned mesh's vertices; -1 when the
// device holds none.
inline float FirstDeviceY(const port::gfx::RecordingDevice& device, const D3D8SkinMesh& mesh)
{
    const auto* bytes = device.Contents(*mesh.vertexBuffer->deviceVertices);
    if (bytes == nullptr || bytes->size() < sizeof(MeshVertex)) return -1.0f;
    MeshVertex v;
    std::memcpy(&v, bytes->data(), sizeof v);
    return v.position.y;
}

}  // namespace zk::meshtest
