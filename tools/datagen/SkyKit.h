#pragma once

#include "tools/datagen/Canvas.h"
#include "engine/core/Vector3.h"
#include "engine/render/MeshData.h"

#include <cstdint>
#include <string>

namespace zk::datagen {

// What the sky and effects art share: noise that tiles, colours that keep their hue where they
// turn transparent, and meshes of one texture.

// Value noise in [-1, 1] that repeats every `period` lattice cells in x and in y.
float TiledNoise(uint32_t seed, float x, float y, int period);
// Octaves of TiledNoise, each at twice the frequency (and period) and `gain` times the amplitude
// of the one before, normalised to about [-1, 1]. Repeats every `period` cells of the first.
float TiledFractal(uint32_t seed, float x, float y, int period, int octaves, float gain = 0.5f);

// The colour with the given alpha, never quite 0: the canvas stores premultiplied colour, so a
// pixel of alpha 0 would lose its colour and the mip levels would fade every edge toward black.
Rgba Keep(const Rgba& colour, float alpha);

// Render states of the generated meshes.
// Unlit, stage 0 showing the texture; blended with source alpha over the frame when `blend`.
ShaderDesc UnlitShader(bool depthWrite, bool blend);
// Lit, the texture modulated by the lighting.
ShaderDesc LitShader();
// Ambient and emissive grey levels (0..255), diffuse and specular white.
MeshMaterial GreyMaterial(uint8_t ambient, uint8_t emissive);

// A mesh of one frame, one material, one shader and one texture, built by appending vertices
// and triangles; Finish gives the record with one subset drawing all of it.
class MeshMaker {
public:
    MeshMaker(const std::string& texture, const ShaderDesc& shader, const MeshMaterial& material);

    int32_t Vertex(const Vector3& position, const Vector3& normal, float u, float v);
    // Seen from the side (p1 - p0) x (p2 - p0) points to.
    void Triangle(int32_t a, int32_t b, int32_t c);
    // A four-cornered face in order around its edge, seen from the side of (b - a) x (c - a).
    void Quad(int32_t a, int32_t b, int32_t c, int32_t d);

    MeshData Finish();

private:
    MeshData data_;
};

}  // namespace zk::datagen
