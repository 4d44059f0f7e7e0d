#pragma once
// Value types and enumerations of the graphics device layer. The numbering of every
// enumeration is ours; callers map their own values onto it. Setters take plain uint32
// values so that a caller's state cache can compare and store them untyped, and a value
// outside an enumeration is reported by Validate and never used as an index.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace port::gfx {

// Row vectors, row-major storage, left-handed: p' = p * M, translation in m[3][0..2].
struct Matrix {
  float m[4][4];
  static Matrix Identity();
  static Matrix Translation(float x, float y, float z);
  static Matrix Scaling(float x, float y, float z);
  // Left-handed perspective with depth mapped to 0..1.
  static Matrix PerspectiveFovLH(float fovY, float aspect, float zn, float zf);
  static Matrix LookAtLH(float ex, float ey, float ez, float ax, float ay, float az, float ux,
                         float uy, float uz);
  bool operator==(const Matrix& o) const { return std::memcmp(m, o.m, sizeof(m)) == 0; }
};
Matrix operator*(const Matrix& a, const Matrix& b);

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// Colour with float channels; lights and materials use it.
struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const ColorValue&) const = default;
};

// Plane a*x + b*y + c*z + d; the points kept are those where it is >= 0.
struct Plane {
  float a = 0, b = 0, c = 0, d = 0;
};

inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Colours travel as 0xAARRGGBB.
inline constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

enum class RenderState : uint32_t {
  Lighting,                // bool, default 1
  SpecularEnable,          // bool, default 0
  LocalViewer,             // bool, default 1
  NormalizeNormals,        // bool, default 0
  ColorVertex,             // bool, default 1: vertex colours may feed the material
  DiffuseMaterialSource,   // MaterialSource, default Color1
  SpecularMaterialSource,  // MaterialSource, default Color2
  AmbientMaterialSource,   // MaterialSource, default Material
  EmissiveMaterialSource,  // MaterialSource, default Material
  Ambient,                 // 0xAARRGGBB global ambient light, default 0
  DepthEnable,             // bool, default 1 (the device always has a depth buffer)
  DepthWriteEnable,        // bool, default 1
  DepthFunc,               // CompareFunc, default LessEqual
  StencilEnable,           // bool, default 0
  StencilFunc,             // CompareFunc, default Always
  StencilFail,             // StencilOp, default Keep
  StencilDepthFail,        // StencilOp, default Keep
  StencilPass,             // StencilOp, default Keep
  StencilRef,              // default 0
  StencilMask,             // default 0xFFFFFFFF
  StencilWriteMask,        // default 0xFFFFFFFF
  AlphaTestEnable,         // bool, default 0
  AlphaFunc,               // CompareFunc, default Always
  AlphaRef,                // 0..255, default 0
  BlendEnable,             // bool, default 0
  SrcBlend,                // BlendFactor, default One
  DestBlend,               // BlendFactor, default Zero
  TextureFactor,           // 0xAARRGGBB, default 0xFFFFFFFF
  FogEnable,               // bool, default 0
  FogColor,                // 0xAARRGGBB, default 0
  FogVertexMode,           // FogMode, default None
  FogStart,                // float bits, default 0.0
  FogEnd,                  // float bits, default 1.0
  RangeFogEnable,          // bool, default 0
  FillMode,                // FillMode, default Solid
  CullMode,                // CullMode, default CounterClockwise
  ClipPlaneEnable,         // bit i enables user clip plane i, default 0
  DitherEnable,            // bool, default 0 (no visible effect on 32-bit surfaces)
  Count
};

enum class CompareFunc : uint32_t {
  Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always
};
enum class StencilOp : uint32_t {
  Keep, Zero, Replace, IncrementSaturate, DecrementSaturate, Invert, Increment, Decrement
};
enum class BlendFactor : uint32_t {
  Zero, One, SrcColor, InvSrcColor, DestColor, InvDestColor, SrcAlpha, InvSrcAlpha,
  DestAlpha, InvDestAlpha, SrcAlphaSaturate
};
enum class MaterialSource : uint32_t { Material, Color1, Color2 };
enum class FogMode : uint32_t { None, Linear };
enum class FillMode : uint32_t { Solid, Wireframe };
// Which screen winding is culled: Clockwise culls triangles that appear clockwise.
enum class CullMode : uint32_t { None, Clockwise, CounterClockwise };

