// A frame of the demo world's land map on the OpenGL device at 800 x 600 (the world's update and
// render, as the game runs them) beside the same camera drawing the whole ground and every placed
// object straight from static buffers, with no culling and no visibility pass. Both are timed in
// one run, each ended by reading the frame back so the device has finished it; `ratio` is the
// world frame's time over the plain draw's, `ratio_net` the same without an empty frame's cost.
// The data tree is the build's generated one ($ZK_DATA_TREE, else <benchmarks>/../data).
#include "game/world/GroundMesh.h"
#include "game/world/GroundPatch.h"
#include "game/world/MeshBatch.h"
#include "game/world/ObjectModel.h"
#include "game/world/tests/WorldDemoSupport.h"

#include "engine/render/IndexBuffer.h"
#include "engine/render/VertexBuffer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using zk::worlddemo::DemoRig;

std::filesystem::path DataTree()
{
    if (const char* given = std::getenv("ZK_DATA_TREE"))
        return given;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("data") : exe.parent_path().parent_path() / "data";
}

// The whole ground in one static vertex and index buffer, and the placed objects' own static
// buffers; drawn patch by patch and object by object, every one of them, each time.
class EverythingStatic {
public:
    explicit EverythingStatic(DemoRig& rig) : rig_(rig)
    {
        zk::GroundMesh& ground = rig.world->ground;
        const auto n = int32_t(ground.vertices.size());
        const auto ni = int32_t(ground.indices.size());
        vertices_ = rig.facility->CreateVertexBuffer(zk::GroundVertexFormat, int(sizeof(zk::GroundVertex)), n);
        indices_ = rig.facility->CreateIndexBuffer(ni, n);
        std::memcpy(vertices_->vertices.data(), ground.vertices.data(), ground.vertices.size() * sizeof(zk::GroundVertex));
        indices_->indices = ground.indices;
        const zk::Range all{0, n}, allIndices{0, ni};
        vertices_->Upload(&all);
        indices_->Upload(&allIndices);
    }
    ~EverythingStatic()
    {
        rig_.facility->ReleaseVertexBuffer(vertices_);
        rig_.facility->ReleaseIndexBuffer(indices_);
    }
    EverythingStatic(const EverythingStatic&) = delete;
    EverythingStatic& operator=(const EverythingStatic&) = delete;

    // Returns the triangles drawn.
    int64_t Draw()
    {
        zk::D3D8RenderFacility* f = rig_.facility;
        zk::GroundMesh& ground = rig_.world->ground;
        int64_t triangles = 0;
        f->BeginScene();
        f->PushCamera(&rig_.camera);
        f->Clear(zk::ClearColor | zk::ClearDepth);
        f->transformStack->LoadIdentity();
        int32_t material = -1;
        for (const zk::GroundPatch& patch : ground.patches) {
            if (!patch.shown || !patch.group)
                continue;
            if (patch.group->material != material) {
                material = patch.group->material;
                f->SetMaterial(ground.materials[size_t(material)]);
                f->SetShader(ground.shaders[size_t(material)]);
                f->SetShaderVars(&ground.shaderVars);
            }
            const zk::DrawRange range{patch.firstIndex, patch.indexCount, 0, int32_t(ground.vertices.size())};
            f->geomRenderer->DrawIndexedRange(vertices_, indices_, &range);
            triangles += patch.indexCount / 3;
        }
        zk::MeshBatch& batch = rig_.world->meshBatch;
        zk::TransformStack* stack = f->transformStack;
        stack->Push();
        for (const auto& object : batch.objects) {
            if (!object->alive || !object->model)
                continue;
            zk::Matrix m;
            object->orientation.ToMatrix(m);
            m.SetTranslation(object->position.x, object->position.y, object->position.z);
            stack->Load(m);
            for (const zk::ObjectModelPart& part : object->model->parts) {
                f->SetMaterial(part.material);
                f->SetShader(part.shader);
                f->SetShaderVars(part.shaderVars ? part.shaderVars : &zk::MeshBatch::MapShaderVars());
                f->geomRenderer->DrawIndexedRange(batch.vertices->GetResource(), batch.indices->GetResource(), &part.range);
                triangles += part.range.indexCount / 3;
            }
        }
        stack->Pop();
        f->PopCamera();
        f->EndScene();
        return triangles;
    }

private:
    DemoRig& rig_;
    zk::VertexBuffer* vertices_ = nullptr;
    zk::IndexBuffer* indices_ = nullptr;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The rig is made and the map loaded once for the process: the benchmark function runs several
// times, and the world's parts keep class-wide state for the facility they were made with.
struct LandScene {
    DemoRig rig;
    std::unique_ptr<EverythingStatic> plain;
    std::string failure;

