/*
 * Stands in for the graphics driver and device in tests. The driver's answers come from a
 * RecordingScript, and the devices it makes append to the driver's own CallLog, so one log holds
 * their calls in order. A device keeps render, stage, transform, material, clip plane and light
 * state in a StateBlock, and what is bound as plain pointers that the inspection getters hand
 * back. A test scripts answers or failures first, runs the code under test, then reads the log and
 * the getters.
 */
#pragma once
// A device that draws nothing and records every call, with its arguments, as one line of
// text ("SetRenderState DepthFunc 4"). Tests script what the driver reports (adapters,
// modes, capabilities, formats) and which calls fail, then check the recorded order and the
// state the device ends in. Needs no window and no GL context.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "port/gfx/Device.h"
#include "port/gfx/StateBlock.h"

namespace port::gfx {

// Keeps lines in the order they were added, repeats included, so a test can check sequence and
// number of calls as well as presence.
class CallLog {
 public:
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  // The reference shows later Add and Clear calls too. Copy the vector to compare the log before
  // and after a step.
  const std::vector<std::string>& Lines() const { return lines_; }
  // Lines whose first word is op.
  std::vector<std::string> Calls(std::string_view op) const;
  // Builds the vector of matching lines and takes its size, so an operation that was not logged
  // gives 0.
  size_t Count(std::string_view op) const { return Calls(op).size(); }
  bool Contains(std::string_view line) const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

// What the recording driver answers. Defaults describe one capable adapter.
struct RecordingScript {
  std::vector<AdapterInfo> adapters{{"recording", "Recording device", 0}};
  // The position is the adapter index, here and in caps. Scripting adapter 1 alone therefore still
  // needs an entry in front of it for adapter 0.
  std::vector<std::vector<DisplayMode>> modes;  // per adapter; missing = StandardModeList
  std::vector<Caps> caps;                       // per adapter; missing = Caps{}
  // One mode for the whole script, unlike modes and caps, so adapters cannot be given different
  // desktops.
  DisplayMode desktop{1024, 768, 32, 60};
  // Membership is the answer: erase a format to script hardware that lacks it. The depth, texture
  // and multisample sets are not split by adapter.
  std::set<DepthFormat> depthFormats{DepthFormat::D16, DepthFormat::D24X8, DepthFormat::D24S8};
  std::set<TextureFormat> textureFormats{TextureFormat::A8R8G8B8, TextureFormat::A4R4G4B4,
                                         TextureFormat::A1R5G5B5, TextureFormat::R8G8B8,
                                         TextureFormat::R5G6B5,   TextureFormat::X8R8G8B8,
                                         TextureFormat::Dxt1,     TextureFormat::Dxt3,
                                         TextureFormat::Dxt5};
  std::set<int> multiSamples{2, 4};
  bool failCreateDevice = false;
  // 64 * 1,048,576 = 67,108,864, which is 64 MiB when counted in bytes.
  uint32_t textureMemory = 64u << 20;
};

// Creation calls return unique_ptr, so the caller owns each buffer and texture while the device
// holds only raw pointers to them. A resource that ends has to be reported through Forget, or
// those pointers would dangle.
class RecordingDevice : public Device {
 public:
  // The log may be passed as null, but Log() dereferences log_ without a check, so construction
  // must leave a real log in place.
  explicit RecordingDevice(const PresentParams& params = {},
                           std::shared_ptr<CallLog> log = nullptr,
                           RecordingScript script = {});
  ~RecordingDevice() override;

  CallLog& Log() { return *log_; }

  // --- scripting
  void SetStatus(DeviceStatus status) { status_ = status; }
  // The next `times` calls of the operation (first word of its line) fail.
  void FailNext(std::string op, int times = 1) { failures_[std::move(op)] += times; }
  // Validate answers this until set back to Ok.
  void ScriptValidate(ValidateResult r) { scriptedValidate_ = r; }

  // --- inspection
  const std::vector<uint8_t>* Contents(const VertexBuffer& vb) const;
  const std::vector<uint8_t>* Contents(const IndexBuffer& ib) const;
  // A loaded level as 0xAARRGGBB after scaling; face 0 for plain textures. Null if not loaded.
  const std::vector<uint32_t>* Level(const BaseTexture& t, int face, int level) const;
  const BaseTexture* BoundTexture(int stage) const;
  const VertexBuffer* Stream() const { return stream_; }
  uint32_t Stride() const { return stride_; }
  uint32_t VertexFormat() const { return format_; }
  const IndexBuffer* Indices() const { return indices_; }
  uint32_t BaseVertex() const { return baseVertex_; }
  const Light* GetLight(uint32_t index) const;
  bool IsLightEnabled(uint32_t index) const;
  const Material& GetMaterial() const { return state_.material; }
  // An index outside 0 to kClipPlaneCount - 1, negative ones included, yields a default Plane
  // instead of reading past the array. A test cannot tell that result from a plane that was never
  // set.
  Plane GetClipPlane(int i) const { return i >= 0 && i < kClipPlaneCount ? state_.clipPlanes[i] : Plane{}; }
  int LiveResetSensitiveResources() const;
  const CubeTexture* RenderTarget() const { return renderTarget_; }
  bool InScene() const { return inScene_; }

