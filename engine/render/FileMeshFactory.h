#pragma once

#include "engine/core/Mutex.h"
#include "engine/core/SharedString.h"
#include "engine/render/MeshData.h"
#include "engine/base/MeshFactory.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class MeshLoader;
class RenderFacility;

// The mesh factory: finds a file, has the loader for its extension read it on the calling
// thread, has the render facility build the device mesh, and keeps it so that a later cached
// request gets a clone without reading the file again. Every failure answers a new empty mesh
// named "Invalid mesh".
class FileMeshFactory final : public MeshFactory {
public:
    struct LoadedMesh {
        SharedString name;  // the path it was read from
        Mesh* mesh = nullptr;
    };

    FileMeshFactory();
    ~FileMeshFactory() override;

    // For MeshFactory::creator.
    static MeshFactory* Create();

    Mesh* Load(const SharedString& name, const int32_t* kind, bool useCache) override;
    Mesh* Get(const SharedString& name, bool useCache) override;
    Mesh* CreateDefault(const void* ignored) override;
    Mesh* CreateDefault() override;
    void Release(const SharedString& name) override;
    void ReleaseResource(Mesh* mesh) override;

    // The facility that builds the device meshes; null = the engine's.
    RenderFacility* facility = nullptr;
    // Where the ZKM loader gets textures; null = the texture factory.
    MeshTextureSource* textureSource = nullptr;

    Mutex cacheLock;
    std::vector<std::unique_ptr<MeshLoader>> loaders;
    std::vector<LoadedMesh> loaded;  // in loading order
    // The request record of the factories' shared shape; meshes never change threads, so it
    // stays idle.
    MeshData request;

private:
    RenderFacility* Facility() const;
    // The device mesh of a record, by the facility; without one a mesh of the factory's own that
    // holds the frames but draws nothing.
    Mesh* Build(MeshData& data, bool staticMesh);

    std::vector<std::unique_ptr<Mesh>> ownMeshes_;
};

// Installs FileMeshFactory as the creator of the mesh factory singleton.
void InstallMeshFactory();

}  // namespace zk
