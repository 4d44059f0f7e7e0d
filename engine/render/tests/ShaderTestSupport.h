/*
 * Lets shader-manager and facility-drawing tests run against the recording device and inspect what
 * was sent. A ShaderRig starts a facility and puts a ShaderManager beside it; the manager's state
 * calls pass through TextureRecordingTarget to the facility's own target, apart from texture
 * bindings, which are kept in a list. ForwardingFacility wraps a finished rig for code that
 * expects a RenderFacility: buffers, scenes and cameras go to the rig's facility, shader and
 * material calls to its manager. It keeps references into the rig, so the rig must outlive it.
 */
#pragma once
// Shader-manager and quad-batch rigs over the recording device.

#include "engine/render/ShaderManager.h"
#include "engine/render/tests/FacilityTestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zk::testing {

// The facility's own shader target, with the texture bindings recorded: the texture manager is
// not part of these tests. Set `validation` to answer validation without the device.
class TextureRecordingTarget final : public ShaderStateTarget {
public:
    explicit TextureRecordingTarget(D3D8RenderFacility* facility) : inner_(facility) {}

    void SetRenderState(port::gfx::RenderState s, uint32_t v) override { inner_.SetRenderState(s, v); }
    void SetStageState(int stage, port::gfx::StageState s, uint32_t v) override { inner_.SetStageState(stage, s, v); }
    void SetTransform(port::gfx::TransformKind k, const Matrix& m) override { inner_.SetTransform(k, m); }
    void SetMaterial(const port::gfx::Material& c) override { inner_.SetMaterial(c); }
    void SetTexture(int stage, TextureHandle* t) override { textures.emplace_back(stage, t); }
    bool Validate(ShaderValidation* r, uint32_t* passes) override
    {
        // With no preset result the answer comes from the facility's target; a preset is copied
        // out, reports zero passes and counts as success.
        if (!validation) return inner_.Validate(r, passes);
        *r = *validation;
        *passes = 0;
        return true;
    }

    // Stage and handle in call order, null handles included; nothing here empties the list between
    // draws.
    std::vector<std::pair<int, TextureHandle*>> textures;
    std::optional<ShaderValidation> validation;

private:
    FacilityShaderTarget inner_;
};

// A started facility on the recording device with a shader manager beside it.
struct ShaderRig : RecordingRig {
    // The base and the members below are built before this body runs, so the target already holds
    // the facility pointer when Start() is called. Clearing the log afterwards leaves only what
    // the test itself causes.
    ShaderRig()
    {
        Start();
        log->Clear();
    }
    // The recorded device lines that start with op.
    std::vector<std::string> Lines(std::string_view op) const { return log->Calls(op); }

    // Declared before shaders, which is initialised from it and is destroyed first.
    TextureRecordingTarget target{facility.get()};
    ShaderManager shaders{target};
};

// The engine-facing facility for objects that draw through RenderFacility (the quad batch):
// buffers, cameras and drawing go to the real facility; shaders, materials and textures to the
// rig's shader manager, with every such call also written to `calls`.
class ForwardingFacility final : public RenderFacility {
public:
    explicit ForwardingFacility(ShaderRig& rig) : rig_(rig), inner_(*rig.facility)
    {
        // Copied once, at construction; a later reassignment in the rig's facility does not show
        // here.
        transformStack = inner_.transformStack;
        lightManager = inner_.lightManager;
        geomRenderer = inner_.geomRenderer;
    }

    void SelectDevice(int a) override { inner_.SelectDevice(a); }
    void SelectMode(int i) override { inner_.SelectMode(i); }
    bool SetMode(const DisplayMode& m) override { return inner_.SetMode(m); }
    // The ShaderRig constructor has already started the facility, so there is nothing left to do.
    void Init() override {}
    void Clear(int f) override { inner_.Clear(f); }
    void BeginScene() override { inner_.BeginScene(); }
    void EndScene() override { inner_.EndScene(); }
    VertexBuffer* CreateVertexBuffer(int f, int s, int c) override { return inner_.CreateVertexBuffer(f, s, c); }
    DynamicVertexBuffer* CreateDynamicVertexBuffer(int f, int s, int c) override
    {
        return inner_.CreateDynamicVertexBuffer(f, s, c);
    }
    void ReleaseDynamicVertexBuffer(DynamicVertexBuffer* b) override { inner_.ReleaseDynamicVertexBuffer(b); }
    void ReleaseVertexBuffer(VertexBuffer* b) override { inner_.ReleaseVertexBuffer(b); }
    IndexBuffer* CreateIndexBuffer(int i, int v) override { return inner_.CreateIndexBuffer(i, v); }
    DynamicIndexBuffer* CreateDynamicIndexBuffer(int i, int v) override { return inner_.CreateDynamicIndexBuffer(i, v); }
    void ReleaseDynamicIndexBuffer(DynamicIndexBuffer* b) override { inner_.ReleaseDynamicIndexBuffer(b); }
    void ReleaseIndexBuffer(IndexBuffer* b) override { inner_.ReleaseIndexBuffer(b); }
    Shader* AddShader(const ShaderDesc& d) override { return rig_.shaders.AddShader(d); }
    void RemoveShader(Shader* s) override { rig_.shaders.RemoveShader(s); }
    Material* AddMaterial(const MeshMaterial& m) override { return rig_.shaders.AddMaterial(m); }
    void RemoveMaterial(Material* m) override { rig_.shaders.RemoveMaterial(m); }
    // Meshes are not supported here: callers get null, and ReleaseMesh has nothing to free.
    Mesh* CreateMesh(MeshData*) override { return nullptr; }
    void ReleaseMesh(Mesh*) override {}
    D3D8Mesh* CreateStaticMesh(MeshData*) override { return nullptr; }
    PixelArray* CaptureFrontBuffer(PixelArray* out) override { return inner_.CaptureFrontBuffer(out); }
    void SetViewport(const Rect* r) override { inner_.SetViewport(r); }
    void SetMaterial(Material* m) override
    {
        calls.push_back("SetMaterial");
        rig_.shaders.SetMaterial(m);
    }
    void SetShader(Shader* s) override
    {
        // Null gets an entry of its own, so a test can tell clearing the shader from setting one.
        calls.push_back(s == nullptr ? "SetShader null" : "SetShader");
        rig_.shaders.SetShader(s);
    }
    void SetShaderVars(ShaderVars* v) override
    {
        calls.push_back(v == nullptr ? "SetShaderVars null" : "SetShaderVars");
        rig_.shaders.SetShaderVars(v);
    }
    // Forwarded without an entry in calls, as are adding and removing shaders and materials.
    void SetOverrideShader(Shader* s) override { rig_.shaders.SetOverrideShader(s); }
    void SetTexture(int stage, TextureHandle* t) override
    {
        // Recorded only: neither the manager nor the device sees the binding. Stage 1 with a null
        // handle gives "SetTexture 1 null".
        calls.push_back("SetTexture " + std::to_string(stage) + (t == nullptr ? " null" : ""));
    }
    void PushCamera(Camera* c) override { inner_.PushCamera(c); }
    Camera* PopCamera() override { return inner_.PopCamera(); }
    void SetCullMode(int m) override { inner_.SetCullMode(m); }
    void Begin2D() override { inner_.Begin2D(); }
    void End2D() override { inner_.End2D(); }
    const SharedString* FormatStatistics() override { return inner_.FormatStatistics(); }

    // Entries in call order; they name the call and whether it passed null, not which object it
    // passed.
    std::vector<std::string> calls;

private:
    ShaderRig& rig_;
    D3D8RenderFacility& inner_;
};

}  // namespace zk::testing
