// The OpenGL 3.3 core back end. Every picture is drawn into a framebuffer object whose rows
// are stored top first, so pixel rows, capture and cube faces all read as the interface
// defines them; Present copies it upside down into the window.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <typeinfo>
#include <unordered_map>

#include "port/gfx/Device.h"
#include "port/gfx/GLDrawableSize.h"
#include "port/gfx/GLShaderGen.h"
#include "port/gfx/ImageOps.h"
#include "port/gfx/PictureFit.h"
#include "port/gfx/StateBlock.h"

namespace port::gfx {

namespace {

// 512 MiB, the figure AvailableTextureMemory counts down from. Creating a texture adds to
// textureBytes_ without being refused on this account; the reported remainder simply stops at 0.
constexpr uint32_t kTextureBudget = 512u << 20;

// Uniform groups; a program re-reads a group only when its version moved.
enum Group { kGTransform, kGViewport, kGClip, kGMaterial, kGAmbient, kGLights, kGFog, kGTFactor,
             kGAlphaRef, kGTexMat, kGroupCount };

// A linked program with its uniform locations. A location is -1 when the linked program has no
// such active uniform, which is why Upload tests each one before setting it.
struct Program {
  GLuint id = 0;
  GLint wvp, worldView, world, normalMat, clip, viewport, pixelOffset;
  GLint matDiffuse, matAmbient, matSpecular, matEmissive, matPower, globalAmbient;
  GLint lDiffuse, lSpecular, lAmbient, lPos, lDir, lAtt, lSpot;
  GLint fog, fogColor, tfactor, alphaRef, texMat;
  // The version of each group this program last uploaded. Bump hands out numbers from 2 upward and
  // InvalidateAll bumps each group at start-up, so the zeros here make every group due on a new
  // program's first Upload.
  uint64_t seen[kGroupCount] = {};
};

// Splits 0xAARRGGBB into floats from 0 to 1. 0x80FF4000 becomes r = 1.0, g = 64/255 = 0.251, b = 0
// and a = 128/255 = 0.502.
ColorValue Unpack(uint32_t c) {
  return {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
          float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
}

// Comparison values start at 1, hence the f - 1: 4 selects GL_LEQUAL. A value outside 1 to 8
// compares as "always", so a bad state lets pixels through instead of hiding them.
GLenum GLCompare(uint32_t f) {
  static const GLenum k[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL,
                             GL_GEQUAL, GL_ALWAYS};
  return f >= 1 && f <= 8 ? k[f - 1] : GL_ALWAYS;
}
// Stencil operations start at 0, so the value indexes the table directly; anything above 7 keeps
// the stored stencil value.
GLenum GLStencilOp(uint32_t o) {
  static const GLenum k[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT,
                             GL_INCR_WRAP, GL_DECR_WRAP};
  return o <= 7 ? k[o] : GL_KEEP;
}
// Blend factors start at 0: 6 is source alpha and 7 its complement. The fallback differs per side.
// FlushFixed passes GL_ONE for the source and GL_ZERO for the destination, so two invalid factors
// amount to writing the source unblended.
GLenum GLBlend(uint32_t b, GLenum fallback) {
  static const GLenum k[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR,
                             GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                             GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
  return b <= 10 ? k[b] : fallback;
}

struct GLFormat {
  GLenum internal;
  bool ok;
};

// Maps a texture format to GL's internal format. ok is false for formats without an entry, and for
// the compressed ones when the driver lacks the S3TC extension. IsTextureFormatSupported, the
// driver's CheckTextureFormat and the create calls all ask here, so they agree on what is
// available.
GLFormat TextureGLFormat(TextureFormat f, bool s3tc) {
  switch (f) {
    case TextureFormat::A8R8G8B8: return {GL_RGBA8, true};
    case TextureFormat::X8R8G8B8:
    case TextureFormat::R8G8B8: return {GL_RGB8, true};
    case TextureFormat::R5G6B5: return {GL_RGB565, true};
    case TextureFormat::A1R5G5B5: return {GL_RGB5_A1, true};
    case TextureFormat::A4R4G4B4: return {GL_RGBA4, true};
    case TextureFormat::Dxt1: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, s3tc};
    case TextureFormat::Dxt3: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, s3tc};
    case TextureFormat::Dxt5: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, s3tc};
    default: return {0, false};
  }
}

bool DepthFormatSupported(DepthFormat f) {
  return f == DepthFormat::D16 || f == DepthFormat::D24X8 || f == DepthFormat::D24S8;
}
// Expects a format that DepthFormatSupported accepted, as any other value falls through to the
// combined depth-stencil format. MakeBackBuffers compares the result with that format to choose
// the attachment point.
GLenum DepthGLFormat(DepthFormat f) {
  switch (f) {
    case DepthFormat::D16: return GL_DEPTH_COMPONENT16;
    case DepthFormat::D24X8: return GL_DEPTH_COMPONENT24;
    default: return GL_DEPTH24_STENCIL8;
  }
}

// SDL reads these attributes when a window or context is created, so this must run before both.
// The probe in CreateGLDriver and CreateDevice call it for that reason.
void SetCoreAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// A core profile no longer offers the single extension string, so the names are read one at a time
// by index. Needs a current context.
bool HasExtension(const char* name) {
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (e && std::strcmp(e, name) == 0) return true;
  }
  return false;
}

// Everything other than strips and line lists is drawn as separate triangles.
GLenum GLPrimitive(PrimitiveType t) {
  return t == PrimitiveType::TriangleStrip ? GL_TRIANGLE_STRIP
         : t == PrimitiveType::LineList    ? GL_LINES
                                           : GL_TRIANGLES;
}

// Inverse of the upper 3x3; identity when singular.
void Inverse3(const Matrix& m, float out[3][3]) {
  const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
  const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
  const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  // These are the cofactors of the first row. They give the determinant and, scaled, the first
  // column of the inverse. For a diagonal of 2, 4, 5: A = 20, det = 40, and out[0][0] = 20/40 =
  // 0.5.
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  // Dividing by a vanishing determinant would fill the normal matrix with infinities or NaN, for
  // instance when a world matrix flattens an axis to zero. The identity keeps the shader input
  // finite.
  if (std::fabs(det) < 1e-30f) {
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) out[r][k] = r == k ? 1.0f : 0.0f;
    return;
  }
  const float s = 1.0f / det;
  out[0][0] = A * s; out[0][1] = -(b * i - c * h) * s; out[0][2] = (b * f - c * e) * s;
  out[1][0] = B * s; out[1][1] = (a * i - c * g) * s;  out[1][2] = -(a * f - c * d) * s;
  out[2][0] = C * s; out[2][1] = -(a * h - b * g) * s; out[2][2] = (a * e - b * d) * s;
}

class GLDevice;

// The link from a resource back to its device. GLDevice's destructor sets it to null, after which
// the resource's own destructor has nothing left to release in GL.
struct GLOwned {
  GLDevice* device = nullptr;
};

// The memory side of a buffer. Locks write into the copy; what they wrote reaches GL once,
// just before the next draw that reads the buffer, so a run of small locks costs one upload.
struct GLBufferStore {
  // The shadow gets its full size at creation and is not resized afterwards, so the pointer a lock
  // hands out stays valid, and Size can be read from it.
  GLuint name = 0;
  std::vector<uint8_t> shadow;
  BufferUsage usage{};
  bool locked = false;
  uint32_t lockOffset = 0, lockSize = 0;
  LockMode lockMode{};
  // Bytes written since the last upload; empty when both are equal.
  uint32_t dirtyBegin = 0, dirtyEnd = 0;
  // A discarding lock came since the last upload: the GL storage may be given up.
  bool orphan = false;
  // Bytes of the GL storage: a discard gives up the old storage for one just large enough for
  // what was written, so a short batch never allocates (and the driver never clears) the whole.
  uint32_t glSize = 0;
};

// The class is final, which lets OwnBuffer recognise it by an exact type comparison. Its
// destructor goes through Forget, so that the device drops its bindings and cached names along
// with the GL buffer.
struct GLVertexBuffer final : VertexBuffer, GLOwned, GLBufferStore {
  uint32_t Size() const override { return uint32_t(shadow.size()); }
  BufferUsage Usage() const override { return usage; }
  void SetId(uint32_t id) { id_ = id; }
  ~GLVertexBuffer() override;
};

struct GLIndexBuffer final : IndexBuffer, GLOwned, GLBufferStore {
  IndexFormat format{};
  uint32_t Size() const override { return uint32_t(shadow.size()); }
  IndexFormat Format() const override { return format; }
  BufferUsage Usage() const override { return usage; }
  void SetId(uint32_t id) { id_ = id; }
  ~GLIndexBuffer() override;
};

struct GLTexture2D final : Texture, GLOwned {
  GLuint name = 0;
  int width = 0, height = 0, levels = 0;
  TextureFormat format{};
  GLenum internal = 0;
  int Width() const override { return width; }
  int Height() const override { return height; }
  int Levels() const override { return levels; }
  TextureFormat Format() const override { return format; }
  void SetId(uint32_t id) { id_ = id; }
  ~GLTexture2D() override;
};

// fbo and depth are filled in only for a render target. The six faces share that one framebuffer
// and depth buffer; BindTarget attaches the face that is to be drawn.
struct GLCube final : CubeTexture, GLOwned {
  GLuint name = 0, fbo = 0, depth = 0;
  int size = 0, levels = 0;
  TextureFormat format{};
  GLenum internal = 0;
  bool renderTarget = false;
  int Size() const override { return size; }
  int Levels() const override { return levels; }
  TextureFormat Format() const override { return format; }
  bool IsRenderTarget() const override { return renderTarget; }
  void SetId(uint32_t id) { id_ = id; }
  ~GLCube() override;
};

// What the probe context reported. CreateGLDriver fills it once, and the driver and each device it
// creates keep their own copy.
struct GLSetup {
  std::string renderer, vendor;
  int maxTextureSize = 2048;
  bool s3tc = false;
};

// Setters validate their input, store it in st_ or a member and mark what depends on it; most GL
// work waits for a draw. PrepareDraw then turns the marks into GL calls, comparing with applied_
// to skip settings GL already has. Code that changes a GL binding or cached setting outside that
// path must also correct applied_ or the matching dirty mark, or a later draw will wrongly skip
// the call.
class GLDevice final : public Device {
 public:
  GLDevice(const GLSetup& setup, SDL_Window* window, bool ownWindow, SDL_GLContext ctx,
           const PresentParams& p)
      : setup_(setup), window_(window), ownWindow_(ownWindow), context_(ctx), params_(p) {}
  ~GLDevice() override;
  bool Init();

