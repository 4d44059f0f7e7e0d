#pragma once
// Meshes' textures through the texture factory, kept by the test: a mesh does not own the handles
// its texture source gives it, so whoever lends them drops them before the device goes. No gtest
// here, so benchmarks can use it too.

#include "engine/render/MeshData.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Texture.h"

#include <memory>
#include <vector>

namespace zk::worldgltest {

class KeptTextures final : public MeshTextureSource {
public:
    TextureHandle* GetTexture(const SharedString& name, bool useCache) override
    {
        TextureHandle* t = TextureFactory::Instance()->Get(name, useCache);
        kept.emplace_back(t);
        return t;
    }
    TextureHandle* EnvironmentMap() override { return nullptr; }

    std::vector<std::unique_ptr<TextureHandle>> kept;
};

} // namespace zk::worldgltest
