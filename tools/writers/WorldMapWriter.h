#pragma once

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zk {

// The records of "Maps\World.NQW" as the file holds them. Colours are red, green, blue, alpha.
struct MapMaterialRecord {
    std::array<uint8_t, 4> ambient{255, 255, 255, 255};
    float specularPower = 0.0f;
    std::array<uint8_t, 4> emissive{0, 0, 0, 255};
    std::array<uint8_t, 4> diffuse{255, 255, 255, 255};
    std::array<uint8_t, 4> specular{0, 0, 0, 255};
    int32_t firstTexture = -1;   // index into the texture table, -1 for none
    int32_t secondTexture = -1;
    int32_t flags = 0;           // an int32 for ground materials, one signed byte for objects
};

struct MapGroundVertex {
    Vector3 position;
    Vector3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

struct MapPatchRecord {
    Vector3 centre;
    float radius = 0.0f;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    int32_t material = 0;
    int32_t value = 0;
    SharedString name;  // written bit-inverted
};

struct MapSoundRecord {
    SharedString name;  // may be empty
    int8_t value = 0;
};

struct MapCollisionTriangle {
    int32_t a = 0, b = 0, c = 0;
    std::array<uint8_t, 3> unusedBytes{0, 0, 0};
    int32_t unusedValue = 0;
};

// 32 bytes in the static mesh batch's vertex format: position, normal, one texture set.
struct MapObjectVertex {
    Vector3 position;
    Vector3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

struct MapBoxRecord {
    Vector3 centre;
    Vector3 halfExtents;
};

struct MapModelPart {
    int32_t startIndex = 0;
    int32_t indexCount = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t material = 0;
};

struct MapModelRecord {
    Vector3 centre;  // bounding sphere, in the model's own axes
    float radius = 0.0f;
    int32_t value = 0;
    std::vector<MapModelPart> parts;
    int32_t flags = 0;        // bit 2: a collision box follows; bit 0: takes no hits
    int32_t box = 0;          // with bit 2 only
    float boxValue = 0.0f;    // with bit 2 only; stored as it is here (the reader multiplies by 0.1)
    int8_t unusedByte = 0;    // with bit 2 only
};

struct MapPlacedObject {
    int32_t model = 0;
    Vector3 position;
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    std::vector<int32_t> patches;
    int32_t value = 0;
    SharedString name;  // written bit-inverted; "TREE..." for trees
};

struct WorldMapFile {
    int32_t version = 1;
    std::vector<SharedString> textures;
    std::vector<MapMaterialRecord> groundMaterials;
    std::vector<MapGroundVertex> groundVertices;
    std::vector<int32_t> groundIndices;
    std::vector<MapPatchRecord> patches;
    std::vector<MapSoundRecord> sounds;
    std::vector<Vector3> collisionVertices;
    std::vector<MapCollisionTriangle> collisionTriangles;
    std::vector<int32_t> triangleValues;  // one per collision triangle
    std::vector<MapMaterialRecord> objectMaterials;
    std::vector<MapObjectVertex> objectVertices;
    std::vector<int32_t> objectIndices;
    std::vector<MapBoxRecord> boxes;
    std::vector<MapModelRecord> models;
    std::vector<MapPlacedObject> objects;
};

// The file's bytes, every count taken from the vectors (triangleValues written as given, so a
// fixture can make it disagree with the triangle count).
std::vector<uint8_t> EncodeWorldMap(const WorldMapFile& map);

// Writes the bytes of EncodeWorldMap. False when the file could not be written.
bool WriteWorldMap(const SharedString& path, const WorldMapFile& map);

}  // namespace zk
