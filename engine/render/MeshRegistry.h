#pragma once

#include "engine/render/D3D8Mesh.h"
#include "engine/render/D3D8SkinMesh.h"

#include <memory>
#include <vector>

namespace zk {

class D3D8RenderFacility;
class Mesh;
class MeshRenderer;
class RenderFacility;
struct MeshData;

// The render facility's device meshes. It owns the meshes it makes (the static-mesh and
// skinned-mesh lists), lists every living skinned mesh, clones included, for device resets, and
// knows every living mesh so that none is left pointing at a facility that has gone. A clone
// belongs to its caller alone: the lists never delete it. Main thread only.
class MeshRegistry {
public:
    // Draws on the facility's device.
    explicit MeshRegistry(D3D8RenderFacility* facility);
    // Draws through the given renderer (tests); facility and renderer may be null.
    MeshRegistry(RenderFacility* facility, MeshRenderer* renderer);
    // Deletes the meshes it made (static list, then skinned list); the clones still alive give
    // their device data back and draw nothing after. The facility must still be usable here.
    ~MeshRegistry();
    MeshRegistry(const MeshRegistry&) = delete;
    MeshRegistry& operator=(const MeshRegistry&) = delete;

    // A skinned mesh when frame 0 of the record carries a bone tree, a static mesh otherwise.
    Mesh* CreateMesh(MeshData* data);
    D3D8Mesh* CreateStaticMesh(MeshData* data);

    // Around a device reset, for every skinned mesh (the static meshes' buffers keep a copy and
    // come back with the facility's buffers).
    void OnDeviceLost();
    void OnDeviceReset();

    RenderFacility* Facility() const { return facility_; }
    MeshRenderer* Renderer() const { return renderer_; }
    const std::vector<std::unique_ptr<D3D8Mesh>>& StaticMeshes() const { return staticList_; }
    const std::vector<std::unique_ptr<D3D8SkinMesh>>& SkinnedMeshes() const { return skinnedList_; }
    const std::vector<D3D8SkinMesh*>& LiveSkinnedMeshes() const { return liveSkinned_; }

    // Called by the meshes themselves as they are made and destroyed.
    void Track(D3D8Mesh* mesh);
    void Untrack(D3D8Mesh* mesh);
    void Track(D3D8SkinMesh* mesh);
    void Untrack(D3D8SkinMesh* mesh);

private:
    RenderFacility* facility_;
    std::unique_ptr<MeshRenderer> ownRenderer_;
    MeshRenderer* renderer_;
    std::vector<std::unique_ptr<D3D8Mesh>> staticList_;
    std::vector<std::unique_ptr<D3D8SkinMesh>> skinnedList_;
    std::vector<D3D8Mesh*> liveStatic_;       // every living static mesh, clones included
    std::vector<D3D8SkinMesh*> liveSkinned_;  // every living skinned mesh, clones included
};

}  // namespace zk
