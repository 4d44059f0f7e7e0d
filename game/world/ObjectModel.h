#pragma once

#include "engine/core/Vector3.h"
#include "engine/physics/BoundingBox.h"
#include "engine/render/DrawRange.h"

#include <cstdint>
#include <vector>

namespace zk {

class Material;
class Shader;
struct ShaderVars;

// One drawable piece of a placed-object model: its states and its slice of the batch's buffers.
struct ObjectModelPart {
    Material* material = nullptr;
    Shader* shader = nullptr;
    ShaderVars* shaderVars = nullptr;
    DrawRange range;
};

// A model shared by the placed objects that show it.
struct ObjectModel {
    enum : uint8_t {
        Hittable = 0x01,    // its placed objects get a collision box
        Transparent = 0x04, // a part uses a transparent material
    };

    std::vector<ObjectModelPart> parts;
    Vector3 sphereCentre;
    float sphereRadius = 0.0f;
    float modelValue = 0.0f;
    BoundingBox box;
    int32_t fileValue = 0;
    int32_t batchKey = -1; // index of its {material, shader} pair among single-part opaque models
    uint8_t modelFlags = 0;
};

} // namespace zk
