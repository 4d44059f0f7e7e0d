/*
 * Makes static and skinned meshes, owns the ones it makes and keeps plain pointers to all living
 * ones. Track and Untrack keep the live lists current, and Untrack also takes a mesh out of the
 * owning list, so a mesh may be deleted by the registry or by a caller. Device loss and reset are
 * passed on to the living skinned meshes.
 */
#include "engine/render/MeshRegistry.h"

#include "engine/render/D3D8Mesh.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/D3D8SkinMesh.h"
#include "engine/render/MeshRenderer.h"

#include <algorithm>

namespace zk {

namespace {

// Does nothing when the item is not listed.
template <typename T>
void EraseFirst(std::vector<T*>& list, T* item)
{
    const auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

// Drops an owned entry without deleting it: its holder is deleting it right now.
template <typename T>
void Disown(std::vector<std::unique_ptr<T>>& list, T* item)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        // The pointer is released before the entry is erased; otherwise erasing would delete a
        // mesh that is already being destroyed. A clone is in no owning list, so nothing matches
        // and nothing happens.
        if (it->get() == item) {
            (void)it->release();
            list.erase(it);
            return;
        }
    }
}

}  // namespace

// renderer_ reads ownRenderer_, which relies on ownRenderer_ being declared first in the class. A
// null facility leaves both null.
MeshRegistry::MeshRegistry(D3D8RenderFacility* facility)
    : facility_(facility),
      ownRenderer_(facility != nullptr ? std::make_unique<FacilityMeshRenderer>(facility) : nullptr),
      renderer_(ownRenderer_.get())
{
}

MeshRegistry::MeshRegistry(RenderFacility* facility, MeshRenderer* renderer)
    : facility_(facility), renderer_(renderer)
{
}

MeshRegistry::~MeshRegistry()
{
    // Each mesh leaves the live lists as it goes.
    std::vector<std::unique_ptr<D3D8Mesh>> statics;
    // The list is emptied into a local one first, so that an Untrack during the deletions searches
    // an empty member list and not the one being cleared.
    statics.swap(staticList_);
    statics.clear();
    std::vector<std::unique_ptr<D3D8SkinMesh>> skinned;
    skinned.swap(skinnedList_);
    skinned.clear();

    // The owned meshes are gone by now, so what is still listed belongs to callers and is
    // detached, not deleted.
    for (D3D8Mesh* mesh : liveStatic_) mesh->Detach();
    liveStatic_.clear();
    for (D3D8SkinMesh* mesh : liveSkinned_) mesh->Detach();
    liveSkinned_.clear();
}

Mesh* MeshRegistry::CreateMesh(MeshData* data)
{
    // A null record or one without frames falls through to the static mesh.
    if (data != nullptr && !data->frames.empty() && !data->frames[0].bones.empty()) {
        skinnedList_.push_back(std::make_unique<D3D8SkinMesh>(this, data));
        return skinnedList_.back().get();
    }
    return CreateStaticMesh(data);
}

D3D8Mesh* MeshRegistry::CreateStaticMesh(MeshData* data)
{
    staticList_.push_back(std::make_unique<D3D8Mesh>(this, data));
    return staticList_.back().get();
}

void MeshRegistry::OnDeviceLost()
{
    for (D3D8SkinMesh* mesh : liveSkinned_) mesh->OnDeviceLost();
}

void MeshRegistry::OnDeviceReset()
{
    for (D3D8SkinMesh* mesh : liveSkinned_) mesh->OnDeviceReset();
}

void MeshRegistry::Track(D3D8Mesh* mesh) { liveStatic_.push_back(mesh); }

void MeshRegistry::Untrack(D3D8Mesh* mesh)
{
    EraseFirst(liveStatic_, mesh);
    // A caller that deletes a mesh the registry made must not leave it listed for deletion.
    Disown(staticList_, mesh);
}

void MeshRegistry::Track(D3D8SkinMesh* mesh) { liveSkinned_.push_back(mesh); }

void MeshRegistry::Untrack(D3D8SkinMesh* mesh)
{
    EraseFirst(liveSkinned_, mesh);
    Disown(skinnedList_, mesh);
}

}  // namespace zk
