#pragma once
// The graphics device: the fixed-function subset the renderer draws with, over one of two
// back ends (a recording device for tests, an OpenGL 3.3 core device). Every operation runs on
// the thread that created the device. Failures are return values; nothing throws.
//
// Coordinates follow the left-handed, row-vector convention of Matrix: clip-space depth runs
// 0..1, render-target pixel (0, 0) is the top-left one and pixel centres lie on integer
// coordinates. Colours are 0xAARRGGBB.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "port/gfx/Types.h"

namespace port::gfx {

class Device;

// Resources keep a pointer to the device that made them. Destroying the device first is
// allowed: the resources are then detached and only free their memory.
class Resource {
 public:
  virtual ~Resource() = default;
  uint32_t Id() const { return id_; }

 protected:
  uint32_t id_ = 0;
};

class VertexBuffer : public Resource {
 public:
  virtual uint32_t Size() const = 0;
  virtual BufferUsage Usage() const = 0;
};

class IndexBuffer : public Resource {
 public:
  virtual uint32_t Size() const = 0;
  virtual IndexFormat Format() const = 0;
  virtual BufferUsage Usage() const = 0;
  uint32_t IndexCount() const { return Size() / (Format() == IndexFormat::Index16 ? 2 : 4); }
};

enum class TextureKind : uint32_t { Texture2D, Cube };

class BaseTexture : public Resource {
 public:
  virtual TextureKind Kind() const = 0;
  virtual TextureFormat Format() const = 0;
  virtual int Levels() const = 0;
};

class Texture : public BaseTexture {
 public:
  TextureKind Kind() const override { return TextureKind::Texture2D; }
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

class CubeTexture : public BaseTexture {
 public:
  TextureKind Kind() const override { return TextureKind::Cube; }
  virtual int Size() const = 0;
  virtual bool IsRenderTarget() const = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  // --- device lifetime
  // Ok while the device can draw. Lost: drawing is ignored until the device reports
  // NotReset, after which Reset brings it back.
  virtual DeviceStatus Status() const = 0;
  // Changes the back buffer size, depth or full-screen state. Fails while any buffer or
  // render-target cube texture exists, as those live in memory a reset gives up; plain
  // textures survive. After a reset every state is at its default.
  virtual bool Reset(const PresentParams& params) = 0;
  virtual const PresentParams& Params() const = 0;
  virtual uint32_t AvailableTextureMemory() const = 0;
  virtual const std::string& LastError() const = 0;

  // --- frame
  // Clears the current viewport only.
  virtual bool Clear(uint32_t flags, uint32_t color, float depth, uint32_t stencil) = 0;
  virtual bool BeginScene() = 0;
  virtual bool EndScene() = 0;
  virtual bool Present() = 0;
  // Clamped to the render target. Setting a render target resets it to the whole target.
  virtual bool SetViewport(const Viewport& viewport) = 0;
  virtual Viewport GetViewport() const = 0;
  // Draws touch only the pixels of this rectangle, as far as it lies inside the viewport; an
  // empty one draws nothing. Clears are not limited by it. SetViewport, and so a new render
  // target, gives the whole viewport back.
  virtual bool SetScissorRect(int x, int y, int width, int height) = 0;
  // User clip planes 0..5 in world space; RenderState::ClipPlaneEnable switches them on.
  virtual bool SetClipPlane(int index, const Plane& plane) = 0;
  // The last presented frame, top row first; false before the first Present.
  virtual bool CaptureFrame(Image& out) = 0;

  // --- states
  virtual bool SetRenderState(RenderState state, uint32_t value) = 0;
  virtual uint32_t GetRenderState(RenderState state) const = 0;
  virtual bool SetStageState(int stage, StageState state, uint32_t value) = 0;
  virtual uint32_t GetStageState(int stage, StageState state) const = 0;
  virtual bool SetTransform(TransformKind kind, const Matrix& m) = 0;
  virtual Matrix GetTransform(TransformKind kind) const = 0;
  virtual bool SetMaterial(const Material& material) = 0;
  // Light indices below kMaxLightIndex; at most Caps::maxActiveLights enabled at once.
  static constexpr uint32_t kMaxLightIndex = 4096;
  virtual bool SetLight(uint32_t index, const Light& light) = 0;
  virtual bool EnableLight(uint32_t index, bool enable) = 0;
  // Whether the current states can be drawn in one pass; *passes gets 1 when they can.
  virtual ValidateResult Validate(uint32_t* passes) = 0;

