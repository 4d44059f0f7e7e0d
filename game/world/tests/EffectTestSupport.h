#pragma once
// Set-up for the effect tests: an engine whose render facility runs on the recording device, a
// camera whose planes cull only what a test asks for, the texture factory over a scratch data
// folder, and the engine generator seeded.

#include "game/world/BillboardBatch.h"

#include "engine/base/Engine.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/tests/FacilityTestSupport.h"
#include "engine/render/tests/TextureTestSupport.h"

#include "engine/render/MeshData.h"
#include "tools/writers/ZkmWriter.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace zk::effecttest {

// A cube of side size centred on the origin, each face its own subset in the colour (r, g, b)
// shaded by the face's direction. The colour is the material's ambient one (the reader makes a
// third of it emissive), so the global ambient light alone shows it.
inline MeshData ChunkMesh(float size, uint8_t r, uint8_t g, uint8_t b)
{
    MeshData data;
    data.name = "chunk";
    data.frames.resize(1);
    const float shade[6] = {1.0f, 0.45f, 0.8f, 0.6f, 0.7f, 0.5f};
    data.materials.resize(6);
    data.materialTextureRefs.assign(6, {-1, -1, -1, -1, -1, -1});
    data.shaders.resize(1);
    ShaderDesc& desc = data.shaders[0];
    desc.stages[0].colorOp = 1;  // the lit vertex colour alone
    desc.stages[0].colorArg1 = 1;
    desc.stages[0].alphaOp = 1;
    desc.stages[0].alphaArg1 = 1;
    const Vector3 normals[6] = {Vector3(0, 1, 0),  Vector3(0, -1, 0), Vector3(1, 0, 0),
                                Vector3(-1, 0, 0), Vector3(0, 0, 1),  Vector3(0, 0, -1)};
    const float h = size / 2;
    for (int f = 0; f < 6; ++f) {
        MeshMaterial& m = data.materials[size_t(f)];
        m.diffuse.a = 255;
        m.ambient.a = 255;
        m.ambient.r = uint8_t(float(r) * shade[f]);
        m.ambient.g = uint8_t(float(g) * shade[f]);
        m.ambient.b = uint8_t(float(b) * shade[f]);
        const Vector3 n = normals[f];
        // Two axes across the face, ordered so that the face winds the same way seen from outside.
        const Vector3 a = std::abs(n.y) > 0 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        const Vector3 c(n.y * a.z - n.z * a.y, n.z * a.x - n.x * a.z, n.x * a.y - n.y * a.x);
        MeshSubset subset;
        DrawRange range;
        range.startIndex = int32_t(data.indices.size());
        range.firstVertex = int32_t(data.vertices.size());
        const float su[4] = {-1, -1, 1, 1}, sv[4] = {-1, 1, 1, -1};
        for (int k = 0; k < 4; ++k) {
            MeshVertex v;
            v.position = (n + a * su[k] + c * sv[k]) * h;
            v.normal = n;
            data.vertices.push_back(v);
        }
        for (int32_t i : {0, 1, 2, 0, 2, 3})
            data.indices.push_back(range.firstVertex + i);
        for (int32_t i : {0, 2, 1, 0, 3, 2})
            data.indices.push_back(range.firstVertex + i);  // both sides: the chunks tumble
        range.indexCount = 12;
        range.vertexCount = 4;
        subset.ranges.push_back(range);
        data.frames[0].subsets.push_back(std::move(subset));
    }
    for (int f = 0; f < 6; ++f) {
        MeshSubset& s = data.frames[0].subsets[size_t(f)];
        s.material = &data.materials[size_t(f)];
        s.shader = &data.shaders[0];
    }
    return data;
}

// Writes models of one debris kind as "Models/<stem>_mesh<i>.ZKM".
inline void WriteChunks(const char* stem, int count, float size, uint8_t r, uint8_t g, uint8_t b)
{
    std::filesystem::create_directories("Models");
    for (int i = 1; i <= count; ++i) {
        MeshData chunk = ChunkMesh(size * (0.7f + 0.3f * float(i)), r, g, b);
        const std::string path = std::string("Models/") + stem + "_mesh" + std::to_string(i) + ".ZKM";
        WriteZkm(SharedString(path.c_str()), chunk);
    }
}

// Every frustum plane passes everything except the near plane, which keeps z > 1.
inline void OpenPlanes(Camera& camera)
{
    for (Plane& p : camera.frustum) {
        p.normal = Vector3(0, 0, 0);
        p.d = -1.0e9f;
    }
    camera.frustum[Camera::Near].normal = Vector3(0, 0, 1);
    camera.frustum[Camera::Near].d = 1.0f;
}

// The texture factory the effects load through, reading the scratch folder's "Textures".
class ScopedTextures {
public:
    ScopedTextures()
    {
        previous_ = TextureFactory::instance;
        factory.directories.emplace_back("Textures");
        TextureFactory::instance = &factory;
    }
    ~ScopedTextures() { TextureFactory::instance = previous_; }
    ScopedTextures(const ScopedTextures&) = delete;
    ScopedTextures& operator=(const ScopedTextures&) = delete;

    FileTextureFactory factory;

private:
    TextureFactory* previous_ = nullptr;
};

struct RecordingWorld {
    RecordingWorld()
    {
        Random::Seed(7);
        rig.Start(640, 480);
        log = rig.log;
        engine->renderFacility = std::move(rig.facility);
        engine->renderReady = true;
        OpenPlanes(camera);
    }
    ~RecordingWorld()
    {
        BillboardBatch::ReleaseShared();
        engine->DeleteFacilities();
        engine.reset();
    }
    RecordingWorld(const RecordingWorld&) = delete;
    RecordingWorld& operator=(const RecordingWorld&) = delete;

    testing::DataDir data;
    testing::RecordingRig rig;
    std::shared_ptr<port::gfx::CallLog> log;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    Camera camera;
};

} // namespace zk::effecttest