  DeviceStatus Status() const override { return DeviceStatus::Ok; }
  bool Reset(const PresentParams& params) override;
  const PresentParams& Params() const override { return params_; }
  uint32_t AvailableTextureMemory() const override {
    // The test comes first because the subtraction is unsigned and would wrap once usage passes
    // the budget.
    return textureBytes_ >= kTextureBudget ? 0 : uint32_t(kTextureBudget - textureBytes_);
  }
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
  uint32_t GetRenderState(RenderState state) const override {
    const auto i = uint32_t(state);
    return i < uint32_t(RenderState::Count) ? st_.render[i] : 0;
  }
  bool SetStageState(int stage, StageState state, uint32_t value) override;
  uint32_t GetStageState(int stage, StageState state) const override {
    const auto i = uint32_t(state);
    if (stage < 0 || stage >= kStageCount || i >= uint32_t(StageState::Count)) return 0;
    return st_.stage[stage][i];
  }
  bool SetTransform(TransformKind kind, const Matrix& m) override;
  Matrix GetTransform(TransformKind kind) const override {
    const auto i = uint32_t(kind);
    return i < uint32_t(TransformKind::Count) ? st_.transform[i] : Matrix::Identity();
  }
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
  bool IsTextureFormatSupported(TextureFormat format) const override {
    return TextureGLFormat(format, setup_.s3tc).ok;
  }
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

  void Forget(Resource* r);

 private:
  // Stores the reason and returns false, so a check can fail in one statement; functions returning
  // pointers append ", nullptr". A later success does not clear the text.
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }
  bool MakeBackBuffers();
  void FreeBackBuffers();
  void BindTarget();
  int TargetWidth() const { return target_ ? target_->size : params_.width; }
  int TargetHeight() const { return target_ ? target_->size : params_.height; }
  void ApplyViewport();
  void InvalidateAll();
  bool PrepareDraw();
  void FlushFixed();
  void BuildKey();
  Program* GetProgram(const ProgramKey& key);
  void Upload(Program& p);
  void BindAttributes(GLuint vbo, uintptr_t baseOffset, uint32_t stride);
  void Bump(Group g) { version_[g] = ++versionCounter_; }
  int LiveResetSensitive() const;
  // Looks the pointer up by address without dereferencing it. A resource of another device is not
  // in the set. The const_cast exists for the lookup only.
  bool Owns(const Resource* r) const { return live_.count(const_cast<Resource*>(r)) != 0; }

  GLSetup setup_;
  SDL_Window* window_ = nullptr;
  bool ownWindow_ = false;
  SDL_GLContext context_ = nullptr;
  PresentParams params_;
  std::string error_;
  StateBlock st_;
  Viewport viewport_;
  // The scissor box as GL has it: the viewport's unless SetScissorRect narrowed it.
  int scissor_[4] = {};
  bool ScissorNarrowed() const {
    return scissor_[0] != viewport_.x || scissor_[1] != viewport_.y || scissor_[2] != viewport_.width ||
           scissor_[3] != viewport_.height;
  }

  // Two colour+depth framebuffers: drawn into, and last presented (for capture).
  GLuint fbo_[2] = {}, color_[2] = {}, depth_[2] = {};
  // Index of the framebuffer being drawn into. Present flips it between 0 and 1, so back_ ^ 1 is
  // the last presented one once presented_ is true.
  int back_ = 0;
  bool presented_ = false;
  // The cube being rendered into, or null for the back buffer. Not owned: Forget returns to the
  // back buffer when the bound cube is destroyed.
  GLCube* target_ = nullptr;
  CubeFace targetFace_{};
  bool inScene_ = false;

  // A core profile needs a bound vertex array object to draw. This one stays bound for the
  // device's life, and it also holds the element buffer binding that applied_.elementVbo mirrors.
  GLuint vao_ = 0, memoryVbo_ = 0;
  GLuint samplers_[kStageCount] = {};
  const BaseTexture* textures_[kStageCount] = {};
  // Held without const: a draw uploads what was written into them since the last one.
  GLVertexBuffer* stream_ = nullptr;
  uint32_t stride_ = 0, format_ = 0;
  GLIndexBuffer* indices_ = nullptr;
  uint32_t baseVertex_ = 0;

  // What GL currently holds, so unchanged state costs no call.
  struct Applied {
    GLuint program = ~0u;
    GLuint arrayVbo = ~0u;
    uint32_t attrFormat = ~0u, attrStride = ~0u;
    uintptr_t attrOffset = ~uintptr_t(0);
    GLuint elementVbo = ~0u;
    // InvalidateAll sets these to ~0u, so that the first real texture name differs and gets bound.
    GLuint unitName[kStageCount];
    GLenum unitTarget[kStageCount];
    int depthTest = -1, depthMask = -1;
    GLenum depthFunc = 0;
    int stencilTest = -1;
    GLenum stencilFunc = 0, sFail = 0, sZFail = 0, sPass = 0;
    GLint stencilRef = -1;
    GLuint stencilMask = 0, stencilWriteMask = 0;
    int blend = -1;
    GLenum src = 0, dst = 0;
    int cull = -1;
    GLenum cullFace = 0;
    int fill = -1;
  } applied_{};
  // Pending work by kind: fixedDirty_ is handled by FlushFixed, keyDirty_ by BuildKey and
  // GetProgram, the sampler and texture masks (one bit per stage) by PrepareDraw, and
  // transformDirty_ by Upload.
  bool fixedDirty_ = true;
  bool keyDirty_ = true;
  uint32_t samplerDirty_ = 0xFF;
  uint32_t textureDirty_ = 0xFF;
  bool transformDirty_ = true;
  ProgramKey key_;
  Program* program_ = nullptr;
  // Programs are kept for the life of the device, so returning to an earlier combination of states
  // costs a lookup instead of a compile. The map holds unique_ptrs, so program_ stays valid when
  // it rehashes.
  std::unordered_map<ProgramKey, std::unique_ptr<Program>, ProgramKeyHash> programs_;
  // The current version of each uniform group. It is compared with each program's seen array, so a
  // program that was idle during several changes still picks up the latest values when it is next
  // used.
  uint64_t version_[kGroupCount] = {};
  uint64_t versionCounter_ = 1;

  // Derived transforms.
  Matrix wvp_, worldView_;
  float normalMat_[3][3] = {};

  uint64_t textureBytes_ = 0;
  uint32_t nextId_ = 1;
  std::set<Resource*> live_;
};

// Forget identifies the resource with dynamic_cast, which works here because the object still has
// its full type inside the destructor of the final class. Moving this call to a base class
// destructor would make those casts fail and leave the GL object behind.
GLVertexBuffer::~GLVertexBuffer() {
  if (device) device->Forget(this);
}
GLIndexBuffer::~GLIndexBuffer() {
  if (device) device->Forget(this);
}
GLTexture2D::~GLTexture2D() {
  if (device) device->Forget(this);
}
GLCube::~GLCube() {
  if (device) device->Forget(this);
}

GLDevice::~GLDevice() {
  // The deletions below act on the current context, and another device may have made its own
  // current, so this one is selected first.
  SDL_GL_MakeCurrent(window_, context_);
  // Iterates over a copy because Forget erases from live_. Clearing the device pointer afterwards
  // lets the caller destroy these resources later without reaching a device that is gone.
  for (Resource* r : std::set<Resource*>(live_)) {
    Forget(r);  // frees the GL objects while the context lives
    if (auto* o = dynamic_cast<GLOwned*>(r)) o->device = nullptr;
  }
  for (auto& [k, p] : programs_) glDeleteProgram(p->id);
  glDeleteSamplers(kStageCount, samplers_);
  glDeleteBuffers(1, &memoryVbo_);
  glDeleteVertexArrays(1, &vao_);
  FreeBackBuffers();
  // Comes after the GL objects have been deleted, as they need the context, and before the window
  // it belongs to is destroyed. A window supplied by the caller is left alone.
  SDL_GL_DeleteContext(context_);
  if (ownWindow_) SDL_DestroyWindow(window_);
}

void GLDevice::Forget(Resource* r) {
  // A resource that is not registered, or was already forgotten, is ignored, so its GL name cannot
  // be deleted twice.
  if (!live_.erase(r)) return;
  // A destroyed texture may still be bound to several stages. Each is emptied, and the key is
  // marked because BuildKey records whether a stage has a texture.
  for (int i = 0; i < kStageCount; ++i)
    if (textures_[i] == r) {
      textures_[i] = nullptr;
      textureDirty_ |= 1u << i;
      keyDirty_ = true;
    }
  if (auto* vb = dynamic_cast<GLVertexBuffer*>(r)) {
    if (stream_ == vb) stream_ = nullptr;
    // GL may give a deleted name to the next buffer it creates. If the cache kept the old name,
    // that new buffer would look already bound and its attributes already set.
    if (applied_.arrayVbo == vb->name) applied_.arrayVbo = ~0u, applied_.attrFormat = ~0u;
    glDeleteBuffers(1, &vb->name);
  } else if (auto* ib = dynamic_cast<GLIndexBuffer*>(r)) {
    if (indices_ == ib) indices_ = nullptr;
    if (applied_.elementVbo == ib->name) applied_.elementVbo = ~0u;
    glDeleteBuffers(1, &ib->name);
  } else if (auto* t = dynamic_cast<GLTexture2D*>(r)) {
    // Mirrors the amount CreateTexture added: four bytes per texel of level 0, without the smaller
    // levels. The min keeps the unsigned total from wrapping below zero.
    textureBytes_ -= std::min<uint64_t>(textureBytes_, uint64_t(t->width) * t->height * 4);
    for (auto& n : applied_.unitName)
      if (n == t->name) n = ~0u;
    glDeleteTextures(1, &t->name);
  } else if (auto* c = dynamic_cast<GLCube*>(r)) {
    // 24 is six faces of four bytes per texel, so a cube of size 256 counts as 1,572,864 bytes.
    textureBytes_ -= std::min<uint64_t>(textureBytes_, uint64_t(c->size) * c->size * 24);
    for (auto& n : applied_.unitName)
      if (n == c->name) n = ~0u;
    // target_ is cleared first because BindTarget and SetViewport both consult it. The viewport
    // must be replaced too: it was checked against the cube's size, not the back buffer's.
    if (target_ == c) {
      target_ = nullptr;
      BindTarget();
      SetViewport({0, 0, params_.width, params_.height, 0.0f, 1.0f});
    }
    glDeleteTextures(1, &c->name);
    glDeleteFramebuffers(1, &c->fbo);
    glDeleteRenderbuffers(1, &c->depth);
  }
}