  // --- resources
  virtual std::unique_ptr<VertexBuffer> CreateVertexBuffer(uint32_t bytes, BufferUsage usage) = 0;
  virtual std::unique_ptr<IndexBuffer> CreateIndexBuffer(uint32_t bytes, IndexFormat format,
                                                         BufferUsage usage) = 0;
  // Locks bytes [offset, offset + size) for writing (size 0 = to the end). Discard gives up
  // the whole previous contents; NoOverwrite promises not to touch data being drawn. Locking
  // is cheap: what was written reaches the device with the next draw that reads the buffer.
  virtual void* Lock(VertexBuffer& vb, uint32_t offset, uint32_t size, LockMode mode) = 0;
  virtual bool Unlock(VertexBuffer& vb) = 0;
  virtual void* Lock(IndexBuffer& ib, uint32_t offset, uint32_t size, LockMode mode) = 0;
  virtual bool Unlock(IndexBuffer& ib) = 0;

  virtual bool IsTextureFormatSupported(TextureFormat format) const = 0;
  // levels 0 = the full chain down to 1x1.
  virtual std::unique_ptr<Texture> CreateTexture(int width, int height, int levels,
                                                 TextureFormat format) = 0;
  // Scales the source to the level's size with a triangle filter and converts it.
  virtual bool LoadTextureLevel(Texture& texture, int level, const SourceImage& source) = 0;
  virtual std::unique_ptr<CubeTexture> CreateCubeTexture(int size, int levels, TextureFormat format,
                                                         bool renderTarget) = 0;
  virtual bool LoadCubeFace(CubeTexture& cube, CubeFace face, int level,
                            const SourceImage& source) = 0;
  // Draws into one face of a render-target cube texture; null returns to the back buffer.
  virtual bool SetRenderTarget(CubeTexture* cube, CubeFace face) = 0;
  // Null unbinds. A stage with no texture reads opaque white.
  virtual bool SetTexture(int stage, const BaseTexture* texture) = 0;

  // --- drawing
  virtual bool SetStreamSource(const VertexBuffer* vb, uint32_t stride) = 0;
  virtual bool SetVertexFormat(uint32_t format) = 0;
  // Indices are added to baseVertex before they address the stream.
  virtual bool SetIndices(const IndexBuffer* ib, uint32_t baseVertex) = 0;
  virtual bool DrawIndexed(PrimitiveType type, uint32_t minVertex, uint32_t numVertices,
                           uint32_t startIndex, uint32_t primitiveCount) = 0;
  // Draws from memory in the current vertex format; afterwards no stream and no indices
  // are set.
  virtual bool DrawFromMemory(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                              uint32_t stride) = 0;
};

// The entry point of a back end: adapters, modes and capabilities before a device exists.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual int AdapterCount() const = 0;
  virtual AdapterInfo Adapter(int adapter) const = 0;
  virtual DisplayMode DesktopMode(int adapter) const = 0;
  virtual std::vector<DisplayMode> Modes(int adapter) const = 0;
  virtual Caps GetCaps(int adapter) const = 0;
  virtual bool CheckDepthFormat(int adapter, int bitsPerPixel, DepthFormat format) const = 0;
  virtual bool CheckTextureFormat(int adapter, int bitsPerPixel, TextureFormat format) const = 0;
  virtual bool CheckMultiSample(int adapter, int bitsPerPixel, bool windowed, int samples) const = 0;
  virtual std::unique_ptr<Device> CreateDevice(int adapter, const PresentParams& params,
                                               VertexProcessing processing) = 0;
  virtual const std::string& LastError() const = 0;
};

// The OpenGL back end. Needs SDL video; returns null (with the reason in *error) when no
// OpenGL 3.3 core context can be made.
std::unique_ptr<Driver> CreateGLDriver(std::string* error = nullptr);

// The mode list the OpenGL back end offers: common sizes at 16 and 32 bits, no larger than
// the desktop (all of them when the desktop size is unknown).
std::vector<DisplayMode> StandardModeList(int desktopWidth, int desktopHeight);

}  // namespace port::gfx
