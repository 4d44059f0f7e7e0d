/*
 * Feeds arbitrary bytes to the ZKM parser and drives each accepted mesh through building, drawing,
 * cloning and animation. The entry point runs BuildOne on the bytes alone and again behind a fixed
 * header. BuildOne compares no results, so a failure shows itself only as a crash or a report from
 * the tools the target is built with.
 */
#include "engine/render/D3D8Mesh.h"
#include "engine/render/D3D8SkinMesh.h"
#include "engine/render/ZkmReader.h"
#include "engine/render/fuzz/FuzzSupport.h"
#include "engine/render/fuzz/MemoryInputStream.h"
#include "engine/render/tests/MeshTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Every accepted mesh is built into a static and a device-chosen mesh, cloned, animated with a
// track per bone and drawn.
void BuildOne(const uint8_t* data, size_t size)
{
    zk::MeshData mesh;
    mesh.name = "Fuzz.ZKM";
    zk::MemoryInputStream stream(data, size);
    if (!zk::ZkmReader::Parse(stream, static_cast<int32_t>(size), mesh)) return;

    zk::meshtest::RecordingMeshRenderer renderer;
    zk::meshtest::MeshTestFacility facility(&renderer);
    zk::Mesh* flat = facility.CreateStaticMesh(&mesh);
    flat->Render();
    std::unique_ptr<zk::Mesh> flatClone(flat->Clone());
    flatClone->Render();

    zk::AnimationSet set;
    zk::KeyFrame key;
    key.duration = 0.25f;
    zk::Mesh* chosen = facility.CreateMesh(&mesh);
    if (auto* skinned = dynamic_cast<zk::D3D8SkinMesh*>(chosen)) {
        for (const zk::BoneNode* bone : skinned->GetSkeleton()->bones) {
            // Names and matrices are added in step, so a bone's track and its matrix share one
            // index. A mesh that is not skinned leaves both lists empty.
            set.trackNames.push_back(bone->name);
            zk::Matrix m;
            m.SetTranslation(1.0f, 0.0f, 0.0f);
            key.matrices.push_back(m);
        }
    }
    set.keyFrames.push_back(key);
    chosen->AddAnimation(&set);
    chosen->Play(&set, 2, false);
    // The step of 0.3 is longer than the only key's 0.25, so playback has to run past the end of
    // that key.
    chosen->Update(0.3f);
    chosen->Render();
    std::unique_ptr<zk::Mesh> chosenClone(chosen->Clone());
    chosenClone->Render();
    chosen->RemoveAnimation(&set);
    chosen->Update(0.3f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zk::fuzz::RunPlainAndFramed(data, size, {'Z', 'K', '2', 80, 0, 0, 0}, BuildOne);
}