enum class StageState : uint32_t {
  ColorOp,         // TextureOp; stage 0 Modulate, others Disable
  ColorArg1,       // TextureArg, default Texture
  ColorArg2,       // TextureArg, default Current
  AlphaOp,         // TextureOp; stage 0 SelectArg1, others Disable
  AlphaArg1,       // default Texture
  AlphaArg2,       // default Current
  TexCoordIndex,   // coordinate set 0..7, default the stage number
  TexCoordGen,     // TexCoordGen, default None
  TransformFlags,  // TransformFlags, default Disable
  AddressU,        // TextureAddress, default Wrap
  AddressV,        // default Wrap
  MinFilter,       // TextureFilter, default Point
  MagFilter,       // default Point
  MipFilter,       // default None
  MaxMipLevel,     // largest level used, 0 = level 0; default 0
  MipLodBias,      // float bits, default 0.0
  Count
};

// The 24 operations in this order.
enum class TextureOp : uint32_t {
  Disable, SelectArg1, SelectArg2, Modulate, Modulate2x, Modulate4x, Add, AddSigned,
  AddSigned2x, Subtract, AddSmooth, BlendDiffuseAlpha, BlendTextureAlpha, BlendFactorAlpha,
  BlendTextureAlphaPremultiplied, BlendCurrentAlpha, Premodulate, ModulateAlphaAddColor,
  ModulateColorAddAlpha, ModulateInvAlphaAddColor, ModulateInvColorAddAlpha, BumpEnvMap,
  BumpEnvMapLuminance, DotProduct3
};
inline constexpr uint32_t kTextureOpCount = 24;
enum class TextureArg : uint32_t { Current, Diffuse, Texture, Specular, TextureFactor };
enum class TexCoordGen : uint32_t {
  None, CameraSpaceNormal, CameraSpacePosition, CameraSpaceReflection
};
enum class TransformFlags : uint32_t { Disable, Count1, Count2, Count3, Count4 };
enum class TextureAddress : uint32_t { Wrap, Clamp };
enum class TextureFilter : uint32_t { None, Point, Linear };

enum class TransformKind : uint32_t {
  World, View, Projection, Texture0, Texture1, Texture2, Texture3, Texture4, Texture5,
  Texture6, Texture7, Count
};
inline TransformKind TextureTransform(int stage) {
  return static_cast<TransformKind>(static_cast<uint32_t>(TransformKind::Texture0) + stage);
}

enum class PrimitiveType : uint32_t { TriangleList, TriangleStrip, LineList };
enum class LockMode : uint32_t { Normal, Discard, NoOverwrite };
enum class IndexFormat : uint32_t { Index16, Index32 };
enum class BufferUsage : uint32_t { Static, Dynamic };

// Storage formats of textures. Source pixels arrive as A8R8G8B8 or R8G8B8.
enum class TextureFormat : uint32_t {
  A8R8G8B8, A4R4G4B4, A8P8, A1R5G5B5, R8G8B8, R5G6B5, P8, Dxt1, Dxt3, Dxt5, X8R8G8B8, Count
};
enum class SourceFormat : uint32_t { A8R8G8B8, R8G8B8 };
enum class DepthFormat : uint32_t { D15S1, D16, D24X8, D32, D24X4S4, D24S8, Count };
enum class CubeFace : uint32_t { PositiveX, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };
enum class LightType : uint32_t { Point = 1, Spot, Directional };
enum class DeviceStatus : uint32_t { Ok, Lost, NotReset };
enum class VertexProcessing : uint32_t { Hardware, Software };

enum class ValidateResult : uint32_t {
  Ok, WrongTextureFormat, UnsupportedColorOperation, UnsupportedColorArg,
  UnsupportedAlphaOperation, UnsupportedAlphaArg, TooManyOperations,
  ConflictingTextureFilter, UnsupportedFactorValue, UnsupportedTextureFilter,
  ConflictingRenderState
};