bool GLDevice::MakeBackBuffers() {
  glGenFramebuffers(2, fbo_);
  glGenRenderbuffers(2, color_);
  glGenRenderbuffers(2, depth_);
  const GLenum df = DepthGLFormat(params_.depthFormat);
  // A format with stencil bits must be attached to the combined point for the stencil test to
  // reach it; the depth-only formats use the depth point.
  const GLenum attach = df == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  for (int i = 0; i < 2; ++i) {
    // No alpha channel: the back buffer is X8R8G8B8, so destination alpha reads as 1.
    glBindRenderbuffer(GL_RENDERBUFFER, color_[i]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, params_.width, params_.height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_[i]);
    glRenderbufferStorage(GL_RENDERBUFFER, df, params_.width, params_.height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_[i]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_[i]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attach, GL_RENDERBUFFER, depth_[i]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      return Fail("back buffer incomplete");
    // The scissor test and the write masks also limit glClear, so they are opened up to clear the
    // entire buffer. The cache is not told, which is why Init and Reset call InvalidateAll
    // afterwards.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  glEnable(GL_SCISSOR_TEST);
  back_ = 0;
  presented_ = false;
  return true;
}

void GLDevice::FreeBackBuffers() {
  glDeleteFramebuffers(2, fbo_);
  glDeleteRenderbuffers(2, color_);
  glDeleteRenderbuffers(2, depth_);
  // Zeroed names make a repeated call harmless, since GL ignores deletion of name 0.
  for (int i = 0; i < 2; ++i) fbo_[i] = color_[i] = depth_[i] = 0;
}

bool GLDevice::Init() {
  if (!MakeBackBuffers()) return false;
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &memoryVbo_);
  glGenSamplers(kStageCount, samplers_);
  // Sampler objects override the filtering and wrapping stored in textures. Each unit therefore
  // follows its stage's state, whichever texture is bound there.
  for (int i = 0; i < kStageCount; ++i) glBindSampler(GLuint(i), samplers_[i]);
  glFrontFace(GL_CCW);
  // Pixels are exchanged as 32-bit values, so each row is a multiple of four bytes and needs no
  // padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glEnable(GL_SCISSOR_TEST);
  // The clip distances stay enabled for good. A plane that ClipPlaneEnable switches off is
  // replaced in Upload by one that accepts every point.
  for (int i = 0; i < kClipPlaneCount; ++i) glEnable(GL_CLIP_DISTANCE0 + GLenum(i));
  SDL_GL_SetSwapInterval(params_.vsync ? 1 : 0);
  InvalidateAll();
  // MakeBackBuffers leaves its second framebuffer bound while back_ is 0, so the target has to be
  // bound again before anything is drawn.
  BindTarget();
  viewport_ = {0, 0, params_.width, params_.height, 0.0f, 1.0f};
  ApplyViewport();
  return true;
}

// Forgets what is known about GL's state and marks all work as pending, so the next draw sets
// everything up again. Compiled programs are kept; bumping the groups makes each of them reload
// its uniforms when next used.
void GLDevice::InvalidateAll() {
  applied_ = Applied{};
  for (auto& n : applied_.unitName) n = ~0u;
  for (auto& t : applied_.unitTarget) t = 0;
  fixedDirty_ = keyDirty_ = transformDirty_ = true;
  samplerDirty_ = textureDirty_ = 0xFF;
  for (int g = 0; g < kGroupCount; ++g) Bump(Group(g));
  program_ = nullptr;
}

// Counts what blocks a Reset: vertex buffers, index buffers and render-target cubes. Plain
// textures and plain cubes are not counted.
int GLDevice::LiveResetSensitive() const {
  int n = 0;
  for (Resource* r : live_) {
    if (dynamic_cast<VertexBuffer*>(r) || dynamic_cast<IndexBuffer*>(r)) ++n;
    if (auto* c = dynamic_cast<GLCube*>(r); c && c->renderTarget) ++n;
  }
  return n;
}

bool GLDevice::Reset(const PresentParams& p) {
  // All refusals come before the first change, so a rejected Reset leaves the device as it was.
  if (p.width <= 0 || p.height <= 0 || p.width > 16384 || p.height > 16384)
    return Fail("Reset: bad size");
  if (!DepthFormatSupported(p.depthFormat)) return Fail("Reset: unsupported depth format");
  if (LiveResetSensitive() > 0) return Fail("Reset: buffers or render targets still exist");
  PresentParams np = p;
  // The device stays on the window it was created with, whatever window the new parameters name.
  np.window = params_.window;
  FreeBackBuffers();
  params_ = np;
  if (window_) {
    if (ownWindow_) SDL_SetWindowSize(window_, p.width, p.height);
    SDL_SetWindowFullscreen(window_, p.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  SDL_GL_SetSwapInterval(p.vsync ? 1 : 0);
  if (!MakeBackBuffers()) return false;
  st_.ResetToDefaults();
  // Textures survive a reset but their bindings do not; the caller has to set them again. live_
  // keeps its entries, so the textures are still accepted by SetTexture.
  for (auto& t : textures_) t = nullptr;
  stream_ = nullptr;
  indices_ = nullptr;
  stride_ = format_ = baseVertex_ = 0;
  target_ = nullptr;
  inScene_ = false;
  // Must follow MakeBackBuffers, which changes masks behind the cache's back, and ResetToDefaults,
  // whose new values have yet to reach GL.
  InvalidateAll();
  BindTarget();
  viewport_ = {0, 0, p.width, p.height, 0.0f, 1.0f};
  ApplyViewport();
  return true;
}

void GLDevice::BindTarget() {
  // The face is attached on each call because the cube's single framebuffer serves all six.
  // CubeFace values are used as offsets from GL's positive X face, so their order must match GL's.
  if (target_) {
    glBindFramebuffer(GL_FRAMEBUFFER, target_->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                           GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(targetFace_), target_->name, 0);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_[back_]);
  }
}

void GLDevice::ApplyViewport() {
  // Rows are stored top first, so GL's y counts rows from the top here.
  glViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  glScissor(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  scissor_[0] = viewport_.x;
  scissor_[1] = viewport_.y;
  scissor_[2] = viewport_.width;
  scissor_[3] = viewport_.height;
  glDepthRange(viewport_.minZ, viewport_.maxZ);
  // Shaders receive the viewport as a uniform as well, so moving it must also refresh that group.
  Bump(kGViewport);
}

bool GLDevice::Clear(uint32_t flags, uint32_t color, float depth, uint32_t stencil) {
  // Accepts only combinations of the three lowest bits, with at least one set.
  if (flags == 0 || (flags & ~7u) != 0) return Fail("Clear: bad flags");
  GLbitfield bits = 0;
  if (flags & kClearTarget) {
    const ColorValue c = Unpack(color);
    glClearColor(c.r, c.g, c.b, c.a);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & kClearDepth) {
    // GL skips depth clears while depth writes are off, so the mask is opened here. The cached
    // value is set to -1, and FlushFixed then restores the mask the render state asks for.
    glClearDepth(std::clamp(depth, 0.0f, 1.0f));
    glDepthMask(GL_TRUE);
    applied_.depthMask = -1;
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  // Render-target cubes are created with a depth-stencil buffer, whereas the back buffer has
  // stencil bits only with D24S8. Without them a stencil request is dropped and the call still
  // succeeds.
  const bool hasStencil = target_ || params_.depthFormat == DepthFormat::D24S8;
  if ((flags & kClearStencil) && hasStencil) {
    glClearStencil(GLint(stencil & 0xFF));
    glStencilMask(0xFF);
    applied_.stencilWriteMask = 0;  // forces the mask to be set again
    applied_.stencilTest = -1;
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  // The viewport's scissor box limits the clear as required; a narrower one is set aside.
  const bool narrowed = bits != 0 && ScissorNarrowed();
  if (narrowed) glScissor(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  if (bits) glClear(bits);
  if (narrowed) glScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
  fixedDirty_ = true;
  return true;
}

// inScene_ only enforces that BeginScene and EndScene alternate; the draw calls do not consult it.
bool GLDevice::BeginScene() {
  if (inScene_) return Fail("BeginScene: already in a scene");
  inScene_ = true;
  return true;
}

bool GLDevice::EndScene() {
  if (!inScene_) return Fail("EndScene: not in a scene");
  inScene_ = false;
  return true;
}

bool GLDevice::Present() {
  // The window's real size: a full-screen window keeps the size it was made with when the
  // display cannot switch to it and no manager stretches it, while SDL then reports the
  // display's size.
  int dw = params_.width, dh = params_.height;
  if (window_ && !CurrentDrawableSize(dw, dh)) SDL_GL_GetDrawableSize(window_, &dw, &dh);
  // Blits and clears obey the scissor test, which would otherwise cut the picture down to the
  // current scissor box.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_[back_]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The bars around a picture that does not fill the window are cleared to black. In a window 800
  // rows high, a fit at y = 100 with height 600 is copied to GL rows 700 down to 100. Nearest
  // filtering serves an unscaled copy, linear a scaled one.
  const FitRect fit = FitPicture(params_.width, params_.height, dw, dh);
  const bool same = fit.width == params_.width && fit.height == params_.height;
  if (fit.width != dw || fit.height != dh) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT);
    fixedDirty_ = true;
  }
  // Rows are stored top first and GL counts from the bottom: the copy turns the picture over.
  glBlitFramebuffer(0, 0, params_.width, params_.height, fit.x, dh - fit.y, fit.x + fit.width,
                    dh - fit.y - fit.height, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  if (window_) SDL_GL_SwapWindow(window_);
  glEnable(GL_SCISSOR_TEST);
  // The presented picture stays for capture; drawing goes on in the other buffer.
  back_ ^= 1;
  presented_ = true;
  // Binds the new back buffer, or the cube if one is the render target. The viewport stays valid
  // because both back buffers have the same size. The new buffer still holds older pixels until it
  // is cleared.
  BindTarget();
  return true;
}

bool GLDevice::CaptureFrame(Image& out) {
  out = {};
  if (!presented_) return Fail("CaptureFrame: nothing presented yet");
  out.width = params_.width;
  out.height = params_.height;
  out.pixels.resize(size_t(out.width) * out.height);
  // Reads the buffer that was just shown, not the one being drawn. Its rows are stored top first,
  // so no flip is needed.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_[back_ ^ 1]);
  glReadPixels(0, 0, out.width, out.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out.pixels.data());
  // This read format yields 0xAARRGGBB in each uint32_t. The alpha byte is forced to 255 so that a
  // capture is opaque.
  for (uint32_t *p = out.pixels.data(), *end = p + out.pixels.size(); p != end; ++p) *p |= 0xFF000000u;
  BindTarget();
  return true;
}

bool GLDevice::SetViewport(const Viewport& v) {
  // The depth test is written as a negated conjunction so that a NaN in minZ or maxZ, for which
  // every comparison is false, is refused as well.
  if (v.x < 0 || v.y < 0 || v.width <= 0 || v.height <= 0 || v.x + v.width > TargetWidth() ||
      v.y + v.height > TargetHeight() || !(v.minZ >= 0.0f && v.maxZ <= 1.0f && v.minZ <= v.maxZ))
    return Fail("SetViewport: outside the render target");
  viewport_ = v;
  ApplyViewport();
  return true;
}

bool GLDevice::SetScissorRect(int x, int y, int width, int height) {
  if (width < 0 || height < 0) return Fail("SetScissorRect: negative size");
  // Rows count from the top, as for the viewport.
  const int left = std::max(x, viewport_.x);
  const int top = std::max(y, viewport_.y);
  // Taking the maximum with left keeps the width from going negative. In a 640-wide viewport at 0,
  // x = -10 with width 50 gives columns 0 to 40, while x = 700 with width 10 gives left = right =
  // 700, an empty box that draws nothing.
  const int right = std::max(left, std::min(x + width, viewport_.x + viewport_.width));
  const int bottom = std::max(top, std::min(y + height, viewport_.y + viewport_.height));
  scissor_[0] = left;
  scissor_[1] = top;
  scissor_[2] = right - left;
  scissor_[3] = bottom - top;
  glScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
  return true;
}

bool GLDevice::SetClipPlane(int index, const Plane& p) {
  if (index < 0 || index >= kClipPlaneCount) return Fail("SetClipPlane: bad index");
  st_.clipPlanes[index] = p;
  Bump(kGClip);
  return true;
}

bool GLDevice::SetRenderState(RenderState s, uint32_t v) {
  const auto i = uint32_t(s);
  if (i >= uint32_t(RenderState::Count)) return Fail("SetRenderState: unknown state");
  // An unchanged value needs no work: it either reached GL already or still has its mark pending.
  if (st_.render[i] == v) return true;
  st_.render[i] = v;
  // Sorts the state by who consumes it. States that alter the generated shader mark the key,
  // values read as uniforms bump their group, and the rest go to FlushFixed. A new state that
  // affects shader text must be added to the first group, or draws keep using the old program.
  switch (s) {
    case RenderState::Lighting: case RenderState::SpecularEnable: case RenderState::LocalViewer:
    case RenderState::NormalizeNormals: case RenderState::ColorVertex:
    case RenderState::DiffuseMaterialSource: case RenderState::SpecularMaterialSource:
    case RenderState::AmbientMaterialSource: case RenderState::EmissiveMaterialSource:
    case RenderState::FogEnable: case RenderState::FogVertexMode: case RenderState::RangeFogEnable:
    case RenderState::AlphaTestEnable: case RenderState::AlphaFunc:
      keyDirty_ = true;
      break;
    case RenderState::Ambient: Bump(kGAmbient); break;
    case RenderState::AlphaRef: Bump(kGAlphaRef); break;
    case RenderState::TextureFactor: Bump(kGTFactor); break;
    case RenderState::FogColor: case RenderState::FogStart: case RenderState::FogEnd:
      Bump(kGFog);
      break;
    case RenderState::DitherEnable: break;
    case RenderState::ClipPlaneEnable: Bump(kGClip); break;
    default: fixedDirty_ = true; break;
  }
  return true;
}

bool GLDevice::SetStageState(int stage, StageState s, uint32_t v) {
  const auto i = uint32_t(s);
  if (stage < 0 || stage >= kStageCount || i >= uint32_t(StageState::Count))
    return Fail("SetStageState: unknown stage or state");
  if (st_.stage[stage][i] == v) return true;
  st_.stage[stage][i] = v;
  // Relies on the sampler states being numbered from AddressU upward and all shader-related ones
  // below it. An enumerator inserted on the wrong side would mark the wrong work.
  if (s >= StageState::AddressU)
    samplerDirty_ |= 1u << stage;
  else
    keyDirty_ = true;
  return true;
}

bool GLDevice::SetTransform(TransformKind k, const Matrix& m) {
  const auto i = uint32_t(k);
  if (i >= uint32_t(TransformKind::Count)) return Fail("SetTransform: unknown transform");
  st_.transform[i] = m;
  if (k == TransformKind::World || k == TransformKind::View || k == TransformKind::Projection) {
    transformDirty_ = true;
    Bump(kGTransform);
    // Upload sends lights in view space, so a new view matrix makes their uniforms stale although
    // no light changed.
    if (k == TransformKind::View) Bump(kGLights);
  } else {
    Bump(kGTexMat);
  }
  return true;
}

bool GLDevice::SetMaterial(const Material& m) {
  st_.material = m;
  Bump(kGMaterial);
  return true;
}

bool GLDevice::SetLight(uint32_t index, const Light& l) {
  if (index >= kMaxLightIndex) return Fail("SetLight: index too large");
  const auto t = uint32_t(l.type);
  if (t < 1 || t > 3) return Fail("SetLight: unknown light type");
  if (st_.lights.size() <= index) st_.lights.resize(index + 1);
  // The program key holds just the light's type; colours, position and the other values are
  // uniforms and need no new program.
  if (st_.lights[index] && st_.lights[index]->type != l.type) keyDirty_ = true;
  st_.lights[index] = std::make_unique<Light>(l);
  Bump(kGLights);
  return true;
}

bool GLDevice::EnableLight(uint32_t index, bool enable) {
  if (index >= kMaxLightIndex) return Fail("EnableLight: index too large");
  switch (st_.EnableLight(index, enable, size_t(kStageCount))) {
    case StateBlock::LightSwitch::TooMany: return Fail("EnableLight: too many lights enabled");
    case StateBlock::LightSwitch::Changed:
      keyDirty_ = true;
      Bump(kGLights);
      break;
    case StateBlock::LightSwitch::Unchanged: break;
  }
  return true;
}

ValidateResult GLDevice::Validate(uint32_t* passes) {
  // On top of the state block's own verdict, checks the format of each bound texture. The walk
  // ends at the first stage whose ColorOp is 0, where BuildKey ends its chain too.
  ValidateResult r = st_.Validate();
  if (r == ValidateResult::Ok)
    for (int s = 0; s < kStageCount && st_.S(s, StageState::ColorOp) != 0; ++s)
      if (textures_[s] && !IsTextureFormatSupported(textures_[s]->Format())) {
        r = ValidateResult::WrongTextureFormat;
        break;
      }
  if (passes) *passes = r == ValidateResult::Ok ? 1 : 0;
  return r;
}

// ------------------------------------------------------------------ buffers

std::unique_ptr<VertexBuffer> GLDevice::CreateVertexBuffer(uint32_t bytes, BufferUsage usage) {
  // The upper limit is 256 MiB. The comma discards Fail's false and returns null.
  if (bytes == 0 || bytes > (256u << 20)) return Fail("CreateVertexBuffer: bad size"), nullptr;
  auto b = std::make_unique<GLVertexBuffer>();
  b->SetId(nextId_++);
  b->device = this;
  b->usage = usage;
  b->shadow.assign(bytes, 0);
  glGenBuffers(1, &b->name);
  glBindBuffer(GL_ARRAY_BUFFER, b->name);
  // The GL storage starts with the same zeros as the shadow, so nothing is pending and glSize
  // equals the full size.
  glBufferData(GL_ARRAY_BUFFER, bytes, b->shadow.data(),
               usage == BufferUsage::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  b->glSize = bytes;
  applied_.arrayVbo = b->name;
  // Binding the new buffer leaves the attribute pointers aimed at whichever buffer they were set
  // for, so they must be specified again before the next draw.
  applied_.attrFormat = ~0u;
  live_.insert(b.get());
  return b;
}

std::unique_ptr<IndexBuffer> GLDevice::CreateIndexBuffer(uint32_t bytes, IndexFormat format,
                                                         BufferUsage usage) {
  const uint32_t es = format == IndexFormat::Index16 ? 2 : 4;
  // The size must be a whole number of indices, so that IndexCount loses nothing to rounding.
  if (bytes == 0 || bytes > (256u << 20) || bytes % es != 0)
    return Fail("CreateIndexBuffer: bad size"), nullptr;
  auto b = std::make_unique<GLIndexBuffer>();
  b->SetId(nextId_++);
  b->device = this;
  b->usage = usage;
  b->format = format;
  b->shadow.assign(bytes, 0);
  glGenBuffers(1, &b->name);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->name);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, b->shadow.data(),
               usage == BufferUsage::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  b->glSize = bytes;
  // The element binding belongs to the vertex array object that is always bound, so creating a
  // buffer replaces the binding of the last draw and the cache has to follow.
  applied_.elementVbo = b->name;
  live_.insert(b.get());
  return b;
}

namespace {
template <typename B>
void* LockShadow(B& b, uint32_t offset, uint32_t size, LockMode mode) {
  // A buffer has one lock at a time, since the store remembers a single range. An offset equal to
  // the size passes this test but is refused below, where the remaining size comes out as 0.
  if (b.locked || offset > b.shadow.size()) return nullptr;
  if (size == 0) size = uint32_t(b.shadow.size()) - offset;
  // The sum is formed in 64 bits because offset + size could wrap in 32 and appear to fit.
  if (size == 0 || uint64_t(offset) + size > b.shadow.size()) return nullptr;
  b.locked = true;
  b.lockOffset = offset;
  b.lockSize = size;
  b.lockMode = mode;
  // The pointer leads into the shadow copy in every mode, so locking never waits for the GPU. Even
  // a discarding lock still shows the old bytes; the mode only matters at upload.
  return b.shadow.data() + offset;
}

// The back end's buffer behind an interface, or null for another back end's. Locks come once
// per sprite, so this is an exact type test rather than a walk through the hierarchy.
template <typename T, typename I>
T* OwnBuffer(I& buffer) {
  return typeid(buffer) == typeid(T) ? static_cast<T*>(&buffer) : nullptr;
}

// Adds the locked range to what the next draw uploads.
void MarkWritten(GLBufferStore& b) {
  const uint32_t end = b.lockOffset + b.lockSize;
  // Equal ends mean nothing was pending. Otherwise the range grows to cover both writes: 0 to 64
  // followed by 128 to 192 becomes 0 to 192. The gap is uploaded too, which is correct because the
  // shadow holds its current bytes.
  if (b.dirtyBegin == b.dirtyEnd) {
    b.dirtyBegin = b.lockOffset;
    b.dirtyEnd = end;
  } else {
    b.dirtyBegin = std::min(b.dirtyBegin, b.lockOffset);
    b.dirtyEnd = std::max(b.dirtyEnd, end);
  }
  if (b.lockMode == LockMode::Discard) b.orphan = true;
  b.locked = false;
}

// Uploads what was written since the last draw into the buffer bound to target. After a
// discard the old storage is given up first, so a draw still reading it never waits.
void UploadWritten(GLBufferStore& b, GLenum target) {
  // The caller must have bound this buffer to target; the function does not bind it.
  if (b.dirtyBegin == b.dirtyEnd) return;
  const GLenum hint = b.usage == BufferUsage::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  const auto whole = uint32_t(b.shadow.size());
  if (b.orphan) {
    // Fresh storage sized to the written end (a power of two from 4 KiB, at most the whole).
    uint32_t size = 4096;
    while (size < b.dirtyEnd && size < whole) size *= 2;
    // With 5000 bytes written, size doubles from 4096 to 8192; a buffer of only 6000 bytes is then
    // held to 6000.
    size = std::min(size, whole);
    // When the writes cover the new storage exactly, one call allocates and fills it. Otherwise
    // the storage is allocated empty and only the written part is sent.
    if (b.dirtyBegin == 0 && b.dirtyEnd == size) {
      glBufferData(target, GLsizeiptr(size), b.shadow.data(), hint);
    } else {
      glBufferData(target, GLsizeiptr(size), nullptr, hint);
      glBufferSubData(target, GLintptr(b.dirtyBegin), GLsizeiptr(b.dirtyEnd - b.dirtyBegin),
                      b.shadow.data() + b.dirtyBegin);
    }
    b.glSize = size;
  } else if (b.dirtyEnd > b.glSize) {
    // Written past a shrunken storage: the shadow holds every byte, so it goes up whole.
    glBufferData(target, GLsizeiptr(whole), b.shadow.data(), hint);
    b.glSize = whole;
  } else {
    glBufferSubData(target, GLintptr(b.dirtyBegin), GLsizeiptr(b.dirtyEnd - b.dirtyBegin),
                    b.shadow.data() + b.dirtyBegin);
  }
  // Marks the shadow and GL as equal, so that further draws without a lock in between upload
  // nothing.
  b.dirtyBegin = b.dirtyEnd = 0;
  b.orphan = false;
}
}  // namespace

void* GLDevice::Lock(VertexBuffer& vb, uint32_t offset, uint32_t size, LockMode mode) {
  auto* b = OwnBuffer<GLVertexBuffer>(vb);
  // The type test turns away another back end's buffer, and the device comparison turns away one
  // from a different device of this back end, or a detached one.
  if (!b || b->device != this) return Fail("Lock: foreign buffer"), nullptr;
  void* p = LockShadow(*b, offset, size, mode);
  if (!p) Fail("Lock: bad range or already locked");
  return p;
}

bool GLDevice::Unlock(VertexBuffer& vb) {
  auto* b = OwnBuffer<GLVertexBuffer>(vb);
  if (!b || b->device != this || !b->locked) return Fail("Unlock: not locked");
  // Sends nothing to GL. The whole locked range counts as written, whether or not the caller
  // filled it.
  MarkWritten(*b);
  return true;
}

void* GLDevice::Lock(IndexBuffer& ib, uint32_t offset, uint32_t size, LockMode mode) {
  auto* b = OwnBuffer<GLIndexBuffer>(ib);
  if (!b || b->device != this) return Fail("Lock: foreign buffer"), nullptr;
  void* p = LockShadow(*b, offset, size, mode);
  if (!p) Fail("Lock: bad range or already locked");
  return p;
}

bool GLDevice::Unlock(IndexBuffer& ib) {
  auto* b = OwnBuffer<GLIndexBuffer>(ib);
  if (!b || b->device != this || !b->locked) return Fail("Unlock: not locked");
  MarkWritten(*b);
  return true;
}

// ------------------------------------------------------------------ textures

std::unique_ptr<Texture> GLDevice::CreateTexture(int w, int h, int levels, TextureFormat f) {
  const GLFormat gf = TextureGLFormat(f, setup_.s3tc);
  if (!gf.ok) return Fail("CreateTexture: unsupported format"), nullptr;
  if (w <= 0 || h <= 0 || w > setup_.maxTextureSize || h > setup_.maxTextureSize || levels < 0)
    return Fail("CreateTexture: bad size"), nullptr;
  auto t = std::make_unique<GLTexture2D>();
  t->SetId(nextId_++);
  t->device = this;
  t->width = w;
  t->height = h;
  // Zero asks for the whole chain; a larger request than the chain has is cut down to it.
  t->levels = levels == 0 ? FullMipCount(w, h) : std::min(levels, FullMipCount(w, h));
  t->format = f;
  t->internal = gf.internal;
  glGenTextures(1, &t->name);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t->name);
  // Binding to unit 0 replaced whatever stage 0 had there. Resetting the cached name and marking
  // the stage makes the next draw bind its texture again.
  applied_.unitName[0] = ~0u;
  textureDirty_ |= 1;
  // GL's default expects levels down to 1x1. Without this limit a texture with a shorter chain
  // would be incomplete and could not be sampled with mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t->levels - 1);
  // Every level exists from the start, so the texture is complete before it is loaded.
  std::vector<uint32_t> black(size_t(w) * h, 0xFF000000u);
  // The level 0 buffer is large enough for each smaller level. For a 256x64 texture, level 7 is
  // 2x1, as max(1, 64 >> 7) keeps the height from reaching 0.
  for (int l = 0; l < t->levels; ++l)
    glTexImage2D(GL_TEXTURE_2D, l, GLint(gf.internal), std::max(1, w >> l), std::max(1, h >> l), 0,
                 GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, black.data());
  textureBytes_ += uint64_t(w) * h * 4;
  live_.insert(t.get());
  return t;
}

bool GLDevice::LoadTextureLevel(Texture& texture, int level, const SourceImage& s) {
  auto* t = dynamic_cast<GLTexture2D*>(&texture);
  if (!t || t->device != this || level < 0 || level >= t->levels)
    return Fail("LoadTextureLevel: bad texture or level");
  std::vector<uint32_t> argb;
  // Converts first, so a bad source is refused before GL is touched and the level keeps its old
  // picture.
  if (!SourceToArgb(s, argb)) return Fail("LoadTextureLevel: bad source image");
  const int w = std::max(1, t->width >> level), h = std::max(1, t->height >> level);
  const auto px = ResizeTriangle(argb, s.width, s.height, w, h);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t->name);
  applied_.unitName[0] = ~0u;
  textureDirty_ |= 1;
  // GL converts the 32-bit pixels to the internal format chosen at creation, including compression
  // for the S3TC formats.
  glTexImage2D(GL_TEXTURE_2D, level, GLint(t->internal), w, h, 0, GL_BGRA,
               GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
  return true;
}

std::unique_ptr<CubeTexture> GLDevice::CreateCubeTexture(int size, int levels, TextureFormat f,
                                                         bool rt) {
  // A render target takes the back buffer's format.
  const GLFormat gf = rt ? GLFormat{GL_RGB8, true} : TextureGLFormat(f, setup_.s3tc);
  if (!gf.ok) return Fail("CreateCubeTexture: unsupported format"), nullptr;
  if (size <= 0 || size > setup_.maxTextureSize || levels < 0)
    return Fail("CreateCubeTexture: bad size"), nullptr;
  auto c = std::make_unique<GLCube>();
  c->SetId(nextId_++);
  c->device = this;
  c->size = size;
  c->levels = levels == 0 ? FullMipCount(size, size) : std::min(levels, FullMipCount(size, size));
  // A render target has a single level, whatever was asked for, since BindTarget attaches only
  // level 0.
  if (rt) c->levels = 1;
  c->format = f;
  c->internal = gf.internal;
  c->renderTarget = rt;
  glGenTextures(1, &c->name);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, c->name);
  applied_.unitName[0] = ~0u;
  textureDirty_ |= 1;
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, c->levels - 1);
  std::vector<uint32_t> black(size_t(size) * size, 0xFF000000u);
  for (int face = 0; face < 6; ++face)
    for (int l = 0; l < c->levels; ++l) {
      const int n = std::max(1, size >> l);
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), l, GLint(gf.internal), n, n, 0,
                   GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, black.data());
    }
  if (rt) {
    glGenFramebuffers(1, &c->fbo);
    glGenRenderbuffers(1, &c->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, c->depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size, size);
    glBindFramebuffer(GL_FRAMEBUFFER, c->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
                           c->name, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, c->depth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Setting up the cube left its framebuffer bound; this goes back to the current target, on
    // success and on failure alike.
    BindTarget();
    // The cube has not been registered in live_ or counted yet, so its GL objects are deleted by
    // hand. With the device pointer cleared, its destructor does not call Forget.
    if (!complete) {
      glDeleteTextures(1, &c->name);
      glDeleteFramebuffers(1, &c->fbo);
      glDeleteRenderbuffers(1, &c->depth);
      c->device = nullptr;
      return Fail("CreateCubeTexture: render target incomplete"), nullptr;
    }
  }
  textureBytes_ += uint64_t(size) * size * 24;
  live_.insert(c.get());
  return c;
}

bool GLDevice::LoadCubeFace(CubeTexture& cube, CubeFace face, int level, const SourceImage& s) {
  auto* c = dynamic_cast<GLCube*>(&cube);
  if (!c || c->device != this || uint32_t(face) > 5 || level < 0 || level >= c->levels)
    return Fail("LoadCubeFace: bad cube, face or level");
  std::vector<uint32_t> argb;
  if (!SourceToArgb(s, argb)) return Fail("LoadCubeFace: bad source image");
  // Faces are square, so one halved edge length, never below 1, serves for both dimensions.
  const int n = std::max(1, c->size >> level);
  const auto px = ResizeTriangle(argb, s.width, s.height, n, n);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, c->name);
  applied_.unitName[0] = ~0u;
  textureDirty_ |= 1;
  glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(face), level, GLint(c->internal), n, n, 0,
               GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
  return true;
}

