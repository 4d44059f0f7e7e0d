/*
 * Builds and multiplies matrices, sizes vertices and primitives, names enumeration values for
 * logs, and supplies the default for each render and stage state. The functions keep no mutable
 * state, so they can be called in any order. Matrices use row vectors, which fixes where the axes
 * and the translation sit and the order in which products apply. Enumeration values may arrive as
 * unchecked integers, so a value outside its range gives a harmless result, such as a count of 0
 * or the name "?", and never indexes a table.
 */
#include "port/gfx/Types.h"

#include <cmath>

namespace port::gfx {

Matrix Matrix::Identity() {
  Matrix r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

Matrix Matrix::Translation(float x, float y, float z) {
  Matrix r = Identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

// Starts from all zeros, not from the identity, so m[3][3] has to be set as well; without it every
// transformed point would get w = 0.
Matrix Matrix::Scaling(float x, float y, float z) {
  Matrix r{};
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  r.m[3][3] = 1.0f;
  return r;
}

// fovY is the full vertical angle in radians, and aspect is width over height. w becomes the
// view-space z, so the divide maps zn to 0 and zf to 1. With zn = 1 and zf = 101 the z row holds
// 1.01 and the offset is -1.01: z = 1 gives 0, and z = 101 gives 101 / 101 = 1. zn and zf must
// differ, and aspect and fovY must not be zero.
Matrix Matrix::PerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
  Matrix r{};
  const float ys = 1.0f / std::tan(fovY * 0.5f);
  r.m[0][0] = ys / aspect;
  r.m[1][1] = ys;
  r.m[2][2] = zf / (zf - zn);
  r.m[2][3] = 1.0f;
  r.m[3][2] = -zn * zf / (zf - zn);
  return r;
}

// Builds the view axes from eye e, target a and up u: z points from eye to target, x is up cross
// z, y is z cross x. The axes fill the columns, and the last row holds the negated dot products
// with the eye, which moves the eye to the origin.
Matrix Matrix::LookAtLH(float ex, float ey, float ez, float ax, float ay, float az, float ux,
                        float uy, float uz) {
  // A zero vector is left as it is rather than divided into NaN. That happens when eye and target
  // coincide or up lies along the view direction; the matrix then has zero axes and cannot be
  // inverted.
  auto norm = [](float& x, float& y, float& z) {
    const float l = std::sqrt(x * x + y * y + z * z);
    if (l > 0) {
      x /= l;
      y /= l;
      z /= l;
    }
  };
  float zx = ax - ex, zy = ay - ey, zz = az - ez;
  norm(zx, zy, zz);
  float xx = uy * zz - uz * zy, xy = uz * zx - ux * zz, xz = ux * zy - uy * zx;
  norm(xx, xy, xz);
  // Needs no normalizing, because z and x are already unit length and perpendicular.
  const float yx = zy * xz - zz * xy, yy = zz * xx - zx * xz, yz = zx * xy - zy * xx;
  Matrix r = Identity();
  r.m[0][0] = xx; r.m[1][0] = xy; r.m[2][0] = xz;
  r.m[0][1] = yx; r.m[1][1] = yy; r.m[2][1] = yz;
  r.m[0][2] = zx; r.m[1][2] = zy; r.m[2][2] = zz;
  r.m[3][0] = -(xx * ex + xy * ey + xz * ez);
  r.m[3][1] = -(yx * ex + yy * ey + yz * ez);
  r.m[3][2] = -(zx * ex + zy * ey + zz * ez);
  return r;
}

// With row vectors a * b applies a first and then b, so world * view * projection reads left to
// right. The result is built in a separate matrix, so assigning it back to an operand works.
Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  return r;
}

// The count is widened before multiplying, since 0xFFFFFFFF triangles need 12884901885 vertices,
// more than 32 bits hold.
uint64_t VertexCount(PrimitiveType t, uint32_t primitiveCount) {
  switch (t) {
    case PrimitiveType::TriangleList: return uint64_t(primitiveCount) * 3;
    // The first triangle takes three vertices and each further one adds a single vertex. Zero is
    // handled apart, or an empty strip would ask for 2.
    case PrimitiveType::TriangleStrip: return primitiveCount ? uint64_t(primitiveCount) + 2 : 0;
    case PrimitiveType::LineList: return uint64_t(primitiveCount) * 2;
  }
  return 0;
}

VertexLayout DescribeVertexFormat(uint32_t format) {
  VertexLayout l;
  // Rejected formats return the default layout, with valid false and size 0. The pre-transformed
  // bit does not replace the position bit; both must be set.
  if ((format & ~kVertexKnownBits) != 0 || (format & kVertexPosition) == 0) return l;
  l.preTransformed = (format & kVertexPreTransformed) != 0;
  // Running byte offset of the next part. Absent parts take no room and keep offset -1. Position,
  // diffuse and one texture set (0x029) put diffuse at 12 and the texture set at 16, for a size of
  // 24.
  int off = l.preTransformed ? 16 : 12;
  if (format & kVertexNormal) {
    l.normalOffset = off;
    off += 12;
  }
  if (format & kVertexDiffuse) {
    l.diffuseOffset = off;
    off += 4;
  }
  if (format & kVertexSpecular) {
    l.specularOffset = off;
    off += 4;
  }
  l.texSets = (format & kVertexTex4) ? 4 : (format & kVertexTex3) ? 3 : (format & kVertexTex2) ? 2
            : (format & kVertexTex1) ? 1 : 0;
  for (int i = 0; i < l.texSets; ++i) {
    l.texOffset[i] = off;
    off += 8;
  }
  l.size = off;
  l.valid = true;
  return l;
}

const char* RenderStateName(RenderState s) {
  static const char* const kNames[] = {
      "Lighting", "SpecularEnable", "LocalViewer", "NormalizeNormals", "ColorVertex",
      "DiffuseMaterialSource", "SpecularMaterialSource", "AmbientMaterialSource",
      "EmissiveMaterialSource", "Ambient", "DepthEnable", "DepthWriteEnable", "DepthFunc",
      "StencilEnable", "StencilFunc", "StencilFail", "StencilDepthFail", "StencilPass",
      "StencilRef", "StencilMask", "StencilWriteMask", "AlphaTestEnable", "AlphaFunc", "AlphaRef",
      "BlendEnable", "SrcBlend", "DestBlend", "TextureFactor", "FogEnable", "FogColor",
      "FogVertexMode", "FogStart", "FogEnd", "RangeFogEnable", "FillMode", "CullMode",
      "ClipPlaneEnable", "DitherEnable"};
  // Checks the number of names only; their order must be kept in step with the enumeration by
  // hand.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(RenderState::Count));
  const auto i = static_cast<uint32_t>(s);
  return i < static_cast<uint32_t>(RenderState::Count) ? kNames[i] : "?";
}

const char* StageStateName(StageState s) {
  static const char* const kNames[] = {
      "ColorOp", "ColorArg1", "ColorArg2", "AlphaOp", "AlphaArg1", "AlphaArg2",
      "TexCoordIndex", "TexCoordGen", "TransformFlags", "AddressU", "AddressV", "MinFilter",
      "MagFilter", "MipFilter", "MaxMipLevel", "MipLodBias"};
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(StageState::Count));
  const auto i = static_cast<uint32_t>(s);
  return i < static_cast<uint32_t>(StageState::Count) ? kNames[i] : "?";
}

