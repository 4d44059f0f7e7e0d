// The billboard batch's build and draw of 10000 visible particles on the recording device, beside
// a plain loop writing the same 40000 vertices into the same shared buffer with no rotation, no
// visibility test and no grouping. Both are timed in one run; `ratio` is the batch's time over
// the plain loop's.
#include "game/world/BillboardBatch.h"
#include "game/world/ParticleEmitter.h"

#include "engine/base/Engine.h"
#include "engine/core/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/tests/FacilityTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

void BM_BillboardBatchBuildAndRenderVersusPlainWrite(benchmark::State& state)
{
    constexpr int Count = 10000;
    auto engine = std::make_unique<zk::Engine>();
    zk::testing::RecordingRig rig;
    rig.Start();
    auto log = rig.log;
    engine->renderFacility = std::move(rig.facility);
    {
        zk::ParticleEmitter emitter(Count, 10000);
        emitter.batch->SetBlendModes({zk::AddBlend(), zk::ModulateBlend()});
        // Four textures in runs of 100 particles: 100 draws a frame.
        zk::TextureHandle textures[4];
        for (int i = 0; i < Count; ++i) {
            zk::Particle* p = emitter.Acquire(1);
            p->AddCentredQuad(20, 20);
            p->position = zk::Vector3(float(i % 100) * 30.0f - 1500.0f, float(i / 100) * 30.0f - 1500.0f, 4000.0f);
            p->angle = float(i) * 0.01f;
            p->alpha = 0.5f + 0.5f * float(i % 7) / 7.0f;
            p->texture = &textures[(i / 100) % 4];
        }

        zk::Camera camera;
        camera.SetViewport(zk::Rect{0, 0, 800, 600});
        camera.SetFarDistance(20000.0f);
        camera.orientation = zk::Quaternion(zk::Vector3(0, 1, 0), 3.1415927f);
        engine->renderFacility->PushCamera(&camera);
        engine->renderFacility->PopCamera();
        camera.Update(0.0f);
        camera.UpdateFrustum();
        // Every particle in view: the test keeps them all inside by their own flag.
        for (zk::Particle* p : emitter.GetActive())
            p->flags = uint16_t(p->flags & ~zk::Particle::FrustumTest);
        emitter.batch->SetContext(&camera, &emitter);

        zk::VertexBufferCursor& cursor = zk::BillboardBatch::SharedCursor();
        auto plain = [&] {
            const zk::Range all{0, 4 * Count};
            cursor.buffer->Lock(&all, 1);
            int k = 0;
            for (const zk::Particle* p : emitter.GetActive()) {
                const zk::BillboardQuad& q = p->quads[0];
                const float xs[4] = {q.x, q.x, q.x + q.width, q.x + q.width};
                const float ys[4] = {q.y, q.y + q.height, q.y, q.y + q.height};
                for (int c = 0; c < 4; ++c, ++k) {
                    const zk::BillboardVertex v{p->position.x + xs[c], p->position.y + ys[c], p->position.z,
                                                0xFFFFFFFFu, 0.0f, 0.0f};
                    std::memcpy(cursor.buffer->VertexAt(k), &v, sizeof v);
                }
            }
            cursor.buffer->Unlock();
            benchmark::DoNotOptimize(k);
        };

        double batchSeconds = 0.0, plainSeconds = 0.0;
        int64_t frames = 0;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            emitter.Render();
            const auto t1 = Clock::now();
            plain();
            const auto t2 = Clock::now();
            batchSeconds += std::chrono::duration<double>(t1 - t0).count();
            plainSeconds += std::chrono::duration<double>(t2 - t1).count();
            ++frames;
            state.PauseTiming();
            log->Clear();  // the recording device's log would grow without end
            state.ResumeTiming();
        }
        int quads = 0;
        for (const zk::BillboardGroup& g : emitter.batch->groups)
            quads += g.quadCount;
        state.counters["quads drawn"] = double(quads);
        state.counters["groups"] = double(emitter.batch->groups.size());
        state.counters["batch us/frame"] = batchSeconds / double(frames) * 1e6;
        state.counters["plain us/frame"] = plainSeconds / double(frames) * 1e6;
        state.counters["ratio"] = plainSeconds > 0.0 ? batchSeconds / plainSeconds : 0.0;
    }
    zk::BillboardBatch::ReleaseShared();
    engine->DeleteFacilities();
}
BENCHMARK(BM_BillboardBatchBuildAndRenderVersusPlainWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