bool GLDevice::SetRenderTarget(CubeTexture* cube, CubeFace face) {
  if (cube) {
    auto* c = dynamic_cast<GLCube*>(cube);
    // Checks everything before changing target_, so a refused call leaves the current target in
    // place.
    if (!c || c->device != this || !c->renderTarget || uint32_t(face) > 5)
      return Fail("SetRenderTarget: not a render-target cube of this device");
    target_ = c;
    targetFace_ = face;
  } else {
    target_ = nullptr;
  }
  BindTarget();
  // The old viewport may not fit the new target, so it is replaced by the whole target.
  // ApplyViewport also widens the scissor box again.
  viewport_ = {0, 0, TargetWidth(), TargetHeight(), 0.0f, 1.0f};
  ApplyViewport();
  return true;
}

bool GLDevice::SetTexture(int stage, const BaseTexture* t) {
  if (stage < 0 || stage >= kStageCount) return Fail("SetTexture: bad stage");
  if (t && !Owns(t)) return Fail("SetTexture: foreign texture");
  if (textures_[stage] == t) return true;
  // Yields 0 for no texture, 1 for a 2D texture and 2 for a cube. The key depends on nothing else
  // about a texture, so exchanging one 2D texture for another keeps the program.
  const auto kind = [](const BaseTexture* x) { return x ? int(x->Kind()) + 1 : 0; };
  if (kind(textures_[stage]) != kind(t)) keyDirty_ = true;
  textures_[stage] = t;
  textureDirty_ |= 1u << stage;
  return true;
}