const char* TransformName(TransformKind t) {
  static const char* const kNames[] = {"World", "View", "Projection", "Texture0", "Texture1",
                                       "Texture2", "Texture3", "Texture4", "Texture5",
                                       "Texture6", "Texture7"};
  const auto i = static_cast<uint32_t>(t);
  return i < static_cast<uint32_t>(TransformKind::Count) ? kNames[i] : "?";
}

const char* TextureFormatName(TextureFormat f) {
  static const char* const kNames[] = {"A8R8G8B8", "A4R4G4B4", "A8P8", "A1R5G5B5",
                                       "R8G8B8",   "R5G6B5",   "P8",   "Dxt1",
                                       "Dxt3",     "Dxt5",     "X8R8G8B8"};
  const auto i = static_cast<uint32_t>(f);
  return i < static_cast<uint32_t>(TextureFormat::Count) ? kNames[i] : "?";
}

uint32_t DefaultRenderState(RenderState s) {
  switch (s) {
    case RenderState::Lighting:
    case RenderState::LocalViewer:
    case RenderState::ColorVertex:
    case RenderState::DepthEnable:
    case RenderState::DepthWriteEnable:
      return 1;
    case RenderState::DiffuseMaterialSource:
      return static_cast<uint32_t>(MaterialSource::Color1);
    case RenderState::SpecularMaterialSource:
      return static_cast<uint32_t>(MaterialSource::Color2);
    // CompareFunc starts at 1, so comparison states need cases of their own; the 0 of the default
    // branch is not a member.
    case RenderState::DepthFunc:
      return static_cast<uint32_t>(CompareFunc::LessEqual);
    case RenderState::StencilFunc:
    case RenderState::AlphaFunc:
      return static_cast<uint32_t>(CompareFunc::Always);
    case RenderState::StencilMask:
    case RenderState::StencilWriteMask:
    case RenderState::TextureFactor:
      return 0xFFFFFFFFu;
    case RenderState::SrcBlend:
      return static_cast<uint32_t>(BlendFactor::One);
    case RenderState::DestBlend:
      return static_cast<uint32_t>(BlendFactor::Zero);
    case RenderState::FogEnd:
      // Float states travel as their bit pattern: 1.0f is stored as 0x3F800000, and an integer 1
      // would read back as a number close to zero.
      return FloatBits(1.0f);
    case RenderState::CullMode:
      return static_cast<uint32_t>(CullMode::CounterClockwise);
    default:
      return 0;  // off, zero, Keep, Material, None, Solid, fog start 0.0
  }
}

uint32_t DefaultStageState(int stage, StageState s) {
  switch (s) {
    // Only stage 0 is active by default.
    case StageState::ColorOp:
      return static_cast<uint32_t>(stage == 0 ? TextureOp::Modulate : TextureOp::Disable);
    case StageState::AlphaOp:
      return static_cast<uint32_t>(stage == 0 ? TextureOp::SelectArg1 : TextureOp::Disable);
    case StageState::ColorArg1:
    case StageState::AlphaArg1:
      return static_cast<uint32_t>(TextureArg::Texture);
    case StageState::ColorArg2:
    case StageState::AlphaArg2:
      return static_cast<uint32_t>(TextureArg::Current);
    case StageState::TexCoordIndex:
      return static_cast<uint32_t>(stage);
    case StageState::MinFilter:
    case StageState::MagFilter:
      return static_cast<uint32_t>(TextureFilter::Point);
    default:
      return 0;  // None, Disable, Wrap, level 0, bias 0.0
  }
}

}  // namespace port::gfx
