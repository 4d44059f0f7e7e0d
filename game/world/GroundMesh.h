#pragma once

#include "engine/core/Rect.h"
#include "engine/core/Vector3.h"
#include "engine/render/Plane.h"
#include "engine/render/DrawRange.h"
#include "engine/render/MeshMaterial.h"
#include "engine/render/ShaderDesc.h"
#include "engine/render/ShaderVars.h"
#include "game/world/GroundCover.h"
#include "game/world/GroundPatch.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class Camera;
class DynamicIndexBuffer;
class DynamicVertexBuffer;
class Material;
class RenderFacility;
class Shader;
class TextureHandle;

// Engine vertex format of GroundVertex: position, normal, two texture-coordinate sets.
constexpr int GroundVertexFormat = 0x45;

struct GroundVertex {
    Vector3 position;
    Vector3 normal;
    float u0 = 0.0f;  // texture set 0, from the map file
    float v0 = 0.0f;
    float u1 = 0.0f;  // texture set 1: place in the terrain's XZ extent, 0 to 1
    float v1 = 0.0f;
};

static_assert(sizeof(GroundVertex) == 40);

// The land zone's terrain: one indexed triangle list cut into patches. Each frame the visible
// patches' camera-facing triangles are streamed, nearest first per material, into two dynamic
// buffers used as rings, and each material draws once. Main thread only.
class GroundMesh {
public:
    static constexpr int32_t VertexRingSize = 65536;
    static constexpr int32_t IndexRingSize = 131072;
    // A frame writes at most this many indices (16-bit slots) and so at most this many vertices.
    static constexpr int32_t FrameLimit = 65536;

    explicit GroundMesh(RenderFacility* facility);
    ~GroundMesh();
    GroundMesh(const GroundMesh&) = delete;
    GroundMesh& operator=(const GroundMesh&) = delete;

    // After the indices are in: face normals, the XZ extent, texture set 1, vertex stamps.
    void PrepareTriangles();
    // After the materials are in: the clouds texture on every material's free second stage,
    // modulate-twice on stage 1 where the material brings no texture of its own, then the
    // facility's material and shader for each.
    void CreateRenderObjects();
    // After a device change: the render objects made again.
    void RebuildRenderObjects();
    // The group drawing with ground material m, made on first use (the map loader files each
    // patch into one).
    PatchGroup* GroupFor(int32_t material);

    // Empties every group's visible list.
    void BeginFrame(Camera* camera);
    // Copies the visible patches' camera-facing triangles into the rings.
    void FillBuffers(Camera* camera);
    // One indexed draw per group that has triangles this frame. Given the camera it draws with,
    // and with hidden work left out, each group's triangles are drawn in runs instead (in the
    // same order), those whose every pixel stays on a stage's first texture level with that
    // stage's level choice left out, those wholly short of the fog's start without the fog (see
    // FirstLevelRuns).
    void Render(const Camera* camera = nullptr);
    // Splits this frame's triangles, in their drawing order, into runs of one group, of the same
    // stages on which no pixel of them, seen from the camera, spans enough texels to leave the
    // first level, and either all short of where the camera's fog begins or not; each run knows
    // the most texels per pixel of each such stage, and how far its farthest vertex lies when
    // short of the fog. Empty when the camera gives no certainty.
    struct Run {
        size_t group = 0;
        int32_t startIndex = 0;
        int32_t indexCount = 0;
        float texels[2] = {0.0f, 0.0f};  // per stage; 0: the stage keeps its level choice
        float reach = 0.0f;              // 0: the run reaches into the fog (or the camera has none)
    };
    const std::vector<Run>& FirstLevelRuns(const Camera& camera);
    // Fewer triangles than this in a row are not worth a draw of their own.
    static constexpr int32_t ShortestRun = 32;
    // The widest band along one side of the camera's viewport that the next Render is sure to
    // cover with opaque ground (see GroundCover); empty when unsure. The cover is worked out from
    // the ground as loaded at the first call after the triangles or render objects were made.
    Rect CoveredBand(const Camera& camera);

    std::vector<GroundVertex> vertices;
    std::vector<int32_t> indices;
    std::vector<Vector3> faceNormals;
    // Per triangle: the most texture set 0 changes along a unit of length across it (infinite
    // when it has no area).
    std::vector<float> uvStretch;
    // The first index of each triangle the last FillBuffers wrote, in the order written.
    std::vector<int32_t> filledTriangles;
    std::vector<Run> runs;
    struct Stamp {
        uint32_t frame = 0xFFFFFFFFu;
        uint32_t slot = 0;
    };
    std::vector<Stamp> vertexStamps;
    std::vector<ShaderDesc> shaderDescs;
    std::vector<MeshMaterial> meshMaterials;
    std::vector<Shader*> shaders;
    std::vector<Material*> materials;
    std::vector<std::unique_ptr<PatchGroup>> groups;
    std::vector<DrawRange> drawRanges;  // one per group
    ShaderVars shaderVars;
    TextureHandle* cloudTexture = nullptr;  // owned; set by the map loader
    DynamicVertexBuffer* vertexRing = nullptr;
    int32_t nextVertex = 0;
    DynamicIndexBuffer* indexRing = nullptr;
    int32_t nextIndex = 0;
    uint32_t frameStamp = 0;
    int32_t verticesWritten = 0;
    int32_t indicesWritten = 0;
    // What the last FillBuffers drew for: the eye and the frustum the visible lists were filed
    // by, and whether every camera-facing triangle of them went in.
    Vector3 filledEye;
    Plane filledFrustum[6];
    float filledFar = 0.0f;
    bool filledWhole = false;
    // The triangles of the visible patches left out as facing away from that eye with their
    // planes less than EdgeOnReach from it: an eye moved less than that sees no other of the
    // left-out triangles from the front. Overflowing the list ends the promise.
    static constexpr float EdgeOnReach = 256.0f;
    static constexpr size_t EdgeOnLimit = 16384;
    std::vector<int32_t> edgeOnTriangles;  // first index of each
    bool edgeOnComplete = false;
    Vector3 boundsMax;
    Vector3 boundsMin;
    std::vector<GroundPatch> patches;  // in map-file order; sized once, groups point into it

private:
    void AddPatch(const GroundPatch& patch, const Vector3& eye);
    void ReleaseRenderObjects();

    RenderFacility* facility_;
    GroundCover cover_;
    bool coverBuilt_ = false;
    int32_t indexLimit_ = 0;  // indices (and so vertices) locked this frame
};

} // namespace zk