// ------------------------------------------------------------------ drawing

bool GLDevice::SetStreamSource(const VertexBuffer* vb, uint32_t stride) {
  if (vb && !Owns(vb)) return Fail("SetStreamSource: foreign buffer");
  if (vb && (stride == 0 || stride > 1024)) return Fail("SetStreamSource: bad stride");
  // The downcast needs no type test because Owns has confirmed that this device made the object,
  // and its vertex buffers are all GLVertexBuffer.
  stream_ = const_cast<GLVertexBuffer*>(static_cast<const GLVertexBuffer*>(vb));
  stride_ = vb ? stride : 0;
  return true;
}

bool GLDevice::SetVertexFormat(uint32_t format) {
  if (!DescribeVertexFormat(format).valid) return Fail("SetVertexFormat: unknown format");
  // The format is part of the program key, so a new one may need a different vertex shader.
  if (format_ != format) keyDirty_ = true;
  format_ = format;
  return true;
}

bool GLDevice::SetIndices(const IndexBuffer* ib, uint32_t baseVertex) {
  if (ib && !Owns(ib)) return Fail("SetIndices: foreign buffer");
  indices_ = const_cast<GLIndexBuffer*>(static_cast<const GLIndexBuffer*>(ib));
  baseVertex_ = baseVertex;
  return true;
}

