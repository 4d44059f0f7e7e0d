/*
 * Builds a WorldMapFile in memory, which a test can alter and then encode to bytes. Small helpers
 * fill one record each, and ValidMap joins them into lists that refer to each other by index:
 * patches and parts to index runs and materials, placed objects to models and patches, models to
 * boxes. Those indices must stay within their lists for the map to load, so a change to one list
 * has to be followed through the others. The numbers are chosen so that each loaded value can be
 * told from its neighbours.
 */
#pragma once
// A small, complete world map: a 3 x 3 terrain grid of two patches (the second a ruin), two
// ground sounds, the collision mesh of the grid, and placed objects of five models over eight
// object vertices.

#include "tools/writers/WorldMapWriter.h"

#include <cmath>

namespace zk::worldmaptest {

// A texture argument is an index into map.textures, with -1 for none. The colour bytes all differ,
// so a swapped channel or a mixed-up colour shows in a comparison.
inline MapMaterialRecord Material(int32_t first, int32_t second, int32_t flags)
{
    MapMaterialRecord m;
    m.ambient = {10, 20, 30, 40};
    m.specularPower = 8.0f;
    m.emissive = {1, 2, 3, 4};
    m.diffuse = {50, 60, 70, 80};
    m.specular = {90, 100, 110, 120};
    m.firstTexture = first;
    m.secondTexture = second;
    m.flags = flags;
    return m;
}

// The box argument is an index into map.boxes and is stored for every model, so a model that takes
// no hits still names box 0 and that index must exist.
inline MapModelRecord Model(std::vector<MapModelPart> parts, int32_t flags, int32_t box = 0, float boxValue = 0.0f)
{
    MapModelRecord m;
    m.centre = Vector3(0.0f, 4.0f, 0.0f);
    m.radius = 6.0f;
    m.value = 11;
    m.parts = std::move(parts);
    m.flags = flags;
    m.box = box;
    m.boxValue = boxValue;
    m.unusedByte = -1;
    return m;
}

// Yaw becomes a quaternion about y: element 1 takes the sine and element 3 the cosine of half the
// angle. For 1.5707964 both are about 0.7071.
inline MapPlacedObject Object(int32_t model, const Vector3& at, float yaw, std::vector<int32_t> patches, const char* name)
{
    MapPlacedObject o;
    o.model = model;
    o.position = at;
    o.orientation[1] = std::sin(yaw / 2.0f);
    o.orientation[3] = std::cos(yaw / 2.0f);
    o.patches = std::move(patches);
    o.value = 7;
    o.name = name;
    return o;
}

// Parts: the first quad of the object vertices (indices 0..5 over vertices 0..3) and the second
// (indices 6..11 over vertices 4..7).
constexpr MapModelPart FirstQuad(int32_t material) { return MapModelPart{0, 6, 0, 4, material}; }
constexpr MapModelPart SecondQuad(int32_t material) { return MapModelPart{6, 6, 4, 4, material}; }

inline WorldMapFile ValidMap()
{
    // Tests change their own copy, so one damaged map does not leak into the next.
    WorldMapFile map;
    map.textures = {"Grass.zkt", "Rock.zkt", "Ruin.zkt"};
    map.groundMaterials = {Material(0, -1, 0x04), Material(-1, 1, 0x0C)};
    for (int z = 0; z < 3; ++z) {
        for (int x = 0; x < 3; ++x) {
            MapGroundVertex v;
            v.position = Vector3(100.0f * float(x), 10.0f * float(x + z), 100.0f * float(z));
            v.normal = Vector3(0.0f, 1.0f, 0.0f);
            v.u = float(x);
            v.v = float(z);
            map.groundVertices.push_back(v);
            map.collisionVertices.push_back(v.position);
        }
    }
    // Each cell gives two triangles sharing the edge from a + 1 to a + 3. Cell (1, 1) has a = 4
    // and gives 4, 7, 5 and 5, 7, 8, the last six of the 24 indices.
    for (int z = 0; z < 2; ++z) {
        for (int x = 0; x < 2; ++x) {
            const int32_t a = 3 * z + x;
            for (int32_t i : {a, a + 3, a + 1, a + 1, a + 3, a + 4})
                map.groundIndices.push_back(i);
        }
    }
    // Collision triangles repeat the ground triangles in order, and the values 100 to 107 tell
    // which triangle each belongs to.
    for (size_t t = 0; t < map.groundIndices.size() / 3; ++t) {
        MapCollisionTriangle tri;
        tri.a = map.groundIndices[3 * t];
        tri.b = map.groundIndices[3 * t + 1];
        tri.c = map.groundIndices[3 * t + 2];
        tri.unusedBytes = {1, 2, 3};
        tri.unusedValue = -5;
        map.collisionTriangles.push_back(tri);
        map.triangleValues.push_back(int32_t(100 + t));
    }
    // The two runs split the 24 indices without a gap: 0 to 17 for the first patch, 18 to 23 for
    // the second.
    map.patches = {MapPatchRecord{Vector3(100, 10, 100), 150.0f, 0, 18, 0, 21, "LAND"},
                   MapPatchRecord{Vector3(150, 20, 150), 80.0f, 18, 6, 1, 22, "RUIN"}};
    map.sounds = {MapSoundRecord{"Wind", 5}, MapSoundRecord{"", -3}};

    map.objectMaterials = {Material(0, -1, 0), Material(-1, -1, 0x01), Material(1, -1, 0x10)};
    for (int k = 0; k < 8; ++k) {
        MapObjectVertex v;
        v.position = Vector3(float(k), float(k % 4), float(k / 4));
        v.normal = Vector3(0.0f, 0.0f, -1.0f);
        v.u = 0.125f * float(k);
        v.v = 1.0f;
        map.objectVertices.push_back(v);
    }
    map.objectIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    map.boxes = {MapBoxRecord{Vector3(0, 5, 2), Vector3(0.2f, 10, 100)}, MapBoxRecord{Vector3(1, 2, 3), Vector3(4, 5, 6)}};
    map.models = {
        Model({FirstQuad(0)}, 0x04, 0, 30.0f),                // hittable house, key 0
        Model({SecondQuad(0)}, 0x00),                         // same pair as the house: key 0
        Model({FirstQuad(0), SecondQuad(2)}, 0x05, 1, 5.0f),  // a box but no hits, two parts: -1
        Model({SecondQuad(1)}, 0x00),                         // transparent: -1
        Model({FirstQuad(2)}, 0x00),                          // a second pair: key 1
    };
    map.objects = {
        Object(0, Vector3(150, 20, 150), 1.5707964f, {1}, "HOUSE_A"),
        Object(1, Vector3(50, 5, 50), 0.0f, {}, "TREE_1"),
        Object(2, Vector3(20, 2, 180), 0.0f, {}, "WALL"),
        Object(3, Vector3(180, 20, 20), 0.0f, {}, "POND"),
        Object(0, Vector3(120, 15, 60), 0.0f, {}, "HOUSE_B"),
    };
    return map;
}

} // namespace zk::worldmaptest
