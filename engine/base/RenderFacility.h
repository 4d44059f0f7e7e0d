#pragma once

#include "engine/base/SpriteRenderer.h"
#include "engine/core/Rect.h"
#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {

class Camera;
class DynamicIndexBuffer;
class DynamicVertexBuffer;
class IndexBuffer;
class Material;
class Mesh;
class QuadBatch;
class Shader;
class SpriteRenderer;
class TextureHandle;
class TransformStack;
class VertexBuffer;
class D3D8GeomRenderer;
class D3D8LightManager;
class D3D8Mesh;
class D3D8TextureManager;
struct MeshData;
struct MeshMaterial;
struct ShaderDesc;
struct ShaderVars;

struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t refresh = 0;  // in a request, -1 means any refresh rate
};

struct AdapterInfo {
    SharedString driver;
    SharedString description;
    uint32_t vendorId = 0;
};

// Clear flags.
constexpr int ClearColor = 1;
constexpr int ClearDepth = 2;
constexpr int ClearStencil = 4;

// Engine vertex-format flags.
constexpr int VertexPosition = 0x001;
constexpr int VertexPretransformed = 0x002;
constexpr int VertexNormal = 0x004;
constexpr int VertexDiffuse = 0x008;
constexpr int VertexSpecular = 0x010;
constexpr int VertexTex1 = 0x020;
constexpr int VertexTex2 = 0x040;
constexpr int VertexTex3 = 0x080;
constexpr int VertexTex4 = 0x100;

// The interface through which the engine and the game draw. One implementation renders; a
// recording one (engine/base/testing) serves tests. Main thread only.
class RenderFacility {
public:
    // Screenshot pixels: A8R8G8B8 values, rows top to bottom, viewport width x height.
    using PixelArray = std::vector<uint32_t>;

    virtual ~RenderFacility() = default;

    virtual void SelectDevice(int adapter) = 0;  // -1 chooses the best
    virtual void SelectMode(int index) = 0;
    virtual bool SetMode(const DisplayMode& mode) = 0;
    virtual void Init() = 0;
    virtual void Clear(int flags) = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;  // also presents
    virtual VertexBuffer* CreateVertexBuffer(int vertexFormat, int stride, int count) = 0;
    virtual DynamicVertexBuffer* CreateDynamicVertexBuffer(int vertexFormat, int stride, int count) = 0;
    virtual void ReleaseDynamicVertexBuffer(DynamicVertexBuffer* buffer) = 0;
    virtual void ReleaseVertexBuffer(VertexBuffer* buffer) = 0;
    virtual IndexBuffer* CreateIndexBuffer(int indexCount, int vertexCount) = 0;
    virtual DynamicIndexBuffer* CreateDynamicIndexBuffer(int indexCount, int vertexCount) = 0;
    virtual void ReleaseDynamicIndexBuffer(DynamicIndexBuffer* buffer) = 0;
    virtual void ReleaseIndexBuffer(IndexBuffer* buffer) = 0;
    virtual Shader* AddShader(const ShaderDesc& desc) = 0;
    virtual void RemoveShader(Shader* shader) = 0;
    virtual Material* AddMaterial(const MeshMaterial& material) = 0;
    virtual void RemoveMaterial(Material* material) = 0;
    virtual Mesh* CreateMesh(MeshData* data) = 0;
    virtual void ReleaseMesh(Mesh* mesh) = 0;
    virtual D3D8Mesh* CreateStaticMesh(MeshData* data) = 0;
    // Fills out with the picture on the screen; out is empty when the capture failed.
    virtual PixelArray* CaptureFrontBuffer(PixelArray* out) = 0;
    virtual void SetViewport(const Rect* r) = 0;  // null = whole render target
    virtual void SetMaterial(Material* material) = 0;
    virtual void SetShader(Shader* shader) = 0;
    virtual void SetShaderVars(ShaderVars* vars) = 0;
    virtual void SetOverrideShader(Shader* shader) = 0;
    virtual void SetTexture(int stage, TextureHandle* texture) = 0;
    virtual void PushCamera(Camera* camera) = 0;
    virtual Camera* PopCamera() = 0;
    virtual void SetCullMode(int mode) = 0;
    // Around a run of 2D drawing between 3D drawing (the HUD, a screen flash): each draws the
    // 2D quads queued so far, so that the run keeps its place among the 3D drawing before and
    // after it.
    virtual void Begin2D() = 0;
    virtual void End2D() = 0;

