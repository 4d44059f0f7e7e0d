#pragma once
// GLSL generated from the fixed-function state. Everything that changes the program's shape
// goes into ProgramKey; values (matrices, colours, references) are uniforms.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace port::gfx {

enum class StageTexture : uint8_t { None, Texture2D, Cube };

struct StageKey {
  uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
  uint8_t texIndex, texGen, transformCount;
  StageTexture texture;
};

struct ProgramKey {
  uint32_t vertexFormat;
  uint8_t lighting, specular, localViewer, normalize, colorVertex;
  uint8_t diffuseSource, specularSource, ambientSource, emissiveSource;
  uint8_t fog;  // 0 none, 1 linear from depth, 2 from the vertex specular alpha
  uint8_t rangeFog;
  uint8_t alphaFunc;  // 0 no test, else CompareFunc
  uint8_t lightCount;
  uint8_t lightTypes[8];  // LightType values
  uint8_t stageCount;
  StageKey stages[8];

  ProgramKey() { std::memset(this, 0, sizeof *this); }
  bool operator==(const ProgramKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

struct ProgramKeyHash {
  size_t operator()(const ProgramKey& k) const {
    const auto* p = reinterpret_cast<const unsigned char*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return size_t(h);
  }
};

std::string GenerateVertexShader(const ProgramKey& key);
std::string GenerateFragmentShader(const ProgramKey& key);

}  // namespace port::gfx
