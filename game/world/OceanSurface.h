#pragma once

#include "engine/core/Range.h"
#include "engine/core/Rect.h"
#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class Camera;
class DynamicVertexBuffer;
class IndexBuffer;
class Material;
class RenderFacility;
class Shader;
class TextureHandle;

// Engine vertex format of OceanBufferVertex: position, normal, diffuse colour, one coordinate set.
constexpr int OceanVertexFormat = 45;

// A simulation vertex of the sea.
struct OceanVertex {
    Vector3 position;               // x and z on the grid, y the current wave height
    Vector3 normal{0.0f, 1.0f, 0.0f};
    uint32_t colour = 0xFFFFFFFFu;  // device ARGB
    float u = 0.0f;
    float v = 0.0f;
    float phase = 0.0f;             // seconds
    float amplitude = 0.0f;
    float frequency = 0.0f;
    OceanVertex* nextInRow = nullptr;  // (row, (column + 1) mod N)
    OceanVertex* nextRow = nullptr;    // ((row + 1) mod N, column)
};

// What the vertex buffer holds per vertex.
struct OceanBufferVertex {
    Vector3 position;
    Vector3 normal;
    uint32_t colour = 0;
    float u = 0.0f;
    float v = 0.0f;
};

static_assert(sizeof(OceanBufferVertex) == 36);

// The sea of the sea zone: a square tile of water repeated as a 5 x 5 grid around the camera.
// The flat surface is one quad per tile 50 units below sea level, more opaque the higher the
// camera; the wave surface a 20 x 20 grid of vertices bobbing in sine waves, with a drifting
// water texture and an added environment map, more opaque the lower the camera. Each frame's
// vertices go into a ring of 65536. Main thread only.
class OceanSurface {
public:
    static constexpr float TileSize = 17500.0f;
    static constexpr int32_t RingSize = 65536;
    static constexpr int32_t GridRadius = 2;
    static constexpr int LockDiscard = 1;
    static constexpr int LockNoOverwrite = 2;
    static constexpr float FlatHeight = -50.0f;
    static constexpr float WaterRepeat = 7.5f;  // the wave surface's water image across a tile

    OceanSurface(const SharedString& texture, const SharedString& environmentTexture, bool flat);
    ~OceanSurface();
    OceanSurface(const OceanSurface&) = delete;
    OceanSurface& operator=(const OceanSurface&) = delete;

    // Opacity from the camera height, the waves advanced by dt, and this frame's vertices written.
    void Update(Camera* camera, float dt);
    // The tile drawn 25 times around the camera's tile.
    void Render(Camera* camera);

    // A band along the bottom of the viewport whose every fragment of this surface, as this
    // frame's vertices and the camera's view place it, spans at most texelsPerPixel[stage]
    // texels of the stage's texture, few enough to stay on the texture's first level; empty
    // when no such band is found.
    Rect FirstLevelBand(const Camera& camera, float texelsPerPixel[2]) const;

    // The nearest multiple of the tile size, halves away from zero.
    static float TileBase(float coordinate);

    int32_t GridSize() const { return gridSize_; }

    DynamicVertexBuffer* vertexBuffer = nullptr;
    int32_t writePosition = 0;
    IndexBuffer* indexBuffer = nullptr;
    Range indexRange{0, 0};
    Shader* shader = nullptr;
    Material* material = nullptr;
    std::vector<OceanVertex> vertices;  // N x N, row by row
    Vector3 extent{TileSize, 0.0f, TileSize};
    float waveHeight = 0.0f;  // the largest amplitude: no vertex leaves this far from 0
    float opacity = 1.0f;
    bool flat = false;
    // This frame's lowest vertex height, the sine of the steepest triangle's tilt from level, and
    // the most the vertex normals change per unit of ground across a triangle.
    float lowest = 0.0f;
    float steepest = 0.0f;
    float normalGradient = 0.0f;

private:
    // The lowest height, the steepest tilt and the normals' gradient of this frame's vertices.
    void MeasureFootprint();

    RenderFacility* facility_ = nullptr;
    int32_t gridSize_ = 2;
    std::unique_ptr<TextureHandle> textures_[2];
};

} // namespace zk
