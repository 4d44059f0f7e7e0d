/*
 * Lets an engine run whole frames without a graphics device. The facility and the sprite renderer
 * it owns write to one log, so a test can compare the order of frame calls and 2D draws in a
 * single list. The log belongs to the caller and must outlive the facility. Resource creation
 * returns null, and the matching release calls accept whatever they get and do nothing.
 */
#pragma once

#include "engine/base/RenderFacility.h"
#include "engine/base/testing/CallLog.h"
#include "engine/base/testing/RecordingSpriteRenderer.h"

#include <string>

namespace zk::testing {

// A render facility that draws nothing and records the frame calls ("BeginScene", "Clear 3",
// "EndScene", "Begin2D", "End2D", "SetViewport 0 0 400 300" or "SetViewport whole",
// "CaptureFrontBuffer", "FormatStatistics", ...). Its sprite renderer records into the same log.
// Set capture to the picture CaptureFrontBuffer should hand out (empty = the capture fails).
// Tests that need more of a facility derive from it and override what they watch.
class RecordingRenderFacility : public RenderFacility {
public:
    // Mode, viewport and render target all start at the given size. The base class's
    // spriteRenderer points at a member of this object, so it is valid only as long as the
    // facility is.
    explicit RecordingRenderFacility(CallLog* log = nullptr, int width = 800, int height = 600)
        : log_(log), sprites_(log) {
        spriteRenderer = &sprites_;
        currentMode = DisplayMode{width, height, 32, 0};
        viewport = Rect{0, 0, width, height};
        viewportWidth = renderTargetWidth = width;
        viewportHeight = renderTargetHeight = height;
        // Each text carries its index, "stat0" to "stat4", so a logged DrawText shows which
        // statistic was drawn.
        for (int i = 0; i < 5; ++i) statistics[i] = SharedString(("stat" + std::to_string(i)).c_str());
    }

    void SelectDevice(int) override { Record(log_, "SelectDevice"); }
    void SelectMode(int) override { Record(log_, "SelectMode"); }
    // Reports success but leaves currentMode as the constructor set it.
    bool SetMode(const DisplayMode&) override {
        Record(log_, "SetMode");
        return true;
    }
    void Init() override { Record(log_, "Init"); }
    void Clear(int flags) override { Record(log_, "Clear " + std::to_string(flags)); }
    void BeginScene() override { Record(log_, "BeginScene"); }
    void EndScene() override { Record(log_, "EndScene"); }
    VertexBuffer* CreateVertexBuffer(int, int, int) override { return nullptr; }
    DynamicVertexBuffer* CreateDynamicVertexBuffer(int, int, int) override { return nullptr; }
    void ReleaseDynamicVertexBuffer(DynamicVertexBuffer*) override {}
    void ReleaseVertexBuffer(VertexBuffer*) override {}
    IndexBuffer* CreateIndexBuffer(int, int) override { return nullptr; }
    DynamicIndexBuffer* CreateDynamicIndexBuffer(int, int) override { return nullptr; }
    void ReleaseDynamicIndexBuffer(DynamicIndexBuffer*) override {}
    void ReleaseIndexBuffer(IndexBuffer*) override {}
    Shader* AddShader(const ShaderDesc&) override { return nullptr; }
    void RemoveShader(Shader*) override {}
    Material* AddMaterial(const MeshMaterial&) override { return nullptr; }
    void RemoveMaterial(Material*) override {}
    Mesh* CreateMesh(MeshData*) override { return nullptr; }
    void ReleaseMesh(Mesh*) override {}
    D3D8Mesh* CreateStaticMesh(MeshData*) override { return nullptr; }
    // The call is logged even when out is null; otherwise out receives a copy of capture, so the
    // same picture can be handed out again.
    PixelArray* CaptureFrontBuffer(PixelArray* out) override {
        Record(log_, "CaptureFrontBuffer");
        if (out) *out = capture;
        return out;
    }
    // Only logs the request: the viewport members keep their values from the constructor. A null
    // rectangle is written as "whole".
    void SetViewport(const Rect* r) override {
        Record(log_, r ? "SetViewport " + std::to_string(r->left) + " " + std::to_string(r->top) + " " +
                             std::to_string(r->right) + " " + std::to_string(r->bottom)
                       : std::string("SetViewport whole"));
    }
    void SetMaterial(Material*) override {}
    void SetShader(Shader*) override {}
    void SetShaderVars(ShaderVars*) override {}
    void SetOverrideShader(Shader*) override {}
    void SetTexture(int, TextureHandle*) override {}
    void PushCamera(Camera*) override { Record(log_, "PushCamera"); }
    // Returns null even after a PushCamera, since pushed cameras are not kept.
    Camera* PopCamera() override {
        Record(log_, "PopCamera");
        return nullptr;
    }
    void SetCullMode(int) override {}
    void Begin2D() override { Record(log_, "Begin2D"); }
    void End2D() override { Record(log_, "End2D"); }
    // Points at the first of the five texts; the array belongs to the facility, so the pointer
    // must not be kept longer than that.
    const SharedString* FormatStatistics() override {
        Record(log_, "FormatStatistics");
        return statistics;
    }

    PixelArray capture;
    SharedString statistics[5];

private:
    CallLog* log_;
    RecordingSpriteRenderer sprites_;
};

}  // namespace zk::testing
