/*
 * Implements the graphics driver and device without drawing: calls become text lines in a CallLog
 * and change state kept in memory. A device call usually builds its line, asks Scripted for a
 * planned failure, checks its arguments, and only then changes state and records success, so a
 * refused call leaves the bindings as they were and its line ends in " !failed". Resources belong
 * to the caller and point back to their device, which tracks them in live_ and unbinds them when
 * they are destroyed. The driver hands its own log to the devices it creates, so their lines form
 * one sequence.
 */
#include "port/gfx/RecordingDevice.h"

#include <algorithm>
#include <cstdio>

#include "port/gfx/ImageOps.h"

namespace port::gfx {

namespace {

// %g keeps six significant digits and drops trailing zeros: 1.0 is logged as 1 and a third as
// 0.333333. Floats that differ only beyond that produce the same line.
std::string F(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", double(f));
  return buf;
}
// Padded to eight digits, so 255 reads 0x000000FF.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}
// Lines name resources by number, not by address, so they stay the same from run to run.
std::string Id(const Resource* r) { return r ? "#" + std::to_string(r->Id()) : "null"; }
std::string Col(const ColorValue& c) {
  return "(" + F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a) + ")";
}
// A value outside the enumeration gives "?" so that a line can still be built for it.
const char* PrimName(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::TriangleList: return "TriangleList";
    case PrimitiveType::TriangleStrip: return "TriangleStrip";
    case PrimitiveType::LineList: return "LineList";
  }
  return "?";
}
const char* LockName(LockMode m) {
  switch (m) {
    case LockMode::Normal: return "Normal";
    case LockMode::Discard: return "Discard";
    case LockMode::NoOverwrite: return "NoOverwrite";
  }
  return "?";
}
// These states carry the bits of a float in their integer value; the log shows the float.
bool IsFloatState(RenderState s) { return s == RenderState::FogStart || s == RenderState::FogEnd; }

// Second base of the resource types, giving the device one way to reach their back pointer
// whatever their kind. Null means that no device needs to hear of the resource's end.
struct RecOwned {
  RecordingDevice* device = nullptr;
};

// The destructor reports to the device while the base part, and with it the id, still exists, so
// the Release line can name the buffer.
struct RecVertexBuffer final : VertexBuffer, RecOwned {
  std::vector<uint8_t> data;
  BufferUsage usage{};
  // Set by Lock and cleared by Unlock; a single flag, so only one range of a buffer can be held at
  // a time.
  bool locked = false;
  uint32_t Size() const override { return uint32_t(data.size()); }
  BufferUsage Usage() const override { return usage; }
  void SetId(uint32_t id) { id_ = id; }
  ~RecVertexBuffer() override {
    if (device) device->Forget(this);
  }
};

struct RecIndexBuffer final : IndexBuffer, RecOwned {
  std::vector<uint8_t> data;
  IndexFormat format{};
  BufferUsage usage{};
  bool locked = false;
  uint32_t Size() const override { return uint32_t(data.size()); }
  IndexFormat Format() const override { return format; }
  BufferUsage Usage() const override { return usage; }
  void SetId(uint32_t id) { id_ = id; }
  ~RecIndexBuffer() override {
    if (device) device->Forget(this);
  }
};

// Pixels are kept as 0xAARRGGBB whatever format was asked for; the format is only remembered.
struct RecTexture final : Texture, RecOwned {
  int width = 0, height = 0, levels = 0;
  TextureFormat format{};
  std::vector<std::vector<uint32_t>> data;  // per level, empty until loaded
  int Width() const override { return width; }
  int Height() const override { return height; }
  int Levels() const override { return levels; }
  TextureFormat Format() const override { return format; }
  void SetId(uint32_t id) { id_ = id; }
  ~RecTexture() override {
    if (device) device->Forget(this);
  }
};

struct RecCube final : CubeTexture, RecOwned {
  int size = 0, levels = 0;
  TextureFormat format{};
  bool renderTarget = false;
  std::vector<std::vector<uint32_t>> data;  // face * levels + level
  int Size() const override { return size; }
  int Levels() const override { return levels; }
  TextureFormat Format() const override { return format; }
  bool IsRenderTarget() const override { return renderTarget; }
  void SetId(uint32_t id) { id_ = id; }
  ~RecCube() override {
    if (device) device->Forget(this);
  }
};

}  // namespace

std::vector<std::string> CallLog::Calls(std::string_view op) const {
  std::vector<std::string> out;
  for (const auto& l : lines_) {
    // The name ends at the first space. A line without one gives npos, and substr then takes the
    // whole line, so a bare "Present" matches as well as "Present !failed".
    const auto sp = l.find(' ');
    if (std::string_view(l).substr(0, sp) == op) out.push_back(l);
  }
  return out;
}

