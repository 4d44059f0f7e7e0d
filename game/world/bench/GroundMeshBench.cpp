// The terrain's per-frame fill and draw on the recording device, beside a plain loop that copies
// the same visible patches' triangles into the same rings with no back-face test and no vertex
// stamps (every index brings its own vertex). Both are timed in one run; `ratio` is the ground
// mesh's time over the plain loop's.
#include "game/world/GroundMesh.h"
#include "game/world/tests/GroundTestSupport.h"

#include "engine/base/Engine.h"
#include "engine/core/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/FacilityTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

void BM_GroundMeshFillAndRenderVersusPlainCopy(benchmark::State& state)
{
    auto engine = std::make_unique<zk::Engine>();
    zk::testing::RecordingRig rig;
    rig.Start();

    // 257 x 257 vertices, 8 x 8-cell patches, two materials in a checkerboard of patches.
    zk::GroundMesh mesh(rig.facility.get());
    zk::groundtest::Grid g;
    g.cells = 256;
    g.cellSize = 20.0f;
    g.patchCells = 8;
    g.origin = zk::Vector3(-2560, 0, -2560);
    const auto hills = zk::groundtest::Hills(120.0f, 1200.0f);
    zk::groundtest::BuildGrid(mesh, g, hills, [](int px, int pz) { return (px + pz) % 2; });
    mesh.meshMaterials.resize(2);
    mesh.shaderDescs.resize(2);
    for (auto& m : mesh.meshMaterials) m.diffuse.a = 255;
    mesh.CreateRenderObjects();

    // From 300 units over the ground, looking across it and a little down.
    zk::Camera camera;
    camera.SetViewport(zk::Rect{0, 0, 800, 600});
    camera.SetFarDistance(1400.0f);
    zk::Quaternion yaw(zk::Vector3(0, 1, 0), 2.36f), pitch(zk::Vector3(1, 0, 0), 0.3f), q;
    yaw.Multiply(q, pitch);
    camera.position = zk::Vector3(-600, hills(-600, -600) + 300.0f, -600);
    camera.orientation = q;
    rig.facility->PushCamera(&camera);
    rig.facility->PopCamera();
    camera.Update(0.0f);
    camera.UpdateFrustum();
    mesh.BeginFrame(&camera);
    zk::groundtest::QueryAll(mesh, camera);

    int64_t patches = 0, estimate = 0;
    for (const auto& group : mesh.groups) {
        patches += int64_t(group->visible.size());
        for (const auto& e : group->visible) estimate += e.patch->indexCount;
    }
    if (estimate == 0 || estimate > zk::GroundMesh::FrameLimit) {
        state.SkipWithError("the view must fill a frame without reaching the index cap");
        return;
    }

    // The plain loop: lock, copy every index's vertex and a running index, unlock.
    auto plain = [&] {
        const zk::Range vr{0, int32_t(estimate)};
        mesh.vertexRing->Lock(&vr, 1);
        mesh.indexRing->Lock(&vr, 1);
        int32_t n = 0;
        for (const auto& group : mesh.groups) {
            for (auto it = group->visible.rbegin(); it != group->visible.rend(); ++it) {
                const zk::GroundPatch& p = *it->patch;
                for (int32_t i = p.firstIndex; i < p.firstIndex + p.indexCount; ++i, ++n) {
                    std::memcpy(mesh.vertexRing->VertexAt(n), &mesh.vertices[size_t(mesh.indices[size_t(i)])],
                                sizeof(zk::GroundVertex));
                    mesh.indexRing->IndexAt(n) = n;
                }
            }
        }
        mesh.vertexRing->Unlock();
        mesh.indexRing->Unlock();
        benchmark::DoNotOptimize(n);
    };

    double meshSeconds = 0.0, plainSeconds = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        ++engine->frameNumber;
        const auto t0 = Clock::now();
        mesh.FillBuffers(&camera);
        mesh.Render();
        const auto t1 = Clock::now();
        plain();
        const auto t2 = Clock::now();
        meshSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
        ++frames;
        state.PauseTiming();
        rig.log->Clear();  // the recording device's log would grow without end
        state.ResumeTiming();
    }
    state.counters["patches"] = double(patches);
    state.counters["indices estimated"] = double(estimate);
    state.counters["indices written"] = double(mesh.indicesWritten);
    state.counters["vertices written"] = double(mesh.verticesWritten);
    state.counters["mesh us/frame"] = meshSeconds / double(frames) * 1e6;
    state.counters["plain us/frame"] = plainSeconds / double(frames) * 1e6;
    state.counters["ratio"] = plainSeconds > 0.0 ? meshSeconds / plainSeconds : 0.0;
}
BENCHMARK(BM_GroundMeshFillAndRenderVersusPlainCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