// Clear flags.
inline constexpr uint32_t kClearTarget = 1;
inline constexpr uint32_t kClearDepth = 2;
inline constexpr uint32_t kClearStencil = 4;

// Vertex layout bits. Parts are stored in this order: position (3 floats, or 4 when
// pre-transformed: x, y in render-target pixels, z 0..1, reciprocal w), normal (3 floats),
// diffuse (uint32 ARGB), specular (uint32 ARGB), then the texture sets (2 floats each).
// Of the texture bits the highest one set gives the number of sets.
inline constexpr uint32_t kVertexPosition = 0x001;
inline constexpr uint32_t kVertexPreTransformed = 0x002;
inline constexpr uint32_t kVertexNormal = 0x004;
inline constexpr uint32_t kVertexDiffuse = 0x008;
inline constexpr uint32_t kVertexSpecular = 0x010;
inline constexpr uint32_t kVertexTex1 = 0x020;
inline constexpr uint32_t kVertexTex2 = 0x040;
inline constexpr uint32_t kVertexTex3 = 0x080;
inline constexpr uint32_t kVertexTex4 = 0x100;
inline constexpr uint32_t kVertexKnownBits = 0x1FF;

struct VertexLayout {
  bool valid = false;  // known bits only, position present
  bool preTransformed = false;
  int texSets = 0;
  int positionOffset = 0, normalOffset = -1, diffuseOffset = -1, specularOffset = -1;
  int texOffset[4] = {-1, -1, -1, -1};
  int size = 0;  // bytes the parts take
};
VertexLayout DescribeVertexFormat(uint32_t format);
// Vertices (or indices) a primitive count needs; 0 for an unknown type.
uint64_t VertexCount(PrimitiveType t, uint32_t primitiveCount);

struct Viewport {
  int x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
  bool operator==(const Viewport&) const = default;
};

struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0.0f;
  bool operator==(const Material&) const = default;
};

struct Light {
  LightType type = LightType::Directional;
  ColorValue diffuse, specular, ambient;
  Vec3 position;
  Vec3 direction{0, 0, 1};
  float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;  // inner and outer cone angles, radians
};

struct DisplayMode {
  int width = 0, height = 0, bitsPerPixel = 32, refresh = 0;
  bool operator==(const DisplayMode&) const = default;
};

struct AdapterInfo {
  std::string driver;
  std::string description;
  uint32_t vendorId = 0;
};

struct Caps {
  int maxTextureWidth = 2048, maxTextureHeight = 2048;
  bool squareTexturesOnly = false;
  bool nonPow2Conditional = true;
  int maxActiveLights = 8;
  bool hardwareTransformAndLight = true;
  bool rangeFog = true, vertexFog = true, tableFog = false, depthFog = false, wFog = false;
  int maxStreams = 1;
  int maxTextureStages = 8;
  int maxUserClipPlanes = 6;
  int maxVertexBlendMatrices = 0, maxVertexBlendMatrixIndex = 0;
  uint32_t maxPrimitiveCount = 0xFFFFF, maxVertexIndex = 0xFFFFFF;
  bool patches = false, pureDevice = false;
  // The adapter can present into a window as well as full screen.
  bool canRenderWindowed = true;
};

struct PresentParams {
  int width = 640, height = 480;
  int bitsPerPixel = 32;  // 16 or 32; 16 renders on a 32-bit surface
  bool fullscreen = false;
  bool vsync = false;
  DepthFormat depthFormat = DepthFormat::D24S8;
  void* window = nullptr;  // back end specific (an SDL_Window* for the GL device); null = own
};

struct SourceImage {
  const void* pixels = nullptr;
  int width = 0, height = 0;
  int pitch = 0;  // bytes per row
  SourceFormat format = SourceFormat::A8R8G8B8;
};

// A picture in 0xAARRGGBB pixels, top row first.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Names for logs and recorded calls; "?" for values outside the enumeration.
const char* RenderStateName(RenderState s);
const char* StageStateName(StageState s);
const char* TransformName(TransformKind t);
const char* TextureFormatName(TextureFormat f);
uint32_t DefaultRenderState(RenderState s);
uint32_t DefaultStageState(int stage, StageState s);

}  // namespace port::gfx