// Points the vertex attributes at vbo and leaves it bound to GL_ARRAY_BUFFER, on which DrawIndexed
// relies for its upload. Repeated draws with the same buffer, format, stride and offset stop at
// the early return.
void GLDevice::BindAttributes(GLuint vbo, uintptr_t base, uint32_t stride) {
  if (applied_.arrayVbo != vbo) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    applied_.arrayVbo = vbo;
    applied_.attrFormat = ~0u;
  }
  if (applied_.attrFormat == format_ && applied_.attrStride == stride && applied_.attrOffset == base)
    return;
  const VertexLayout l = DescribeVertexFormat(format_);
  auto at = [&](int off) { return reinterpret_cast<const void*>(base + uintptr_t(off)); };
  glEnableVertexAttribArray(0);
  // Attribute locations are fixed: 0 position, 1 normal, 2 diffuse, 3 specular and 4 to 7 the
  // texture coordinate sets. Transformed vertices carry a fourth position component.
  glVertexAttribPointer(0, l.preTransformed ? 4 : 3, GL_FLOAT, GL_FALSE, GLsizei(stride), at(0));
  const int offs[3] = {l.normalOffset, l.diffuseOffset, l.specularOffset};
  for (int i = 0; i < 3; ++i) {
    const GLuint loc = GLuint(1 + i);
    // A negative offset means the format lacks this element. Its array is switched off so that a
    // pointer left from an earlier format is not read.
    if (offs[i] < 0) {
      glDisableVertexAttribArray(loc);
      continue;
    }
    glEnableVertexAttribArray(loc);
    if (i == 0)
      glVertexAttribPointer(loc, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), at(offs[i]));
    else  // 0xAARRGGBB in memory is blue, green, red, alpha
      glVertexAttribPointer(loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), at(offs[i]));
  }
  for (int i = 0; i < 4; ++i) {
    const GLuint loc = GLuint(4 + i);
    if (i < l.texSets) {
      glEnableVertexAttribArray(loc);
      glVertexAttribPointer(loc, 2, GL_FLOAT, GL_FALSE, GLsizei(stride), at(l.texOffset[i]));
    } else {
      glDisableVertexAttribArray(loc);
    }
  }
  applied_.attrFormat = format_;
  applied_.attrStride = stride;
  applied_.attrOffset = base;
}

// Brings the non-shader state in GL into line with the render states. Each setting is compared
// with applied_, so although any change marks the whole group, only what differs costs a GL call.
void GLDevice::FlushFixed() {
  auto R = [&](RenderState s) { return st_.R(s); };
  auto enable = [](GLenum cap, int on, int& cache) {
    if (cache == on) return;
    cache = on;
    on ? glEnable(cap) : glDisable(cap);
  };
  if (!fixedDirty_) return;
  fixedDirty_ = false;
  // Switches count as on only when the state is exactly 1; any other value is off.
  enable(GL_DEPTH_TEST, R(RenderState::DepthEnable) == 1 ? 1 : 0, applied_.depthTest);
  const int dm = R(RenderState::DepthWriteEnable) == 1 ? 1 : 0;
  if (dm != applied_.depthMask) glDepthMask(GLboolean(dm)), applied_.depthMask = dm;
  const GLenum df = GLCompare(R(RenderState::DepthFunc));
  if (df != applied_.depthFunc) glDepthFunc(df), applied_.depthFunc = df;

  enable(GL_STENCIL_TEST, R(RenderState::StencilEnable) == 1 ? 1 : 0, applied_.stencilTest);
  const GLenum sf = GLCompare(R(RenderState::StencilFunc));
  const GLint sref = GLint(R(RenderState::StencilRef) & 0xFF);
  const GLuint smask = R(RenderState::StencilMask) & 0xFF;
  // GL sets function, reference and mask in one call, so a change in any of the three sends all of
  // them.
  if (sf != applied_.stencilFunc || sref != applied_.stencilRef || smask != applied_.stencilMask) {
    glStencilFunc(sf, sref, smask);
    applied_.stencilFunc = sf, applied_.stencilRef = sref, applied_.stencilMask = smask;
  }
  const GLenum o1 = GLStencilOp(R(RenderState::StencilFail)),
               o2 = GLStencilOp(R(RenderState::StencilDepthFail)),
               o3 = GLStencilOp(R(RenderState::StencilPass));
  if (o1 != applied_.sFail || o2 != applied_.sZFail || o3 != applied_.sPass) {
    glStencilOp(o1, o2, o3);
    applied_.sFail = o1, applied_.sZFail = o2, applied_.sPass = o3;
  }
  // 0 marks "unknown" in the cache, so the stored mask is offset by one bit pattern.
  const GLuint swm = (R(RenderState::StencilWriteMask) & 0xFF) | 0x100;
  if (swm != applied_.stencilWriteMask) glStencilMask(swm & 0xFF), applied_.stencilWriteMask = swm;

  enable(GL_BLEND, R(RenderState::BlendEnable) == 1 ? 1 : 0, applied_.blend);
  const GLenum bs = GLBlend(R(RenderState::SrcBlend), GL_ONE), bd = GLBlend(R(RenderState::DestBlend), GL_ZERO);
  if (bs != applied_.src || bd != applied_.dst) glBlendFunc(bs, bd), applied_.src = bs, applied_.dst = bd;

  // Rows are stored top first, which turns the screen's clockwise into GL's counter-clockwise.
  const uint32_t cm = R(RenderState::CullMode);
  enable(GL_CULL_FACE, cm == 1 || cm == 2 ? 1 : 0, applied_.cull);
  const GLenum face = cm == uint32_t(CullMode::Clockwise) ? GL_FRONT : GL_BACK;
  // The face is left alone while culling is off, and the cached value stays correct for when it
  // returns.
  if ((cm == 1 || cm == 2) && face != applied_.cullFace) glCullFace(face), applied_.cullFace = face;
  const int fill = R(RenderState::FillMode) == uint32_t(FillMode::Wireframe) ? 1 : 0;
  if (fill != applied_.fill) glPolygonMode(GL_FRONT_AND_BACK, fill ? GL_LINE : GL_FILL), applied_.fill = fill;
}

// Condenses the states that shape the shader text into a key. Invalid values are mapped to a fixed
// default, and fields that do not apply keep their initial values, so that states with the same
// effect share one program.
void GLDevice::BuildKey() {
  ProgramKey k;
  const VertexLayout l = DescribeVertexFormat(format_);
  const bool tl = l.preTransformed;
  auto R = [&](RenderState s) { return st_.R(s); };
  auto src = [](uint32_t v) { return uint8_t(v <= 2 ? v : 0); };
  k.vertexFormat = format_;
  // Transformed vertices skip lighting whatever the state says. The material source fields are
  // then left untouched, so changing them does not lead to another program.
  k.lighting = !tl && R(RenderState::Lighting) == 1;
  k.specular = R(RenderState::SpecularEnable) == 1;
  k.localViewer = R(RenderState::LocalViewer) == 1;
  k.normalize = R(RenderState::NormalizeNormals) == 1;
  if (k.lighting) {
    k.colorVertex = R(RenderState::ColorVertex) == 1;
    k.diffuseSource = src(R(RenderState::DiffuseMaterialSource));
    k.specularSource = src(R(RenderState::SpecularMaterialSource));
    k.ambientSource = src(R(RenderState::AmbientMaterialSource));
    k.emissiveSource = src(R(RenderState::EmissiveMaterialSource));
    // Takes the enabled lights in the same order as Upload does, so type n in the key describes
    // the light at index n of the uniform arrays. Both stop at eight.
    for (uint32_t idx : st_.enabledLights) {
      if (k.lightCount >= 8) break;
      k.lightTypes[k.lightCount++] = uint8_t(st_.lights[idx]->type);
    }
  }
  if (R(RenderState::FogEnable) == 1) {
    // 1 is linear vertex fog, available to untransformed vertices only. All other cases with fog
    // enabled get 2, and range fog applies only to the first kind.
    k.fog = !tl && R(RenderState::FogVertexMode) == uint32_t(FogMode::Linear) ? 1 : 2;
    k.rangeFog = k.fog == 1 && R(RenderState::RangeFogEnable) == 1;
  }
  if (R(RenderState::AlphaTestEnable) == 1) {
    const uint32_t f = R(RenderState::AlphaFunc);
    k.alphaFunc = uint8_t(f >= 1 && f <= 7 ? f : 0);  // Always, or no valid function, tests nothing
  }
  auto arg = [](uint32_t v) { return uint8_t(v <= 4 ? v : 0); };
  for (int s = 0; s < kStageCount; ++s) {
    const uint32_t cop = st_.S(s, StageState::ColorOp);
    // The first stage with operation 0 or an unknown one ends the chain. With stages 0, 1 and 3
    // set and stage 2 at 0, stageCount is 2 and stage 3 has no effect.
    if (cop == 0 || cop >= kTextureOpCount) break;
    StageKey& g = k.stages[k.stageCount++];
    g.colorOp = uint8_t(cop);
    g.colorArg1 = arg(st_.S(s, StageState::ColorArg1));
    g.colorArg2 = arg(st_.S(s, StageState::ColorArg2));
    const uint32_t aop = st_.S(s, StageState::AlphaOp);
    g.alphaOp = uint8_t(aop < kTextureOpCount ? aop : 0);
    g.alphaArg1 = arg(st_.S(s, StageState::AlphaArg1));
    g.alphaArg2 = arg(st_.S(s, StageState::AlphaArg2));
    const uint32_t ti = st_.S(s, StageState::TexCoordIndex);
    g.texIndex = uint8_t(ti <= 7 ? ti : 0);
    const uint32_t gen = st_.S(s, StageState::TexCoordGen);
    g.texGen = uint8_t(gen <= 3 ? gen : 0);
    const uint32_t tf = st_.S(s, StageState::TransformFlags);
    g.transformCount = uint8_t(tf <= 4 ? tf : 0);
    g.texture = !textures_[s] ? StageTexture::None
                : textures_[s]->Kind() == TextureKind::Cube ? StageTexture::Cube
                                                            : StageTexture::Texture2D;
  }
  key_ = k;
}

