#pragma once

#include "engine/platform/FrameStatistics.h"
#include "engine/base/RenderFacility.h"
#include "engine/render/ShaderManager.h"
#include "port/gfx/Device.h"
#include "port/gfx/StateBlock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class DeviceResource;
class MeshRegistry;
class Window;

// The render facility over the graphics device layer (port/gfx). The entry makes it with a
// driver (the OpenGL one; tests pass the recording one) and the application window, then
// selects an adapter, sets a mode and initialises it, in that order. Main thread only.
class D3D8RenderFacility final : public RenderFacility {
public:
    static constexpr int CameraStackSize = 8;
    static constexpr int StageCount = port::gfx::kStageCount;
    // A state-cache slot holding this is unset: the next set always reaches the device.
    static constexpr uint32_t UnsetState = 0xFDFDFDFDu;

    // window may be null: the facility then renders windowed at (0, 0) and the device makes its
    // own surface.
    D3D8RenderFacility(std::unique_ptr<port::gfx::Driver> driver, Window* window);
    ~D3D8RenderFacility() override;
    D3D8RenderFacility(const D3D8RenderFacility&) = delete;
    D3D8RenderFacility& operator=(const D3D8RenderFacility&) = delete;

    void SelectDevice(int adapter) override;
    void SelectMode(int index) override;
    bool SetMode(const DisplayMode& mode) override;
    void Init() override;
    void Clear(int flags) override;
    void BeginScene() override;
    void EndScene() override;
    VertexBuffer* CreateVertexBuffer(int vertexFormat, int stride, int count) override;
    DynamicVertexBuffer* CreateDynamicVertexBuffer(int vertexFormat, int stride, int count) override;
    void ReleaseDynamicVertexBuffer(DynamicVertexBuffer* buffer) override;
    void ReleaseVertexBuffer(VertexBuffer* buffer) override;
    IndexBuffer* CreateIndexBuffer(int indexCount, int vertexCount) override;
    DynamicIndexBuffer* CreateDynamicIndexBuffer(int indexCount, int vertexCount) override;
    void ReleaseDynamicIndexBuffer(DynamicIndexBuffer* buffer) override;
    void ReleaseIndexBuffer(IndexBuffer* buffer) override;
    Shader* AddShader(const ShaderDesc& desc) override;
    void RemoveShader(Shader* shader) override;
    Material* AddMaterial(const MeshMaterial& material) override;
    void RemoveMaterial(Material* material) override;
    Mesh* CreateMesh(MeshData* data) override;
    void ReleaseMesh(Mesh* mesh) override;
    D3D8Mesh* CreateStaticMesh(MeshData* data) override;
    PixelArray* CaptureFrontBuffer(PixelArray* out) override;
    void SetViewport(const Rect* r) override;
    void SetMaterial(Material* material) override;
    void SetShader(Shader* shader) override;
    void SetShaderVars(ShaderVars* vars) override;
    void SetOverrideShader(Shader* shader) override;
    void SetTexture(int stage, TextureHandle* texture) override;
    void PushCamera(Camera* camera) override;
    Camera* PopCamera() override;
    void SetCullMode(int mode) override;
    void Begin2D() override;
    void End2D() override;
    void SetTexelsPerPixelBound(int stage, float texelsPerPixel) override;
    void SetDrawReach(float distance) override;
    void SetDepthBufferEmpty(bool empty) override;
    void SetScissorRect(const Rect* rect) override;
    const SharedString* FormatStatistics() override;

    // Cached setters: a value equal to the cached one makes no device call.
    void SetRenderState(port::gfx::RenderState state, uint32_t value);
    void SetTextureStageState(int stage, port::gfx::StageState state, uint32_t value);
    // Engine vertex-format flags to the device's vertex format.
    static uint32_t TranslateVertexFormat(int flags);
    void ApplyCamera(Camera* camera);
    void UnbindAll();
    void ReleaseDeviceResources();
    void Reset();
    void ResetDefaultStates();

    // Init made the device and the back end.
    bool IsInitialised() const { return initialised_; }
    // A reset failed: buffers have no device part, and draws and locks do nothing until a later
    // reset succeeds.
    bool IsDeviceLost() const { return deviceLost_; }
    // The device to draw with, or null (no device, or lost).
    port::gfx::Device* UsableDevice() const { return deviceLost_ ? nullptr : device.get(); }
    Camera* CurrentCamera() const { return currentCamera; }
    void SetWindow(Window* window) { window_ = window; }

    FrameStatistics liveStatistics;
    FrameStatistics publishedStatistics;

    Camera* cameraStack[CameraStackSize] = {};
    int32_t cameraDepth = 0;
    // Shaders, materials and the current ones; states go through this facility's caches.
    FacilityShaderTarget shaderTarget{this};
    ShaderManager shaderManager{shaderTarget};
    port::gfx::PresentParams presentParameters;
    // The device meshes (static and skinned lists). Made with the facility, so meshes can be
    // built before Init; they go first at destruction, while the device and the buffer lists
    // still exist.
    std::unique_ptr<MeshRegistry> meshes;
    std::vector<DeviceResource*> vertexResources;
    std::vector<DeviceResource*> indexResources;
    Camera* currentCamera = nullptr;
    std::unique_ptr<port::gfx::Driver> driver;
    std::unique_ptr<port::gfx::Device> device;
    port::gfx::Caps caps;
    // Bindings the geometry renderer keeps to skip redundant device calls.
    std::vector<const port::gfx::VertexBuffer*> streamCache;
    uint32_t currentVertexFormat = 0;
    const port::gfx::IndexBuffer* currentIndexBuffer = nullptr;
    int32_t currentBaseVertex = 0;
    std::array<std::array<uint32_t, static_cast<size_t>(port::gfx::StageState::Count)>, StageCount> stageCache;
    std::array<uint32_t, static_cast<size_t>(port::gfx::RenderState::Count)> renderCache;
    const port::gfx::BaseTexture* boundTextures[StageCount] = {};
    float texelsPerPixelBound[StageCount] = {};
    // The last SetDrawReach's distance (0: none).
    float drawReach = 0.0f;
    // The rectangle of the last SetScissorRect while it holds (a viewport or camera set since
    // gives the whole viewport back).
    bool scissorNarrowed = false;
    Rect scissor{};
    bool zFog = false;
    bool hardwareTnL = false;

private:
    bool FullScreen() const;
    void FillCachesUnset();
    void FlushSpriteRenderer();
    // Fog on for the current camera's fog unless the draw reach keeps every vertex short of it.
    void ApplyFogEnable();
    void UnbindTexture(int stage);
    void DeleteBackEnd();

    Window* window_ = nullptr;
    bool initialised_ = false;
    bool deviceLost_ = false;
};

} // namespace zk