    LandScene()
    {
        failure = rig.Start(DataTree(), 800, 600, false);  // kept to process exit: no sound device
        if (!failure.empty())
            return;
        if (!rig.LoadAll()) {
            failure = "the world map did not load";
            return;
        }
        rig.StartOn(zk::MapLand, 0);
        // 300 units over the sea off the village, looking along the coast at it and the hills.
        const zk::Vector3 village = rig.VillageCentre();
        const zk::Vector3 eye(village.x - 700.0f, village.y + 300.0f, village.z - 1000.0f);
        rig.Look(eye, std::atan2(village.x - eye.x, -(village.z - eye.z)) - 0.35f, 0.14f);
        rig.fighter->Place(eye + zk::Vector3(20.0f, -15.0f, 80.0f), zk::Quaternion(zk::Vector3(0, 1, 0), 2.0f));
        plain = std::make_unique<EverythingStatic>(rig);
    }
};

void BM_WorldLandFrameVersusEverythingStatic(benchmark::State& state)
{
    static LandScene* scene = new LandScene;  // kept until process exit
    if (!scene->failure.empty()) {
        state.SkipWithError(scene->failure.c_str());
        return;
    }
    DemoRig& rig = scene->rig;
    EverythingStatic& plain = *scene->plain;
    zk::RenderFacility::PixelArray pixels;
    auto finish = [&] { rig.facility->CaptureFrontBuffer(&pixels); };
    // Warm up: textures resident, rings and lists grown.
    for (int i = 0; i < 5; ++i) {
        rig.Frame(0.02f);
        plain.Draw();
    }
    finish();

    double world = 0.0, flat = 0.0, empty = 0.0;
    int64_t triangles = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        rig.Frame(0.02f);
        finish();
        const Clock::time_point t1 = Clock::now();
        triangles = plain.Draw();
        finish();
        const Clock::time_point t2 = Clock::now();
        rig.facility->BeginScene();
        rig.facility->PushCamera(&rig.camera);
        rig.facility->Clear(zk::ClearColor | zk::ClearDepth);
        rig.facility->PopCamera();
        rig.facility->EndScene();
        finish();
        const Clock::time_point t3 = Clock::now();
        world += Seconds(t1 - t0);
        flat += Seconds(t2 - t1);
        empty += Seconds(t3 - t2);
    }
    const double n = double(state.iterations());
    state.counters["world_ms"] = 1000.0 * world / n;
    state.counters["static_ms"] = 1000.0 * flat / n;
    state.counters["empty_ms"] = 1000.0 * empty / n;
    state.counters["ratio"] = flat > 0.0 ? world / flat : 0.0;
    const double netFlat = flat - empty, netWorld = world - empty;
    state.counters["ratio_net"] = netFlat > 0.0 ? netWorld / netFlat : 0.0;
    state.counters["static_triangles"] = double(triangles);
    state.counters["placed_objects"] = double(rig.world->meshBatch.objects.size());
}
BENCHMARK(BM_WorldLandFrameVersusEverythingStatic)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
