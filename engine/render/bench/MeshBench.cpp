#include "engine/render/D3D8Mesh.h"
#include "engine/render/D3D8SkinMesh.h"
#include "engine/render/tests/MeshTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using zk::meshtest::MeshTestFacility;
using zk::meshtest::QuadMeshBuilder;

// A model of `quads` quads in 8 subsets over 4 draw states, with a bone chain of 16 bones each
// holding its share of the vertices.
QuadMeshBuilder Model(int quads, bool bones)
{
    QuadMeshBuilder b;
    const int materials[2] = {b.Material(1), b.Material(2)};
    const int shaders[2] = {b.Shader(false), b.Shader(true)};
    for (int s = 0; s < 8; ++s) b.Subset(materials[s % 2], shaders[(s / 2) % 2], -1, quads / 8);
    if (bones) {
        const auto vertices = static_cast<int32_t>(b.data.vertices.size());
        auto root = std::make_shared<zk::BoneNode>();
        zk::BoneNode* node = root.get();
        for (int bone = 0; bone < 16; ++bone) {
            node->name = zk::SharedString(("bone" + std::to_string(bone)).c_str());
            for (int32_t v = bone * vertices / 16; v < (bone + 1) * vertices / 16; ++v) node->vertexIndices.push_back(v);
            if (bone < 15) {
                node->children.push_back(std::make_unique<zk::BoneNode>());
                node = node->children.back().get();
            }
        }
        b.data.frames[0].bones.push_back(root);
    }
    return b;
}

// Building a static mesh: batches, the sort by draw state and the buffers.
void BM_StaticMeshBuild(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QuadMeshBuilder b = Model(static_cast<int>(state.range(0)), false);
        MeshTestFacility facility;
        state.ResumeTiming();
        benchmark::DoNotOptimize(facility.CreateStaticMesh(&b.data));
    }
}
BENCHMARK(BM_StaticMeshBuild)->Arg(512)->Arg(4096);

// One animated update of a skinned model: stepping, bone matrices and skinning on the processor.
void BM_SkinnedUpdate(benchmark::State& state)
{
    QuadMeshBuilder b = Model(static_cast<int>(state.range(0)), true);
    MeshTestFacility facility;
    auto* mesh = static_cast<zk::D3D8SkinMesh*>(facility.CreateMesh(&b.data));
    zk::AnimationSet set;
    for (const zk::BoneNode* bone : mesh->GetSkeleton()->bones) set.trackNames.push_back(bone->name);
    for (int k = 0; k < 4; ++k) {
        zk::KeyFrame key;
        key.duration = 0.1f;
        for (size_t t = 0; t < set.trackNames.size(); ++t) {
            zk::Matrix m;
            m.SetRotationY(0.1f * static_cast<float>(k));
            key.matrices.push_back(m);
        }
        set.keyFrames.push_back(key);
    }
    mesh->AddAnimation(&set);
    mesh->Play(&set, -1, false);
    for (auto _ : state) {
        mesh->Update(0.016f);
        benchmark::DoNotOptimize(mesh->SkinnedVertices().data());
    }
}
BENCHMARK(BM_SkinnedUpdate)->Arg(512)->Arg(4096);

}  // namespace
