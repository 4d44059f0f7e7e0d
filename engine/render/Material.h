#pragma once

#include "port/gfx/Types.h"

#include <cstdint>

namespace zk {

class TextureHandle;
struct MeshMaterial;

// Lighting colours as the device takes them, shared by every material with the same values.
// Entries are never freed before the facility goes.
struct MaterialColours {
    port::gfx::Material colours;
    int32_t useCount = 0;

    // The device colours of a mesh material: every byte divided by 255; diffuse is white with
    // the material's diffuse alpha.
    static port::gfx::Material FromMeshMaterial(const MeshMaterial& m);
    // Bit for bit, so that an entry is found again for the same bytes.
    static bool SameColours(const port::gfx::Material& a, const port::gfx::Material& b);
};

// Lighting colours and up to eight textures, shared by equality like shaders.
class Material {
public:
    int32_t referenceCount = 0;
    MaterialColours* colours = nullptr;
    TextureHandle* textures[8] = {};
};

}  // namespace zk
