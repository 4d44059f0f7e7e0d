#pragma once

#include "engine/core/Color.h"

namespace zk {

class TextureHandle;

// The lighting colours and textures of a mesh material, as the facility's AddMaterial takes them.
struct MeshMaterial {
    Color ambient;
    Color emissive;
    float power = 0.0f;
    TextureHandle* textures[8] = {};  // null = no texture on that stage
    Color diffuse;                    // only the alpha is used
    Color specular;
};

}  // namespace zk