    // Promises about the draws that follow, so that work which cannot change a pixel is left
    // out. texelsPerPixel: no pixel of them spans more texels of the stage's texture than this
    // (0: no promise); where that keeps every pixel on the texture's first level whatever its
    // level bias, the level is no longer chosen per pixel.
    virtual void SetTexelsPerPixelBound(int stage, float texelsPerPixel)
    {
        (void)stage;
        (void)texelsPerPixel;
    }
    // No vertex of the draws that follow lies farther than `distance` from the current camera's
    // eye (0: no promise). Nearer than the camera's fog begins, linear fog mixes in none of its
    // colour, so it is left off for them instead of being worked out for every pixel.
    virtual void SetDrawReach(float distance) { (void)distance; }
    // The depth buffer was just cleared (see ShaderManager::SetDepthBufferEmpty).
    virtual void SetDepthBufferEmpty(bool empty) { (void)empty; }
    // Later draws touch only the pixels of the rectangle (render-target pixels, as far as it
    // lies inside the viewport), so that pixels a later draw is sure to cover are not drawn
    // twice; null gives the whole viewport back, as does setting a viewport or camera.
    virtual void SetScissorRect(const Rect* rect) { (void)rect; }

    // The published frame statistics formatted for the engine's overlay (FrameStatistics::Format
    // of publishedStatistics): frames per second, primitives, texture switches, vertices,
    // vertex-buffer switches, in that order. Virtual so that the runtime layer, which cannot
    // link the back end, reaches it through this interface.
    virtual const SharedString* FormatStatistics() = 0;

    // Moves both corners of the rectangle by the screen alignment (AlignCenterY, AlignBottom,
    // AlignCenterX, AlignRight), against the current display mode's size, and sets that
    // viewport; null sets the whole back buffer.
    void SetViewportAligned(const Rect* rectangle, int screenAlign)
    {
        if (rectangle == nullptr) {
            SetViewport(nullptr);
            return;
        }
        int32_t dx = 0;
        int32_t dy = 0;
        if (screenAlign & AlignCenterY)
            dy = currentMode.height / 2;
        else if (screenAlign & AlignBottom)
            dy = currentMode.height;
        if (screenAlign & AlignCenterX)
            dx = currentMode.width / 2;
        else if (screenAlign & AlignRight)
            dx = currentMode.width;
        const Rect moved{rectangle->left + dx, rectangle->top + dy, rectangle->right + dx, rectangle->bottom + dy};
        SetViewport(&moved);
    }

    // Shared fields read directly by other subsystems. The frame statistics blocks
    // (liveStatistics, publishedStatistics) belong to the implementation.
    std::vector<AdapterInfo> adapters;
    int32_t selectedAdapter = 0;
    std::vector<DisplayMode> modes;
    DisplayMode currentMode;
    Rect viewport;
    int32_t viewportWidth = 0;
    int32_t viewportHeight = 0;
    bool stencilAvailable = false;
    bool wireframe = false;
    int32_t textureMemory = 0;
    TransformStack* transformStack = nullptr;
    D3D8TextureManager* textureManager = nullptr;
    D3D8LightManager* lightManager = nullptr;
    SpriteRenderer* spriteRenderer = nullptr;
    D3D8GeomRenderer* geomRenderer = nullptr;
    QuadBatch* quadBatch = nullptr;
    int32_t renderTargetWidth = 0;
    int32_t renderTargetHeight = 0;
};

}  // namespace zk