  // --- Device
  DeviceStatus Status() const override { return status_; }
  bool Reset(const PresentParams& params) override;
  const PresentParams& Params() const override { return params_; }
  uint32_t AvailableTextureMemory() const override;
  const std::string& LastError() const override { return error_; }
  bool Clear(uint32_t flags, uint32_t color, float depth, uint32_t stencil) override;
  bool BeginScene() override;
  bool EndScene() override;
  bool Present() override;
  bool SetViewport(const Viewport& viewport) override;
  Viewport GetViewport() const override { return viewport_; }
  bool SetScissorRect(int x, int y, int width, int height) override;
  bool SetClipPlane(int index, const Plane& plane) override;
  bool CaptureFrame(Image& out) override;
  bool SetRenderState(RenderState state, uint32_t value) override;
  uint32_t GetRenderState(RenderState state) const override;
  bool SetStageState(int stage, StageState state, uint32_t value) override;
  uint32_t GetStageState(int stage, StageState state) const override;
  bool SetTransform(TransformKind kind, const Matrix& m) override;
  Matrix GetTransform(TransformKind kind) const override;
  bool SetMaterial(const Material& material) override;
  bool SetLight(uint32_t index, const Light& light) override;
  bool EnableLight(uint32_t index, bool enable) override;
  ValidateResult Validate(uint32_t* passes) override;
  std::unique_ptr<VertexBuffer> CreateVertexBuffer(uint32_t bytes, BufferUsage usage) override;
  std::unique_ptr<IndexBuffer> CreateIndexBuffer(uint32_t bytes, IndexFormat format,
                                                 BufferUsage usage) override;
  void* Lock(VertexBuffer& vb, uint32_t offset, uint32_t size, LockMode mode) override;
  bool Unlock(VertexBuffer& vb) override;
  void* Lock(IndexBuffer& ib, uint32_t offset, uint32_t size, LockMode mode) override;
  bool Unlock(IndexBuffer& ib) override;
  bool IsTextureFormatSupported(TextureFormat format) const override;
  std::unique_ptr<Texture> CreateTexture(int width, int height, int levels,
                                         TextureFormat format) override;
  bool LoadTextureLevel(Texture& texture, int level, const SourceImage& source) override;
  std::unique_ptr<CubeTexture> CreateCubeTexture(int size, int levels, TextureFormat format,
                                                 bool renderTarget) override;
  bool LoadCubeFace(CubeTexture& cube, CubeFace face, int level, const SourceImage& source) override;
  bool SetRenderTarget(CubeTexture* cube, CubeFace face) override;
  bool SetTexture(int stage, const BaseTexture* texture) override;
  bool SetStreamSource(const VertexBuffer* vb, uint32_t stride) override;
  bool SetVertexFormat(uint32_t format) override;
  bool SetIndices(const IndexBuffer* ib, uint32_t baseVertex) override;
  bool DrawIndexed(PrimitiveType type, uint32_t minVertex, uint32_t numVertices,
                   uint32_t startIndex, uint32_t primitiveCount) override;
  bool DrawFromMemory(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                      uint32_t stride) override;

  // Resources report their end here (internal).
  void Forget(Resource* r);

 private:
  bool Record(std::string line, bool ok);
  bool Scripted(const std::string& op);
  bool Fail(std::string line, const char* why);

  PresentParams params_;
  // Shared ownership lets the log outlive the device, so a test holding another reference can
  // still read what was recorded during destruction.
  std::shared_ptr<CallLog> log_;
  // The device's own copy. Editing the driver's script later does not change a device that already
  // exists.
  RecordingScript script_;
  DeviceStatus status_ = DeviceStatus::Ok;
  // Failures still owed, keyed by operation word. FailNext adds to the count instead of replacing
  // it: FailNext("Present") followed by FailNext("Present", 2) leaves 3.
  std::map<std::string, int> failures_;
  ValidateResult scriptedValidate_ = ValidateResult::Ok;
  std::string error_;
  StateBlock state_;
  Viewport viewport_;
  // Not owned, and null when nothing is bound to the stage. The same holds for the stream, index
  // and render target pointers below, so destroying a bound resource must also clear its binding.
  const BaseTexture* textures_[kStageCount] = {};
  const VertexBuffer* stream_ = nullptr;
  uint32_t stride_ = 0, format_ = 0;
  const IndexBuffer* indices_ = nullptr;
  uint32_t baseVertex_ = 0;
  CubeTexture* renderTarget_ = nullptr;
  bool inScene_ = false;
  bool presented_ = false;
  uint32_t lastClearColor_ = 0;
  uint32_t nextId_ = 1;
  // Resources not yet reported as ended, held without ownership. A set gives each one a single
  // entry, and erasing a pointer that is absent does nothing.
  std::set<Resource*> live_;
};

class RecordingDriver : public Driver {
 public:
  explicit RecordingDriver(RecordingScript script = {});
  // Gives the script itself, not a copy, so a test can change the driver's answers between calls.
  RecordingScript& Script() { return script_; }
  CallLog& Log() { return *log_; }
  // Take this when the lines must be read after the driver is gone. The reference from Log() does
  // not keep the log alive.
  std::shared_ptr<CallLog> SharedLog() { return log_; }

  int AdapterCount() const override;
  AdapterInfo Adapter(int adapter) const override;
  DisplayMode DesktopMode(int adapter) const override;
  std::vector<DisplayMode> Modes(int adapter) const override;
  Caps GetCaps(int adapter) const override;
  bool CheckDepthFormat(int adapter, int bitsPerPixel, DepthFormat format) const override;
  bool CheckTextureFormat(int adapter, int bitsPerPixel, TextureFormat format) const override;
  bool CheckMultiSample(int adapter, int bitsPerPixel, bool windowed, int samples) const override;
  // Makes a RecordingDevice sharing this driver's log.
  std::unique_ptr<Device> CreateDevice(int adapter, const PresentParams& params,
                                       VertexProcessing processing) override;
  const std::string& LastError() const override { return error_; }

 private:
  RecordingScript script_;
  std::shared_ptr<CallLog> log_;
  std::string error_;
};

}  // namespace port::gfx
