#pragma once

#include "engine/core/SharedString.h"
#include "engine/render/MeshData.h"

#include <functional>
#include <vector>

namespace zk {

class TextureHandle;

// A mesh loader of the mesh factory: reads one file into a record. Chosen by the upper-cased
// extensions it lists (with the dot).
class MeshLoader {
public:
    virtual ~MeshLoader() = default;
    // data's name and useCache are already set; false when the file was rejected (the loader
    // prints why).
    virtual bool Load(const SharedString& path, MeshData* data) = 0;

    std::vector<SharedString> extensions;
};

// Textures of the game's meshes: from the texture factory, and the one environment map the mesh
// files share, made on the first request that asks for it.
class FactoryMeshTextureSource final : public MeshTextureSource {
public:
    TextureHandle* GetTexture(const SharedString& name, bool useCache) override;
    TextureHandle* EnvironmentMap() override;
    // Each handle is the mesh's own (the factory shares the texture behind it): deleted when the
    // mesh and its clones have gone.
    bool TakesBack() const override { return true; }
    void GiveBack(TextureHandle* handle) override;

    // The process-wide source the ZKM loader uses unless it is given another.
    static FactoryMeshTextureSource& Shared();

    // Makes the shared environment map and answers its handle. Unset, the map is made by the
    // texture manager of the engine's render facility, 256 pixels a side. Until a map exists,
    // environment-map stages stay without a texture.
    std::function<TextureHandle*()> makeEnvironmentMap;

private:
    TextureHandle* environmentMap_ = nullptr;
    bool environmentMapMade_ = false;
};

// The loader of ".ZKM" files: the ZKM reader, then the textures bound through the source.
class ZkmMeshLoader final : public MeshLoader {
public:
    // source null = FactoryMeshTextureSource::Shared().
    explicit ZkmMeshLoader(MeshTextureSource* source = nullptr);
    bool Load(const SharedString& path, MeshData* data) override;

private:
    MeshTextureSource* source_;
};

}  // namespace zk