// Returns the program for a key, compiling it on first use. Failures return null with the log in
// error_ and are not stored, so the same key is tried again the next time the key is rebuilt.
Program* GLDevice::GetProgram(const ProgramKey& key) {
  auto it = programs_.find(key);
  if (it != programs_.end()) return it->second.get();
  auto compile = [&](GLenum type, const std::string& src) -> GLuint {
    GLuint sh = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(sh, 1, &p, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      glGetShaderInfoLog(sh, sizeof log, nullptr, log);
      error_ = std::string("shader compile failed: ") + log;
      glDeleteShader(sh);
      return 0;
    }
    return sh;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, GenerateVertexShader(key));
  const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, GenerateFragmentShader(key)) : 0;
  if (!vs || !fs) {
    // The fragment shader is compiled only after the vertex shader succeeded, so on failure at
    // most the vertex shader is left to delete.
    if (vs) glDeleteShader(vs);
    return nullptr;
  }
  auto p = std::make_unique<Program>();
  p->id = glCreateProgram();
  glAttachShader(p->id, vs);
  glAttachShader(p->id, fs);
  glLinkProgram(p->id);
  // An attached shader is only flagged for deletion and lives as long as the program, so these
  // calls can come straight after linking.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p->id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p->id, sizeof log, nullptr, log);
    error_ = std::string("program link failed: ") + log;
    glDeleteProgram(p->id);
    return nullptr;
  }
  auto loc = [&](const char* n) { return glGetUniformLocation(p->id, n); };
  p->wvp = loc("uWVP"); p->worldView = loc("uWorldView"); p->world = loc("uWorld");
  p->normalMat = loc("uNormalMat"); p->clip = loc("uClip"); p->viewport = loc("uViewport");
  p->pixelOffset = loc("uPixelOffset"); p->matDiffuse = loc("uMatDiffuse");
  p->matAmbient = loc("uMatAmbient"); p->matSpecular = loc("uMatSpecular");
  p->matEmissive = loc("uMatEmissive"); p->matPower = loc("uMatPower");
  p->globalAmbient = loc("uGlobalAmbient"); p->lDiffuse = loc("uLDiffuse");
  p->lSpecular = loc("uLSpecular"); p->lAmbient = loc("uLAmbient"); p->lPos = loc("uLPos");
  p->lDir = loc("uLDir"); p->lAtt = loc("uLAtt"); p->lSpot = loc("uLSpot"); p->fog = loc("uFog");
  p->fogColor = loc("uFogColor"); p->tfactor = loc("uTFactor"); p->alphaRef = loc("uAlphaRef");
  p->texMat = loc("uTexMat");
  // glUniform1i acts on the program in use, hence the switch here. Sampler s reads unit s
  // permanently, so this is done once per program, and the cache is told about the switch below.
  glUseProgram(p->id);
  for (int s = 0; s < kStageCount; ++s) {
    const std::string n = "uTex" + std::to_string(s);
    const GLint l = glGetUniformLocation(p->id, n.c_str());
    if (l >= 0) glUniform1i(l, s);
  }
  applied_.program = p->id;
  Program* raw = p.get();
  programs_.emplace(key, std::move(p));
  return raw;
}

// Sends the uniform groups that changed since this program last saw them. The program must already
// be in use, because the glUniform calls apply to the current one.
void GLDevice::Upload(Program& p) {
  // Reports whether a group is stale and marks it as seen in the same step, so it may be asked
  // only once per group and call.
  auto due = [&](Group g) {
    if (p.seen[g] == version_[g]) return false;
    p.seen[g] = version_[g];
    return true;
  };
  auto color = [](GLint l, const ColorValue& c) {
    if (l >= 0) glUniform4f(l, c.r, c.g, c.b, c.a);
  };
  if (due(kGTransform)) {
    // The products are shared by all programs and computed once per change. A second program whose
    // group is due finds the flag cleared and uploads the stored results.
    if (transformDirty_) {
      const Matrix& w = st_.T(TransformKind::World);
      worldView_ = w * st_.T(TransformKind::View);
      wvp_ = worldView_ * st_.T(TransformKind::Projection);
      Inverse3(worldView_, normalMat_);
      transformDirty_ = false;
    }
    // The matrices are stored by rows for row vectors. Sent without transposing, GL reads those
    // rows as columns, so matrix times column vector in a shader gives the same result as row
    // vector times matrix here.
    if (p.wvp >= 0) glUniformMatrix4fv(p.wvp, 1, GL_FALSE, &wvp_.m[0][0]);
    if (p.worldView >= 0) glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &worldView_.m[0][0]);
    if (p.world >= 0) glUniformMatrix4fv(p.world, 1, GL_FALSE, &st_.T(TransformKind::World).m[0][0]);
    // Normals go through the inverse transpose: row vector n * inverse^T is inverse * n.
    if (p.normalMat >= 0) glUniformMatrix3fv(p.normalMat, 1, GL_TRUE, &normalMat_[0][0]);
  }
  if (due(kGViewport)) {
    if (p.viewport >= 0)
      glUniform4f(p.viewport, float(viewport_.x), float(viewport_.y), float(viewport_.width),
                  float(viewport_.height));
    if (p.pixelOffset >= 0)
      glUniform2f(p.pixelOffset, 1.0f / float(viewport_.width), 1.0f / float(viewport_.height));
  }
  if (due(kGClip) && p.clip >= 0) {
    // Planes stay enabled in GL; a plane switched off here keeps every point.
    Plane planes[kClipPlaneCount];
    const uint32_t mask = st_.R(RenderState::ClipPlaneEnable);
    for (int i = 0; i < kClipPlaneCount; ++i)
      planes[i] = (mask >> i) & 1 ? st_.clipPlanes[i] : Plane{0, 0, 0, 1};
    // Passes the array as plain floats, which requires Plane to be exactly four consecutive floats
    // starting at a.
    glUniform4fv(p.clip, kClipPlaneCount, &planes[0].a);
  }
  if (due(kGMaterial)) {
    color(p.matDiffuse, st_.material.diffuse);
    color(p.matAmbient, st_.material.ambient);
    color(p.matSpecular, st_.material.specular);
    color(p.matEmissive, st_.material.emissive);
    if (p.matPower >= 0) glUniform1f(p.matPower, st_.material.power);
  }
  if (due(kGAmbient)) color(p.globalAmbient, Unpack(st_.R(RenderState::Ambient)));
  if (due(kGLights) && p.lDiffuse >= 0) {
    float d[8][4] = {}, s[8][4] = {}, a[8][4] = {}, pos[8][4] = {}, dir[8][4] = {}, att[8][4] = {}, spot[8][4] = {};
    const Matrix& v = st_.T(TransformKind::View);
    int n = 0;
    for (uint32_t idx : st_.enabledLights) {
      if (n >= 8) break;
      // Requires each enabled index to have a light stored, as the pointer is followed without a
      // test.
      const Light& l = *st_.lights[idx];
      auto put = [](float* o, const ColorValue& c) { o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a; };
      put(d[n], l.diffuse);
      put(s[n], l.specular);
      put(a[n], l.ambient);
      const Vec3& P = l.position;
      for (int c = 0; c < 3; ++c)
        pos[n][c] = P.x * v.m[0][c] + P.y * v.m[1][c] + P.z * v.m[2][c] + v.m[3][c];
      pos[n][3] = l.range;
      float dx = 0, dy = 0, dz = 0;
      const Vec3& D = l.direction;
      // Directions use the upper 3x3 part alone, since translation must not bend them.
      dx = D.x * v.m[0][0] + D.y * v.m[1][0] + D.z * v.m[2][0];
      dy = D.x * v.m[0][1] + D.y * v.m[1][1] + D.z * v.m[2][1];
      dz = D.x * v.m[0][2] + D.y * v.m[1][2] + D.z * v.m[2][2];
      const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Normalises because the view may scale. A zero direction stays zero instead of becoming
      // NaN.
      if (len > 0) dx /= len, dy /= len, dz /= len;
      dir[n][0] = dx, dir[n][1] = dy, dir[n][2] = dz;
      att[n][0] = l.attenuation0, att[n][1] = l.attenuation1, att[n][2] = l.attenuation2;
      // theta and phi are full cone angles, so half of each is measured from the axis. Cosines let
      // a shader compare them with a dot product directly.
      spot[n][0] = std::cos(l.theta * 0.5f);
      spot[n][1] = std::cos(l.phi * 0.5f);
      spot[n][2] = l.falloff;
      ++n;
    }
    if (n > 0) {
      glUniform4fv(p.lDiffuse, n, &d[0][0]);
      if (p.lSpecular >= 0) glUniform4fv(p.lSpecular, n, &s[0][0]);
      if (p.lAmbient >= 0) glUniform4fv(p.lAmbient, n, &a[0][0]);
      if (p.lPos >= 0) glUniform4fv(p.lPos, n, &pos[0][0]);
      if (p.lDir >= 0) glUniform4fv(p.lDir, n, &dir[0][0]);
      if (p.lAtt >= 0) glUniform4fv(p.lAtt, n, &att[0][0]);
      if (p.lSpot >= 0) glUniform4fv(p.lSpot, n, &spot[0][0]);
    }
  }
  if (due(kGFog)) {
    color(p.fogColor, Unpack(st_.R(RenderState::FogColor)));
    if (p.fog >= 0) {
      // Fog distances are stored in the 32-bit states as float bit patterns. Start 10 and end 60
      // give a span of 50 and a scale of 0.02; with equal ends a huge scale stands in for the
      // division by zero.
      const float fs = BitsFloat(st_.R(RenderState::FogStart)), fe = BitsFloat(st_.R(RenderState::FogEnd));
      const float span = fe - fs;
      glUniform4f(p.fog, fs, fe, span != 0.0f ? 1.0f / span : 1e30f, 0.0f);
    }
  }
  if (due(kGTFactor)) color(p.tfactor, Unpack(st_.R(RenderState::TextureFactor)));
  if (due(kGAlphaRef) && p.alphaRef >= 0) glUniform1f(p.alphaRef, float(st_.R(RenderState::AlphaRef) & 0xFF));
  // Sends one matrix per stage in a single call, so the texture transforms must lie next to each
  // other in the state block, beginning with Texture0.
  if (due(kGTexMat) && p.texMat >= 0)
    glUniformMatrix4fv(p.texMat, kStageCount, GL_FALSE, &st_.T(TransformKind::Texture0).m[0][0]);
}