// Compares whole lines, so a failed call is found only with its " !failed" ending.
bool CallLog::Contains(std::string_view line) const {
  return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

// Without a log the device makes one of its own, so log_ is never null. The viewport starts out
// covering the whole back buffer.
RecordingDevice::RecordingDevice(const PresentParams& params, std::shared_ptr<CallLog> log,
                                 RecordingScript script)
    : params_(params),
      log_(log ? std::move(log) : std::make_shared<CallLog>()),
      script_(std::move(script)) {
  viewport_ = {0, 0, params_.width, params_.height, 0.0f, 1.0f};
}

// Resources may outlive the device. Clearing their back pointers keeps their destructors from
// calling Forget on a device that is gone.
RecordingDevice::~RecordingDevice() {
  for (Resource* r : live_)
    if (auto* o = dynamic_cast<RecOwned*>(r)) o->device = nullptr;
}

// Returns ok unchanged, so callers can log and return in one statement.
bool RecordingDevice::Record(std::string line, bool ok) {
  if (!ok) line += " !failed";
  log_->Add(std::move(line));
  return ok;
}

// failures_ holds how many more times a call is to fail. With a count of 2 the next two calls
// fail, the entry is then erased, and the third runs normally.
bool RecordingDevice::Scripted(const std::string& op) {
  auto it = failures_.find(op);
  if (it == failures_.end() || it->second <= 0) return false;
  if (--it->second == 0) failures_.erase(it);
  error_ = op + ": scripted failure";
  return true;
}

bool RecordingDevice::Fail(std::string line, const char* why) {
  // The call's name is the line's first word, giving messages such as "Clear: bad flags". This has
  // to happen before the line is moved away.
  error_ = line.substr(0, line.find(' ')) + ": " + why;
  return Record(std::move(line), false);
}

// Called from the resource destructors. A texture can sit in several stages at once, so the whole
// table is searched. Without these steps the device would keep pointers to freed objects.
void RecordingDevice::Forget(Resource* r) {
  live_.erase(r);
  log_->Add("Release " + Id(r));
  for (auto& t : textures_)
    if (t == r) t = nullptr;
  if (stream_ == r) stream_ = nullptr;
  if (indices_ == r) indices_ = nullptr;
  if (renderTarget_ == r) renderTarget_ = nullptr;
}

// Counts buffers of either usage and cubes made as render targets. Ordinary textures are left out,
// so they may stay alive across a Reset.
int RecordingDevice::LiveResetSensitiveResources() const {
  int n = 0;
  for (Resource* r : live_) {
    if (dynamic_cast<VertexBuffer*>(r) || dynamic_cast<IndexBuffer*>(r)) ++n;
    if (auto* c = dynamic_cast<CubeTexture*>(r); c && c->IsRenderTarget()) ++n;
  }
  return n;
}

bool RecordingDevice::Reset(const PresentParams& p) {
  std::string line = "Reset " + std::to_string(p.width) + " " + std::to_string(p.height) + " " +
                     std::to_string(p.bitsPerPixel) + " " + (p.fullscreen ? "fullscreen" : "window");
  // A scripted failure is taken before the checks and leaves the device exactly as it was, as do
  // the refusals below.
  if (Scripted("Reset")) return Record(line, false);
  if (status_ == DeviceStatus::Lost) return Fail(line, "device is lost");
  if (p.width <= 0 || p.height <= 0) return Fail(line, "bad size");
  // The caller has to destroy these resources first; unbinding them is not enough, since the count
  // is taken over live_.
  if (LiveResetSensitiveResources() > 0) return Fail(line, "buffers or render targets still exist");
  params_ = p;
  status_ = DeviceStatus::Ok;
  // From here on the device is as good as new: render states, viewport and bindings return to
  // their defaults and an open scene is dropped. Surviving textures keep their pixels but must be
  // bound again.
  state_.ResetToDefaults();
  viewport_ = {0, 0, p.width, p.height, 0.0f, 1.0f};
  for (auto& t : textures_) t = nullptr;
  stream_ = nullptr;
  indices_ = nullptr;
  stride_ = format_ = baseVertex_ = 0;
  renderTarget_ = nullptr;
  inScene_ = false;
  return Record(line, true);
}

// An estimate that counts the top level at 4 bytes a pixel, whatever the format or number of
// levels. A cube has six faces, hence 24: a size of 128 takes 393216 bytes. Buffers are not
// counted, and the result stops at zero instead of wrapping.
uint32_t RecordingDevice::AvailableTextureMemory() const {
  uint64_t used = 0;
  for (Resource* r : live_) {
    if (auto* t = dynamic_cast<RecTexture*>(r)) used += uint64_t(t->width) * t->height * 4;
    if (auto* c = dynamic_cast<RecCube*>(r)) used += uint64_t(c->size) * c->size * 24;
  }
  return used >= script_.textureMemory ? 0 : uint32_t(script_.textureMemory - used);
}

bool RecordingDevice::Clear(uint32_t flags, uint32_t color, float depth, uint32_t stencil) {
  std::string line = "Clear " + std::to_string(flags) + " " + Hex(color) + " " + F(depth) + " " +
                     std::to_string(stencil);
  if (Scripted("Clear")) return Record(line, false);
  // Only the three lowest bits are accepted, and at least one must be set.
  if (flags == 0 || (flags & ~7u) != 0) return Fail(line, "bad flags");
  // CaptureFrame later fills its picture with this colour, so clears of a cube target or of depth
  // alone must not change it.
  if ((flags & kClearTarget) && renderTarget_ == nullptr) lastClearColor_ = color;
  return Record(line, true);
}

bool RecordingDevice::BeginScene() {
  if (Scripted("BeginScene")) return Record("BeginScene", false);
  // Scenes do not nest. A refused call leaves inScene_ as it was, so the scene already open can
  // still be ended.
  if (inScene_) return Fail("BeginScene", "already in a scene");
  inScene_ = true;
  return Record("BeginScene", true);
}

bool RecordingDevice::EndScene() {
  if (Scripted("EndScene")) return Record("EndScene", false);
  if (!inScene_) return Fail("EndScene", "not in a scene");
  inScene_ = false;
  return Record("EndScene", true);
}

bool RecordingDevice::Present() {
  if (Scripted("Present")) return Record("Present", false);
  // Anything but an Ok status is refused, so after a loss Reset has to succeed before frames can
  // be presented again.
  if (status_ != DeviceStatus::Ok) return Fail("Present", "device is lost");
  // CaptureFrame refuses to work until this has been set once.
  presented_ = true;
  return Record("Present", true);
}

bool RecordingDevice::SetViewport(const Viewport& v) {
  std::string line = "SetViewport " + std::to_string(v.x) + " " + std::to_string(v.y) + " " +
                     std::to_string(v.width) + " " + std::to_string(v.height) + " " + F(v.minZ) +
                     " " + F(v.maxZ);
  if (Scripted("SetViewport")) return Record(line, false);
  // The limits follow the current target: the cube's size while one is bound, else the back
  // buffer. On a width of 640, x 600 with width 40 fits and width 41 does not.
  const int tw = renderTarget_ ? renderTarget_->Size() : params_.width;
  const int th = renderTarget_ ? renderTarget_->Size() : params_.height;
  // The depth test is written as a negated whole so that a NaN, which fails any comparison, is
  // refused too.
  if (v.x < 0 || v.y < 0 || v.width <= 0 || v.height <= 0 || v.x + v.width > tw ||
      v.y + v.height > th || !(v.minZ >= 0.0f && v.maxZ <= 1.0f && v.minZ <= v.maxZ))
    return Fail(line, "outside the render target");
  viewport_ = v;
  return Record(line, true);
}

bool RecordingDevice::SetScissorRect(int x, int y, int width, int height) {
  const std::string line = "SetScissorRect " + std::to_string(x) + " " + std::to_string(y) + " " +
                           std::to_string(width) + " " + std::to_string(height);
  if (Scripted("SetScissorRect")) return Record(line, false);
  // An empty rectangle is allowed. The values are only logged, not stored or compared with the
  // target.
  if (width < 0 || height < 0) return Fail(line, "negative size");
  return Record(line, true);
}

bool RecordingDevice::SetClipPlane(int index, const Plane& p) {
  std::string line = "SetClipPlane " + std::to_string(index) + " " + F(p.a) + " " + F(p.b) + " " +
                     F(p.c) + " " + F(p.d);
  if (Scripted("SetClipPlane")) return Record(line, false);
  if (index < 0 || index >= kClipPlaneCount) return Fail(line, "bad index");
  // The plane is stored just as given, without normalising it.
  state_.clipPlanes[index] = p;
  return Record(line, true);
}

bool RecordingDevice::CaptureFrame(Image& out) {
  // On failure the caller's image is emptied, so no old picture can be mistaken for a new one.
  if (Scripted("CaptureFrame") || !presented_) {
    out = {};
    return Record("CaptureFrame", false);
  }
  out.width = params_.width;
  out.height = params_.height;
  // The picture is one flat colour, the last one the back buffer was cleared to, with alpha forced
  // to 255: 0x00102030 comes back as 0xFF102030. Draw calls leave no trace in it.
  out.pixels.assign(size_t(out.width) * out.height, lastClearColor_ | 0xFF000000u);
  return Record("CaptureFrame", true);
}

bool RecordingDevice::SetRenderState(RenderState s, uint32_t v) {
  // The unsigned value serves both as index and for the range check, where one comparison is
  // enough.
  const auto i = static_cast<uint32_t>(s);
  std::string line = std::string("SetRenderState ") + RenderStateName(s) + " " +
                     (IsFloatState(s) ? F(BitsFloat(v)) : std::to_string(v));
  if (Scripted("SetRenderState")) return Record(line, false);
  if (i >= static_cast<uint32_t>(RenderState::Count)) return Fail(line, "unknown state");
  // Values outside an enumeration are kept, as the caller asked; Validate reports them.
  state_.render[i] = v;
  return Record(line, true);
}

// Reads are not logged, so looking at state does not disturb a recorded sequence. An unknown state
// reads as 0.
uint32_t RecordingDevice::GetRenderState(RenderState s) const {
  const auto i = static_cast<uint32_t>(s);
  return i < static_cast<uint32_t>(RenderState::Count) ? state_.render[i] : 0;
}

bool RecordingDevice::SetStageState(int stage, StageState s, uint32_t v) {
  const auto i = static_cast<uint32_t>(s);
  // MipLodBias is the one stage state shown as a float, since its integer holds float bits.
  std::string line = "SetStageState " + std::to_string(stage) + " " + StageStateName(s) + " " +
                     (s == StageState::MipLodBias ? F(BitsFloat(v)) : std::to_string(v));
  if (Scripted("SetStageState")) return Record(line, false);
  if (stage < 0 || stage >= kStageCount || i >= static_cast<uint32_t>(StageState::Count))
    return Fail(line, "unknown stage or state");
  state_.stage[stage][i] = v;
  return Record(line, true);
}

uint32_t RecordingDevice::GetStageState(int stage, StageState s) const {
  const auto i = static_cast<uint32_t>(s);
  // Returns the same 0 that an unset state may hold, so a caller cannot tell a bad stage from this
  // value alone.
  if (stage < 0 || stage >= kStageCount || i >= static_cast<uint32_t>(StageState::Count)) return 0;
  return state_.stage[stage][i];
}

bool RecordingDevice::SetTransform(TransformKind k, const Matrix& m) {
  std::string line = std::string("SetTransform ") + TransformName(k);
  // The sixteen numbers are logged row by row, so a translation kept in the fourth row ends up
  // near the end of the line.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) line += " " + F(m.m[r][c]);
  if (Scripted("SetTransform")) return Record(line, false);
  const auto i = static_cast<uint32_t>(k);
  if (i >= static_cast<uint32_t>(TransformKind::Count)) return Fail(line, "unknown transform");
  state_.transform[i] = m;
  return Record(line, true);
}

Matrix RecordingDevice::GetTransform(TransformKind k) const {
  const auto i = static_cast<uint32_t>(k);
  // An unknown kind gives the identity matrix, which leaves a product unchanged.
  return i < static_cast<uint32_t>(TransformKind::Count) ? state_.transform[i] : Matrix::Identity();
}

bool RecordingDevice::SetMaterial(const Material& m) {
  std::string line = "SetMaterial d" + Col(m.diffuse) + " a" + Col(m.ambient) + " s" +
                     Col(m.specular) + " e" + Col(m.emissive) + " p" + F(m.power);
  if (Scripted("SetMaterial")) return Record(line, false);
  state_.material = m;
  return Record(line, true);
}

bool RecordingDevice::SetLight(uint32_t index, const Light& l) {
  static const char* const kTypes[] = {"?", "Point", "Spot", "Directional"};
  // The line is built before the type is checked, so values above 3 are mapped to entry 0 to stay
  // inside the name table.
  const auto t = static_cast<uint32_t>(l.type);
  std::string line = "SetLight " + std::to_string(index) + " " + kTypes[t <= 3 ? t : 0] + " d" +
                     Col(l.diffuse) + " s" + Col(l.specular) + " a" + Col(l.ambient) + " pos(" +
                     F(l.position.x) + "," + F(l.position.y) + "," + F(l.position.z) + ") dir(" +
                     F(l.direction.x) + "," + F(l.direction.y) + "," + F(l.direction.z) +
                     ") range " + F(l.range) + " falloff " + F(l.falloff) + " att(" +
                     F(l.attenuation0) + "," + F(l.attenuation1) + "," + F(l.attenuation2) +
                     ") theta " + F(l.theta) + " phi " + F(l.phi);
  if (Scripted("SetLight")) return Record(line, false);
  if (index >= kMaxLightIndex) return Fail(line, "index too large");
  if (t < 1 || t > 3) return Fail(line, "unknown light type");
  // Lights are stored by index with gaps left null: setting light 5 first makes six slots, of
  // which 0 to 4 stay empty and read as null in GetLight.
  if (state_.lights.size() <= index) state_.lights.resize(index + 1);
  // A new object replaces the old one, so a pointer obtained earlier from GetLight for this index
  // is no longer valid.
  state_.lights[index] = std::make_unique<Light>(l);
  return Record(line, true);
}

bool RecordingDevice::EnableLight(uint32_t index, bool enable) {
  std::string line = "EnableLight " + std::to_string(index) + " " + (enable ? "1" : "0");
  if (Scripted("EnableLight")) return Record(line, false);
  if (index >= kMaxLightIndex) return Fail(line, "index too large");
  // The limit comes from the first scripted caps, or from default Caps when the script has none. A
  // negative limit counts as zero in the call below.
  int maxLights = script_.caps.empty() ? Caps{}.maxActiveLights : script_.caps[0].maxActiveLights;
  // Only TooMany is a failure; any other outcome of the switch is recorded as success.
  if (state_.EnableLight(index, enable, size_t(std::max(maxLights, 0))) == StateBlock::LightSwitch::TooMany)
    return Fail(line, "too many lights enabled");
  return Record(line, true);
}

const Light* RecordingDevice::GetLight(uint32_t index) const {
  return index < state_.lights.size() ? state_.lights[index].get() : nullptr;
}

bool RecordingDevice::IsLightEnabled(uint32_t index) const {
  // Enabled lights are kept as a list of indices, apart from their settings, hence the search.
  const auto& en = state_.enabledLights;
  return std::find(en.begin(), en.end(), index) != en.end();
}

ValidateResult RecordingDevice::Validate(uint32_t* passes) {
  // A scripted result other than Ok replaces the real check entirely.
  ValidateResult r = scriptedValidate_ != ValidateResult::Ok ? scriptedValidate_ : state_.Validate();
  if (r == ValidateResult::Ok) {
    for (int st = 0; st < kStageCount; ++st) {
      // Stages are looked at in order up to the first whose ColorOp is 0, so a texture bound
      // beyond that point cannot spoil the result.
      if (state_.S(st, StageState::ColorOp) == 0) break;
      if (textures_[st] && !IsTextureFormatSupported(textures_[st]->Format())) {
        r = ValidateResult::WrongTextureFormat;
        break;
      }
    }
  }
  // The caller may pass null when the number of passes is of no interest.
  if (passes) *passes = r == ValidateResult::Ok ? 1 : 0;
  Record("Validate " + std::to_string(static_cast<uint32_t>(r)), r == ValidateResult::Ok);
  return r;
}

std::unique_ptr<VertexBuffer> RecordingDevice::CreateVertexBuffer(uint32_t bytes, BufferUsage usage) {
  std::string line = "CreateVertexBuffer " + std::to_string(bytes) + " " +
                     (usage == BufferUsage::Static ? "Static" : "Dynamic");
  // The comma operator logs the failure and then yields the null pointer that is returned; the
  // other Create and Lock methods use the same form.
  if (Scripted("CreateVertexBuffer")) return Record(line, false), nullptr;
  // The upper limit is 256 * 2^20 = 268435456 bytes.
  if (bytes == 0 || bytes > (256u << 20)) return Fail(line, "bad size"), nullptr;
  auto vb = std::make_unique<RecVertexBuffer>();
  // The id is taken only after the checks, so refused calls use up no number. Buffers, textures
  // and cubes draw from the same counter.
  vb->SetId(nextId_++);
  vb->device = this;
  // Starts zeroed, so Contents gives defined bytes even before the first Lock.
  vb->data.assign(bytes, 0);
  vb->usage = usage;
  // live_ holds a plain pointer and does not own the buffer; the destructor removes it again
  // through Forget.
  live_.insert(vb.get());
  // The successful line also carries the new id, as in "CreateVertexBuffer 96 Static -> #1", which
  // ties later lines to this buffer.
  Record(line + " -> " + Id(vb.get()), true);
  return vb;
}

std::unique_ptr<IndexBuffer> RecordingDevice::CreateIndexBuffer(uint32_t bytes, IndexFormat format,
                                                                BufferUsage usage) {
  const uint32_t es = format == IndexFormat::Index16 ? 2 : 4;
  std::string line = "CreateIndexBuffer " + std::to_string(bytes) + " " + std::to_string(es * 8) +
                     " " + (usage == BufferUsage::Static ? "Static" : "Dynamic");
  if (Scripted("CreateIndexBuffer")) return Record(line, false), nullptr;
  // The size must hold whole indices: 6 bytes suit 16-bit indices but not 32-bit ones.
  if (bytes == 0 || bytes > (256u << 20) || bytes % es != 0) return Fail(line, "bad size"), nullptr;
  auto ib = std::make_unique<RecIndexBuffer>();
  ib->SetId(nextId_++);
  ib->device = this;
  ib->data.assign(bytes, 0);
  ib->format = format;
  ib->usage = usage;
  live_.insert(ib.get());
  Record(line + " -> " + Id(ib.get()), true);
  return ib;
}

namespace {
// Shared by both Lock methods. A size of 0 means the rest of the buffer and is replaced by the
// real length: offset 40 in a buffer of 100 bytes gives 60. Null means that nothing was locked.
template <typename B>
void* LockBytes(B& b, uint32_t offset, uint32_t& size) {
  // The offset is checked first, so the subtraction below cannot wrap.
  if (b.locked || offset > b.data.size()) return nullptr;
  if (size == 0) size = uint32_t(b.data.size()) - offset;
  // Added in 64 bits, because a large offset plus a large size could wrap in 32 and seem to fit.
  if (uint64_t(offset) + size > b.data.size()) return nullptr;
  b.locked = true;
  return b.data.data() + offset;
}
}  // namespace

void* RecordingDevice::Lock(VertexBuffer& vb, uint32_t offset, uint32_t size, LockMode mode) {
  // Built before LockBytes runs, so the log shows the size as the caller gave it, 0 included.
  std::string line = "Lock " + Id(&vb) + " " + std::to_string(offset) + " " + std::to_string(size) +
                     " " + LockName(mode);
  auto* b = dynamic_cast<RecVertexBuffer*>(&vb);
  if (Scripted("Lock")) return Record(line, false), nullptr;
  // A buffer of another implementation fails the cast, and one made by another device fails the
  // comparison. The mode does not affect the result; it is only logged.
  void* p = b && b->device == this ? LockBytes(*b, offset, size) : nullptr;
  if (!p) return Fail(line, "bad range, locked or foreign buffer"), nullptr;
  Record(line, true);
  return p;
}

bool RecordingDevice::Unlock(VertexBuffer& vb) {
  auto* b = dynamic_cast<RecVertexBuffer*>(&vb);
  std::string line = "Unlock " + Id(&vb);
  // An Unlock without a matching Lock is a failure. Scripted is not asked here, so a planned
  // failure cannot leave a buffer locked.
  if (!b || !b->locked) return Fail(line, "not locked");
  b->locked = false;
  return Record(line, true);
}

void* RecordingDevice::Lock(IndexBuffer& ib, uint32_t offset, uint32_t size, LockMode mode) {
  std::string line = "Lock " + Id(&ib) + " " + std::to_string(offset) + " " + std::to_string(size) +
                     " " + LockName(mode);
  auto* b = dynamic_cast<RecIndexBuffer*>(&ib);
  if (Scripted("Lock")) return Record(line, false), nullptr;
  // The caller may write through this pointer until Unlock; the vector is never resized after
  // creation, so it stays valid while the buffer exists.
  void* p = b && b->device == this ? LockBytes(*b, offset, size) : nullptr;
  if (!p) return Fail(line, "bad range, locked or foreign buffer"), nullptr;
  Record(line, true);
  return p;
}

bool RecordingDevice::Unlock(IndexBuffer& ib) {
  auto* b = dynamic_cast<RecIndexBuffer*>(&ib);
  std::string line = "Unlock " + Id(&ib);
  if (!b || !b->locked) return Fail(line, "not locked");
  b->locked = false;
  return Record(line, true);
}

// Gives a view of the buffer's own bytes, not a copy, so it lasts only as long as the buffer and
// shows later writes.
const std::vector<uint8_t>* RecordingDevice::Contents(const VertexBuffer& vb) const {
  auto* b = dynamic_cast<const RecVertexBuffer*>(&vb);
  return b ? &b->data : nullptr;
}

const std::vector<uint8_t>* RecordingDevice::Contents(const IndexBuffer& ib) const {
  auto* b = dynamic_cast<const RecIndexBuffer*>(&ib);
  return b ? &b->data : nullptr;
}

bool RecordingDevice::IsTextureFormatSupported(TextureFormat f) const {
  return script_.textureFormats.count(f) != 0;
}

std::unique_ptr<Texture> RecordingDevice::CreateTexture(int w, int h, int levels, TextureFormat f) {
  std::string line = "CreateTexture " + std::to_string(w) + " " + std::to_string(h) + " " +
                     std::to_string(levels) + " " + TextureFormatName(f);
  if (Scripted("CreateTexture")) return Record(line, false), nullptr;
  // As in EnableLight, the first scripted caps apply, with default Caps when there are none.
  const Caps caps = script_.caps.empty() ? Caps{} : script_.caps[0];
  if (w <= 0 || h <= 0 || w > caps.maxTextureWidth || h > caps.maxTextureHeight || levels < 0)
    return Fail(line, "bad size"), nullptr;
  if (!IsTextureFormatSupported(f)) return Fail(line, "unsupported format"), nullptr;
  auto t = std::make_unique<RecTexture>();
  t->SetId(nextId_++);
  t->device = this;
  t->width = w;
  t->height = h;
  const int full = FullMipCount(w, h);
  // Zero asks for the full chain and larger requests are cut to it: 64x16 has 7 levels, so 0 and
  // 20 both give 7 while 3 stays 3.
  t->levels = levels == 0 ? full : std::min(levels, full);
  t->format = f;
  // Creates the level slots without pixels. Level reports null for a slot until LoadTextureLevel
  // fills it.
  t->data.resize(size_t(t->levels));
  live_.insert(t.get());
  Record(line + " -> " + Id(t.get()), true);
  return t;
}

bool RecordingDevice::LoadTextureLevel(Texture& texture, int level, const SourceImage& s) {
  std::string line = "LoadTextureLevel " + Id(&texture) + " " + std::to_string(level) + " " +
                     std::to_string(s.width) + " " + std::to_string(s.height);
  if (Scripted("LoadTextureLevel")) return Record(line, false);
  auto* t = dynamic_cast<RecTexture*>(&texture);
  std::vector<uint32_t> argb;
  // The null test has to come first, since the later tests read through t.
  if (!t || t->device != this || level < 0 || level >= t->levels) return Fail(line, "bad level");
  if (!SourceToArgb(s, argb)) return Fail(line, "bad source image");
  // Sides are halved per level but not below 1: level 5 of a 64x16 texture is 2x1.
  const int w = std::max(1, t->width >> level), h = std::max(1, t->height >> level);
  // The source may have any size and is scaled to fit the level. Only this level changes, so
  // smaller ones have to be loaded by their own calls.
  t->data[size_t(level)] = ResizeTriangle(argb, s.width, s.height, w, h);
  return Record(line, true);
}

std::unique_ptr<CubeTexture> RecordingDevice::CreateCubeTexture(int size, int levels,
                                                                TextureFormat f, bool rt) {
  std::string line = "CreateCubeTexture " + std::to_string(size) + " " + std::to_string(levels) +
                     " " + TextureFormatName(f) + (rt ? " RenderTarget" : "");
  if (Scripted("CreateCubeTexture")) return Record(line, false), nullptr;
  const Caps caps = script_.caps.empty() ? Caps{} : script_.caps[0];
  // A cube's faces are square, so the width limit alone is checked.
  if (size <= 0 || size > caps.maxTextureWidth || levels < 0) return Fail(line, "bad size"), nullptr;
  if (!IsTextureFormatSupported(f)) return Fail(line, "unsupported format"), nullptr;
  auto c = std::make_unique<RecCube>();
  c->SetId(nextId_++);
  c->device = this;
  c->size = size;
  const int full = FullMipCount(size, size);
  c->levels = levels == 0 ? full : std::min(levels, full);
  c->format = f;
  // A cube made as a render target counts in LiveResetSensitiveResources and must be gone before
  // Reset.
  c->renderTarget = rt;
  c->data.resize(size_t(c->levels) * 6);
  live_.insert(c.get());
  Record(line + " -> " + Id(c.get()), true);
  return c;
}

bool RecordingDevice::LoadCubeFace(CubeTexture& cube, CubeFace face, int level,
                                   const SourceImage& s) {
  // As an unsigned number the face needs only the upper check against 5.
  const auto fi = static_cast<uint32_t>(face);
  std::string line = "LoadCubeFace " + Id(&cube) + " " + std::to_string(fi) + " " +
                     std::to_string(level) + " " + std::to_string(s.width) + " " +
                     std::to_string(s.height);
  if (Scripted("LoadCubeFace")) return Record(line, false);
  auto* c = dynamic_cast<RecCube*>(&cube);
  std::vector<uint32_t> argb;
  if (!c || c->device != this || fi > 5 || level < 0 || level >= c->levels)
    return Fail(line, "bad face or level");
  if (!SourceToArgb(s, argb)) return Fail(line, "bad source image");
  const int n = std::max(1, c->size >> level);
  // Levels of one face lie together: with 9 levels, face 2 level 3 is entry 2 * 9 + 3 = 21. Level
  // uses the same formula, so the two must change together.
  c->data[fi * size_t(c->levels) + size_t(level)] = ResizeTriangle(argb, s.width, s.height, n, n);
  return Record(line, true);
}

const std::vector<uint32_t>* RecordingDevice::Level(const BaseTexture& t, int face, int level) const {
  if (auto* p = dynamic_cast<const RecTexture*>(&t)) {
    // A flat texture has only face 0. Levels not loaded yet give null, the same answer as a level
    // that does not exist.
    if (face != 0 || level < 0 || level >= p->levels || p->data[size_t(level)].empty()) return nullptr;
    return &p->data[size_t(level)];
  }
  if (auto* c = dynamic_cast<const RecCube*>(&t)) {
    if (face < 0 || face > 5 || level < 0 || level >= c->levels) return nullptr;
    const auto& d = c->data[size_t(face) * size_t(c->levels) + size_t(level)];
    return d.empty() ? nullptr : &d;
  }
  return nullptr;
}

bool RecordingDevice::SetRenderTarget(CubeTexture* cube, CubeFace face) {
  std::string line = "SetRenderTarget " + Id(cube) +
                     (cube ? " " + std::to_string(static_cast<uint32_t>(face)) : "");
  if (Scripted("SetRenderTarget")) return Record(line, false);
  // Null is valid and means going back to the back buffer, so the checks are for cubes only.
  if (cube) {
    auto* c = dynamic_cast<RecCube*>(cube);
    if (!c || c->device != this || !c->renderTarget || static_cast<uint32_t>(face) > 5)
      return Fail(line, "not a render-target cube of this device");
  }
  renderTarget_ = cube;
  const int n = cube ? cube->Size() : 0;
  // Changing the target also resets the viewport to cover it fully, so a caller wanting a smaller
  // one must set it after this call.
  viewport_ = cube ? Viewport{0, 0, n, n, 0.0f, 1.0f}
                   : Viewport{0, 0, params_.width, params_.height, 0.0f, 1.0f};
  return Record(line, true);
}

bool RecordingDevice::SetTexture(int stage, const BaseTexture* t) {
  std::string line = "SetTexture " + std::to_string(stage) + " " + Id(t);
  if (Scripted("SetTexture")) return Record(line, false);
  if (stage < 0 || stage >= kStageCount) return Fail(line, "bad stage");
  // Membership in live_ shows that this device made the texture. The cast is needed only because
  // the set holds non-const pointers; nothing is changed through it.
  if (t && !live_.count(const_cast<BaseTexture*>(t))) return Fail(line, "foreign texture");
  textures_[stage] = t;
  return Record(line, true);
}

const BaseTexture* RecordingDevice::BoundTexture(int stage) const {
  return stage >= 0 && stage < kStageCount ? textures_[stage] : nullptr;
}

bool RecordingDevice::SetStreamSource(const VertexBuffer* vb, uint32_t stride) {
  std::string line = "SetStreamSource " + Id(vb) + " " + std::to_string(stride);
  if (Scripted("SetStreamSource")) return Record(line, false);
  if (vb && !live_.count(const_cast<VertexBuffer*>(vb))) return Fail(line, "foreign buffer");
  // A stride of zero is refused because DrawIndexed divides by it. Without a buffer the stride
  // does not matter and is stored as 0.
  if (vb && (stride == 0 || stride > 1024)) return Fail(line, "bad stride");
  stream_ = vb;
  stride_ = vb ? stride : 0;
  return Record(line, true);
}

bool RecordingDevice::SetVertexFormat(uint32_t format) {
  std::string line = "SetVertexFormat " + std::to_string(format);
  if (Scripted("SetVertexFormat")) return Record(line, false);
  // Only formats that describe a valid layout are stored, but the value is 0 again after a Reset,
  // so the draw calls check it once more.
  if (!DescribeVertexFormat(format).valid) return Fail(line, "unknown format");
  format_ = format;
  return Record(line, true);
}

bool RecordingDevice::SetIndices(const IndexBuffer* ib, uint32_t baseVertex) {
  std::string line = "SetIndices " + Id(ib) + " " + std::to_string(baseVertex);
  if (Scripted("SetIndices")) return Record(line, false);
  if (ib && !live_.count(const_cast<IndexBuffer*>(ib))) return Fail(line, "foreign buffer");
  indices_ = ib;
  // Added to the vertex range in DrawIndexed; it is not checked here because the stream may be set
  // later.
  baseVertex_ = baseVertex;
  return Record(line, true);
}

bool RecordingDevice::DrawIndexed(PrimitiveType type, uint32_t minVertex, uint32_t numVertices,
                                  uint32_t startIndex, uint32_t primitiveCount) {
  std::string line = std::string("DrawIndexed ") + PrimName(type) + " " + std::to_string(minVertex) +
                     " " + std::to_string(numVertices) + " " + std::to_string(startIndex) + " " +
                     std::to_string(primitiveCount);
  if (Scripted("DrawIndexed")) return Record(line, false);
  if (!stream_ || !indices_) return Fail(line, "no stream or indices");
  const VertexLayout l = DescribeVertexFormat(format_);
  // The stride may be larger than the vertex, leaving unused bytes between vertices, but not
  // smaller.
  if (!l.valid || stride_ < uint32_t(l.size)) return Fail(line, "no vertex format for the stride");
  const uint64_t n = VertexCount(type, primitiveCount);
  if (n == 0) return Fail(line, "no primitives");
  // The index range is summed in 64 bits so that a huge start cannot wrap round and pass.
  if (uint64_t(startIndex) + n > indices_->IndexCount()) return Fail(line, "indices out of range");
  // Checks the range the caller declares, not the index values themselves. 3200 bytes at stride 32
  // hold 100 vertices, so base 50, first 10 and count 40 just fit, while count 41 is refused.
  // Bytes after the last whole vertex do not count.
  if (uint64_t(baseVertex_) + minVertex + numVertices > stream_->Size() / stride_)
    return Fail(line, "vertices out of range");
  // Drawing from a stream the caller may still be writing to is refused.
  if (auto* b = dynamic_cast<const RecVertexBuffer*>(stream_); b && b->locked)
    return Fail(line, "stream is locked");
  return Record(line, true);
}

bool RecordingDevice::DrawFromMemory(PrimitiveType type, uint32_t primitiveCount,
                                     const void* vertices, uint32_t stride) {
  std::string line = std::string("DrawFromMemory ") + PrimName(type) + " " +
                     std::to_string(primitiveCount) + " " + std::to_string(stride);
  if (Scripted("DrawFromMemory")) return Record(line, false);
  const VertexLayout l = DescribeVertexFormat(format_);
  const uint64_t n = VertexCount(type, primitiveCount);
  // The pointer is only tested for null; the vertices behind it are neither read nor copied.
  if (!vertices || n == 0 || !l.valid || stride < uint32_t(l.size))
    return Fail(line, "no vertices or no vertex format for the stride");
  // A successful draw from memory drops the stream and index bindings. DrawIndexed then fails
  // until both have been set again, while a refused draw leaves them in place.
  stream_ = nullptr;
  stride_ = 0;
  indices_ = nullptr;
  baseVertex_ = 0;
  return Record(line, true);
}

// ---------------------------------------------------------------- driver

RecordingDriver::RecordingDriver(RecordingScript script)
    : script_(std::move(script)), log_(std::make_shared<CallLog>()) {}

int RecordingDriver::AdapterCount() const { return int(script_.adapters.size()); }

AdapterInfo RecordingDriver::Adapter(int a) const {
  // An unknown adapter gives an empty description instead of an error.
  return a >= 0 && a < AdapterCount() ? script_.adapters[size_t(a)] : AdapterInfo{};
}

DisplayMode RecordingDriver::DesktopMode(int) const { return script_.desktop; }

std::vector<DisplayMode> RecordingDriver::Modes(int a) const {
  // An adapter without a scripted list of its own gets the standard modes for the desktop size.
  if (a >= 0 && size_t(a) < script_.modes.size()) return script_.modes[size_t(a)];
  return StandardModeList(script_.desktop.width, script_.desktop.height);
}

Caps RecordingDriver::GetCaps(int a) const {
  return a >= 0 && size_t(a) < script_.caps.size() ? script_.caps[size_t(a)] : Caps{};
}

bool RecordingDriver::CheckDepthFormat(int a, int bits, DepthFormat f) const {
  // Only the adapter number and the scripted set decide the answer; the bit depth is just logged.
  // The texture and multisample checks below work the same way.
  const bool ok = a >= 0 && a < AdapterCount() && script_.depthFormats.count(f) != 0;
  log_->Add("CheckDepthFormat " + std::to_string(a) + " " + std::to_string(bits) + " " +
            std::to_string(static_cast<uint32_t>(f)) + (ok ? "" : " !failed"));
  return ok;
}

bool RecordingDriver::CheckTextureFormat(int a, int bits, TextureFormat f) const {
  const bool ok = a >= 0 && a < AdapterCount() && script_.textureFormats.count(f) != 0;
  log_->Add("CheckTextureFormat " + std::to_string(a) + " " + std::to_string(bits) + " " +
            TextureFormatName(f) + (ok ? "" : " !failed"));
  return ok;
}

bool RecordingDriver::CheckMultiSample(int a, int bits, bool windowed, int samples) const {
  // The sample count must be listed exactly, and a window is treated like full screen.
  const bool ok = a >= 0 && a < AdapterCount() && script_.multiSamples.count(samples) != 0;
  log_->Add("CheckMultiSample " + std::to_string(a) + " " + std::to_string(bits) + " " +
            (windowed ? "window " : "fullscreen ") + std::to_string(samples) + (ok ? "" : " !failed"));
  return ok;
}

std::unique_ptr<Device> RecordingDriver::CreateDevice(int a, const PresentParams& p,
                                                      VertexProcessing vp) {
  std::string line = "CreateDevice " + std::to_string(a) + " " + std::to_string(p.width) + " " +
                     std::to_string(p.height) + " " + std::to_string(p.bitsPerPixel) + " " +
                     (vp == VertexProcessing::Hardware ? "Hardware" : "Software");
  // Any of these reasons gives the same message, so the caller learns that the device was refused
  // but not why.
  if (script_.failCreateDevice || a < 0 || a >= AdapterCount() || p.width <= 0 || p.height <= 0 ||
      script_.depthFormats.count(p.depthFormat) == 0) {
    error_ = "CreateDevice: refused";
    log_->Add(line + " !failed");
    return nullptr;
  }
  log_->Add(line);
  // The device shares the log and takes its own copy of the script. The log therefore stays usable
  // through the driver after the device is gone.
  return std::make_unique<RecordingDevice>(p, log_, script_);
}

}  // namespace port::gfx
