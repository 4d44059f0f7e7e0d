#pragma once

#include "engine/core/Quaternion.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"
#include "engine/physics/BoundingBox.h"
#include "engine/render/DrawRange.h"
#include "engine/render/MeshMaterial.h"
#include "engine/render/ShaderDesc.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zk {

class TextureHandle;

// A material record of the map file. Colours are red, green, blue, alpha as the file gives them.
struct MapMaterial {
    std::array<uint8_t, 4> ambient{};
    float specularPower = 0.0f;
    std::array<uint8_t, 4> emissive{};
    std::array<uint8_t, 4> diffuse{};
    std::array<uint8_t, 4> specular{};
    int32_t firstTexture = -1;  // index into the texture table, -1 for none
    int32_t secondTexture = -1;
    int32_t flags = 0;          // object materials store a signed byte; it is widened here
};

enum class MapMaterialKind { Ground, Object };

// The render-state block the material's flags ask for.
ShaderDesc MapShaderDesc(const MapMaterial& material, MapMaterialKind kind);
// The colours (alpha first) and the stage textures from the table. A material without a first
// texture gets none on stage 0, ground or object alike; an index the table does not hold gives none.
MeshMaterial MapMeshMaterial(const MapMaterial& material, const std::vector<std::unique_ptr<TextureHandle>>& textures);
// An object material is drawn blended when flag bit 0 or bit 1 is set.
bool MapMaterialTransparent(const MapMaterial& material);
// A collision box of the file as the placed objects use it: each half extent x 1.01, at least 0.5.
BoundingBox InflateMapBox(const BoundingBox& box);

// The world map file after its whole check: what the texture, ground and objects tasks hand on.
// Every count matched the bytes that hold it and every index lies inside its list, so the tasks
// use them without checking again.
struct WorldMapContents {
    struct GroundVertex {
        Vector3 position;
        Vector3 normal;
        float u = 0.0f;
        float v = 0.0f;
    };

    struct Patch {
        Vector3 centre;
        float radius = 0.0f;
        int32_t firstIndex = 0;
        int32_t indexCount = 0;
        int32_t material = 0;
        int32_t value = 0;
        SharedString name;
    };

    struct Sound {
        SharedString name;  // may be empty
        int8_t value = 0;
    };

    struct ModelPart {
        DrawRange range;
        int32_t material = 0;
    };

    struct Model {
        enum : int32_t {
            NoHits = 0x01,
            HasBox = 0x04,
        };

        Vector3 centre;
        float radius = 0.0f;
        int32_t value = 0;
        std::vector<ModelPart> parts;
        int32_t flags = 0;
        int32_t box = -1;         // with HasBox only
        float boxValue = 0.0f;    // as stored (the model keeps a tenth of it)
    };

    struct PlacedObject {
        int32_t model = 0;
        Vector3 position;
        Quaternion orientation;
        std::vector<int32_t> patches;  // ground patches showing its ruins
        int32_t value = 0;
        SharedString name;
    };

    // The header: magic "QM " and the version.
    static constexpr int32_t HeaderSize = 7;
    // The batch draws with 16-bit indices.
    static constexpr int32_t MaxObjectVertices = 65536;
    static constexpr int32_t ObjectVertexSize = 32;

    // The sections that follow the header. Null when the bytes are not exactly one consistent
    // map: a section cut short, a negative count, a count or string longer than what is left, an
    // index outside its list, a range outside its list or not in whole triangles, more object
    // vertices than the batch can address, or bytes after the objects section.
    static std::unique_ptr<WorldMapContents> Read(std::span<const uint8_t> body);

    std::vector<SharedString> textures;
    std::vector<MapMaterial> groundMaterials;
    std::vector<GroundVertex> groundVertices;
    std::vector<int32_t> groundIndices;
    std::vector<Patch> patches;
    std::vector<Sound> sounds;
    std::vector<Vector3> collisionVertices;
    std::vector<int32_t> collisionIndices;  // three per triangle
    std::vector<int32_t> triangleValues;    // one per collision triangle
    std::vector<MapMaterial> objectMaterials;
    int32_t objectVertexCount = 0;
    std::vector<uint8_t> objectVertices;    // ObjectVertexSize bytes each, as stored
    std::vector<int32_t> objectIndices;
    std::vector<BoundingBox> boxes;         // centre and half extents as stored
    std::vector<Model> models;
    std::vector<PlacedObject> objects;
};

} // namespace zk