// Carries all pending state to GL. The order matters: the key decides the program, and the program
// must be in use before Upload. Vertex and index data are left to the caller, which binds them
// afterwards.
bool GLDevice::PrepareDraw() {
  FlushFixed();
  if (keyDirty_) {
    BuildKey();
    keyDirty_ = false;
    program_ = GetProgram(key_);
  }
  if (!program_) return Fail(error_.empty() ? "no program" : error_);
  if (applied_.program != program_->id) {
    glUseProgram(program_->id);
    applied_.program = program_->id;
  }
  Upload(*program_);
  if (textureDirty_) {
    for (int s = 0; s < kStageCount; ++s) {
      if (!((textureDirty_ >> s) & 1)) continue;
      GLuint name = 0;
      GLenum target = GL_TEXTURE_2D;
      if (auto* t = dynamic_cast<const GLTexture2D*>(textures_[s])) name = t->name;
      if (auto* c = dynamic_cast<const GLCube*>(textures_[s])) name = c->name, target = GL_TEXTURE_CUBE_MAP;
      // With no texture, name stays 0 and the old binding remains; the key then records the stage
      // as having none.
      if (name && (applied_.unitName[s] != name || applied_.unitTarget[s] != target)) {
        glActiveTexture(GL_TEXTURE0 + GLenum(s));
        glBindTexture(target, name);
        applied_.unitName[s] = name;
        applied_.unitTarget[s] = target;
      }
    }
    textureDirty_ = 0;
  }
  if (samplerDirty_) {
    for (int s = 0; s < kStageCount; ++s) {
      if (!((samplerDirty_ >> s) & 1)) continue;
      const GLuint sm = samplers_[s];
      auto S = [&](StageState x) { return st_.S(s, x); };
      auto wrap = [](uint32_t a) { return GLint(a == uint32_t(TextureAddress::Clamp) ? GL_CLAMP_TO_EDGE : GL_REPEAT); };
      glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, wrap(S(StageState::AddressU)));
      glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, wrap(S(StageState::AddressV)));
      // The third coordinate has no state of its own here and follows AddressV.
      glSamplerParameteri(sm, GL_TEXTURE_WRAP_R, wrap(S(StageState::AddressV)));
      const bool magLinear = S(StageState::MagFilter) == uint32_t(TextureFilter::Linear);
      const bool minLinear = S(StageState::MinFilter) == uint32_t(TextureFilter::Linear);
      const uint32_t mip = S(StageState::MipFilter);
      // Without a mip filter only the base filter applies. Point picks the nearest level and
      // Linear blends two, each combined with the chosen minification filter.
      GLint minf = minLinear ? GL_LINEAR : GL_NEAREST;
      if (mip == uint32_t(TextureFilter::Point)) minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      if (mip == uint32_t(TextureFilter::Linear)) minf = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
      glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, minf);
      const uint32_t maxMip = S(StageState::MaxMipLevel);
      // A most-detailed level above 15 is treated as invalid and becomes 0, meaning no
      // restriction.
      glSamplerParameterf(sm, GL_TEXTURE_MIN_LOD, float(maxMip <= 15 ? maxMip : 0));
      // The bias is a float kept as bits, so any pattern can turn up: non-finite values become 0
      // and the others are limited to 16 levels either way.
      const float bias = BitsFloat(S(StageState::MipLodBias));
      glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, std::isfinite(bias) ? std::clamp(bias, -16.0f, 16.0f) : 0.0f);
    }
    samplerDirty_ = 0;
  }
  return true;
}

bool GLDevice::DrawIndexed(PrimitiveType type, uint32_t minVertex, uint32_t numVertices,
                           uint32_t startIndex, uint32_t primitiveCount) {
  if (!stream_ || !indices_) return Fail("DrawIndexed: no stream or indices");
  const VertexLayout l = DescribeVertexFormat(format_);
  // A stride larger than the format is allowed and skips the extra bytes; a smaller one would make
  // neighbouring vertices overlap.
  if (!l.valid || stride_ < uint32_t(l.size)) return Fail("DrawIndexed: no vertex format for the stride");
  const uint64_t n = VertexCount(type, primitiveCount);
  if (n == 0) return Fail("DrawIndexed: no primitives");
  if (uint64_t(startIndex) + n > indices_->IndexCount()) return Fail("DrawIndexed: indices out of range");
  // Checks the range the caller declares, not the index values themselves. A 4096-byte stream with
  // stride 32 holds 128 vertices, so base 100 with minimum 0 and count 28 just fits. The 64-bit
  // sum cannot wrap.
  if (uint64_t(baseVertex_) + minVertex + numVertices > stream_->Size() / stride_)
    return Fail("DrawIndexed: vertices out of range");
  if (stream_->locked || indices_->locked) return Fail("DrawIndexed: buffer is locked");
  if (!PrepareDraw()) return false;
  // Has to come before the upload, which writes to whatever buffer is bound. Giving the buffer new
  // storage afterwards keeps its name, so the attribute pointers remain valid.
  BindAttributes(stream_->name, 0, stride_);
  UploadWritten(*stream_, GL_ARRAY_BUFFER);
  if (applied_.elementVbo != indices_->name) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->name);
    applied_.elementVbo = indices_->name;
  }
  UploadWritten(*indices_, GL_ELEMENT_ARRAY_BUFFER);
  const bool i16 = indices_->format == IndexFormat::Index16;
  glDrawElementsBaseVertex(GLPrimitive(type), GLsizei(n), i16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(uintptr_t(startIndex) * (i16 ? 2 : 4)),
                           GLint(baseVertex_));
  return true;
}

bool GLDevice::DrawFromMemory(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                              uint32_t stride) {
  const VertexLayout l = DescribeVertexFormat(format_);
  const uint64_t n = VertexCount(type, primitiveCount);
  // At most 64 MiB of vertices per call, computed in 64 bits. A refused call leaves the stream and
  // indices set.
  if (!vertices || n == 0 || !l.valid || stride < uint32_t(l.size) || n * stride > (64u << 20))
    return Fail("DrawFromMemory: no vertices or no vertex format for the stride");
  stream_ = nullptr;
  stride_ = 0;
  indices_ = nullptr;
  baseVertex_ = 0;
  if (!PrepareDraw()) return false;
  glBindBuffer(GL_ARRAY_BUFFER, memoryVbo_);
  // Replaces the buffer's whole storage each time, so the copy does not wait for an earlier draw
  // that still reads the old one. The caller's memory is no longer needed once this returns.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n * stride), vertices, GL_STREAM_DRAW);
  applied_.arrayVbo = memoryVbo_;
  applied_.attrFormat = ~0u;
  BindAttributes(memoryVbo_, 0, stride);
  glDrawArrays(GLPrimitive(type), 0, GLsizei(n));
  // Clears the remembered layout so that the next draw specifies its attributes afresh.
  applied_.attrFormat = ~0u;
  return true;
}

// ------------------------------------------------------------------ driver

class GLDriver final : public Driver {
 public:
  explicit GLDriver(const GLSetup& s) : setup_(s) {}
  // SDL video stays up after the driver: the window belongs to the platform layer, and
  // unloading the GL library would strand what the driver still holds.
  ~GLDriver() override = default;

  int AdapterCount() const override { return 1; }
  AdapterInfo Adapter(int adapter) const override {
    if (adapter != 0) return {};
    AdapterInfo a{"OpenGL 3.3", setup_.renderer, 0};
    const std::string& v = setup_.vendor;
    if (v.find("NVIDIA") != std::string::npos) a.vendorId = 0x10DE;
    else if (v.find("AMD") != std::string::npos || v.find("ATI") != std::string::npos) a.vendorId = 0x1002;
    else if (v.find("Intel") != std::string::npos) a.vendorId = 0x8086;
    return a;
  }
  DisplayMode DesktopMode(int) const override {
    SDL_DisplayMode m{};
    // When SDL cannot report the desktop, a 1024x768 mode is returned instead of an empty one.
    if (SDL_GetDesktopDisplayMode(0, &m) != 0 || m.w <= 0) return {1024, 768, 32, 60};
    return {m.w, m.h, 32, m.refresh_rate};
  }
  std::vector<DisplayMode> Modes(int adapter) const override {
    if (adapter != 0) return {};
    SDL_DisplayMode m{};
    // A size of 0 tells StandardModeList that the desktop is unknown, and it then returns its
    // whole list.
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) m.w = m.h = 0;
    return StandardModeList(m.w, m.h);
  }
  Caps GetCaps(int) const override {
    Caps c;
    c.maxTextureWidth = c.maxTextureHeight = setup_.maxTextureSize;
    c.canRenderWindowed = true;  // SDL presents into any window
    return c;
  }
  bool CheckDepthFormat(int adapter, int, DepthFormat f) const override {
    return adapter == 0 && DepthFormatSupported(f);
  }
  bool CheckTextureFormat(int adapter, int, TextureFormat f) const override {
    return adapter == 0 && TextureGLFormat(f, setup_.s3tc).ok;
  }
  bool CheckMultiSample(int, int, bool, int) const override { return false; }
  std::unique_ptr<Device> CreateDevice(int adapter, const PresentParams& p, VertexProcessing) override {
    if (adapter != 0) return Fail("CreateDevice: no such adapter");
    if (p.width <= 0 || p.height <= 0 || p.width > 16384 || p.height > 16384)
      return Fail("CreateDevice: bad size");
    if (!DepthFormatSupported(p.depthFormat)) return Fail("CreateDevice: unsupported depth format");
    SetCoreAttributes();
    auto* window = static_cast<SDL_Window*>(p.window);
    // Only a window made here belongs to the device, which destroys it at the end. A window passed
    // in stays with the caller.
    const bool own = window == nullptr;
    if (own) {
      window = SDL_CreateWindow("Corvane II", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                p.width, p.height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      if (!window) return Fail(std::string("CreateDevice: no window: ") + SDL_GetError());
    }
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    if (!ctx) {
      // The message is copied before the window is destroyed, because further SDL calls may
      // replace it.
      const std::string why = SDL_GetError();
      if (own) SDL_DestroyWindow(window);
      return Fail("CreateDevice: no OpenGL 3.3 core context: " + why);
    }
    SDL_GL_MakeCurrent(window, ctx);
    auto d = std::make_unique<GLDevice>(setup_, window, own, ctx, p);
    // On failure the message is taken from the device before it goes out of scope; its destructor
    // then deletes the context and the window if it owns one.
    if (!d->Init()) {
      error_ = "CreateDevice: " + d->LastError();
      return nullptr;
    }
    return d;
  }
  const std::string& LastError() const override { return error_; }

 private:
  // Returns nullptr_t, which converts to an empty unique_ptr, so CreateDevice can store the reason
  // and return in one statement.
  std::nullptr_t Fail(std::string why) {
    error_ = std::move(why);
    return nullptr;
  }
  GLSetup setup_;
  std::string error_;
};

}  // namespace

// Brings up SDL video, probes the driver through a hidden 16x16 window and hands the findings to a
// GLDriver. The reason for a failure goes to *error if the caller supplied one.
std::unique_ptr<Driver> CreateGLDriver(std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<Driver> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL video: ") + SDL_GetError());
  // Keeps the GL library loaded for the life of the process; SDL would otherwise unload it
  // with the last GL window and strand what the driver still holds.
  static const bool glLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
  if (!glLoaded) return fail(std::string("no GL library: ") + SDL_GetError());
  // A short-lived context tells what the driver can do before any device exists.
  SetCoreAttributes();
  SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext ctx = w ? SDL_GL_CreateContext(w) : nullptr;
  if (!ctx) {
    const std::string why = SDL_GetError();
    if (w) SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("no OpenGL 3.3 core context: " + why);
  }
  GLSetup s;
  // The strings are copied while the context exists, since GL owns them. A null answer leaves the
  // field empty.
  if (const auto* r = glGetString(GL_RENDERER)) s.renderer = reinterpret_cast<const char*>(r);
  if (const auto* v = glGetString(GL_VENDOR)) s.vendor = reinterpret_cast<const char*>(v);
  GLint maxTex = 2048;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  // Offers at most 8192 texels per side, even if the driver allows more.
  s.maxTextureSize = std::min(maxTex, 8192);
  s.s3tc = HasExtension("GL_EXT_texture_compression_s3tc");
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(w);
  return std::make_unique<GLDriver>(s);
}

}  // namespace port::gfx
