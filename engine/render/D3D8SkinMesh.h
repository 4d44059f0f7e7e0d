#pragma once

#include "engine/render/Mesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class MeshRegistry;

// The unskinned vertices, the indices and the bone tree of frame 0, shared by a skinned mesh and
// its clones (the last one to go frees it). It also keeps the subsets' shader variables.
struct Skeleton {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<std::shared_ptr<BoneNode>> roots;
    std::vector<BoneNode*> bones;         // bone order: depth first, pre-order, root by root
    std::vector<int32_t> parents;         // per bone, -1 for a root
    std::vector<std::vector<int32_t>> influences;  // per bone, the vertices it moves (checked)
    std::vector<NamedShaderVars> sets;

    int32_t BoneCount() const { return static_cast<int32_t>(bones.size()); }
};

// An animation added to a mesh: per track of the set, the bone of that name, or null.
struct AnimationBinding {
    AnimationSet* set = nullptr;
    std::vector<BoneNode*> byTrack;
};

struct Playback {
    int32_t keyFrame = 0;
    float time = 0.0f;   // seconds spent in the key frame
    int32_t loops = 0;   // 0 = not playing, -1 = for ever, n > 0 = n more passes
    AnimationBinding* binding = nullptr;
};

// The device mesh of a model whose frame 0 carries a bone tree. The bones move vertices rigidly;
// the skinning runs on the processor at every Update while an animation plays and writes into
// two dynamic buffers, which Render draws subset by subset. Main thread only.
class D3D8SkinMesh final : public Mesh {
public:
    // registry may be null: the mesh then animates but has no buffers and draws nothing.
    D3D8SkinMesh(MeshRegistry* registry, MeshData* d);
    ~D3D8SkinMesh() override;

    void Update(float dt) override;
    void Render() override;
    Mesh* Clone() override;
    void AddAnimation(AnimationSet* set) override;
    void RemoveAnimation(AnimationSet* set) override;
    void Play(AnimationSet* set, int32_t loops, bool queue) override;
    void Stop(bool finishCycle) override;
    bool HasAnimation(AnimationSet* set) override;

    // Around a device reset: the dynamic buffers lose their contents.
    void OnDeviceLost();
    void OnDeviceReset();
    // The facility is going: gives the buffers back while it still exists; draws nothing after.
    void Detach();

    // The skinned vertices of the last update, as they went to the vertex buffer.
    const std::vector<MeshVertex>& SkinnedVertices() const { return output_; }
    const Skeleton* GetSkeleton() const { return skeleton.get(); }

    std::shared_ptr<Skeleton> skeleton;
    std::vector<Matrix> boneMatrices;
    DynamicVertexBuffer* vertexBuffer = nullptr;
    DynamicIndexBuffer* indexBuffer = nullptr;
    std::vector<std::unique_ptr<AnimationBinding>> bindings;  // stable addresses for the playbacks
    Playback current;
    Playback queued;
    int32_t vertexCount = 0;
    int32_t faceCount = 0;

private:
    explicit D3D8SkinMesh(MeshRegistry* registry);
    AnimationBinding* FindBinding(const AnimationSet* set) const;
    void ResetBoneMatrices();
    void Advance(float dt);
    void PoseBones();
    // Moves the vertices by the bone matrices and writes them to the vertex buffer.
    void Skin();
    void CreateBuffers();
    void ReleaseBuffers();
    void UploadVertices();
    void UploadIndices();

    MeshRegistry* registry_;
    std::vector<MeshVertex> output_;
    // Sums of the skinning, kept between updates to spare the allocations.
    std::vector<Vector3> positions_;
    std::vector<Vector3> normals_;
    std::vector<int32_t> counts_;
};

}  // namespace zk
