#include "engine/render/ZkmMeshLoader.h"

#include "engine/base/Engine.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/TextureFactory.h"
#include "engine/render/Texture.h"
#include "engine/render/ZkmReader.h"

namespace zk {

TextureHandle* FactoryMeshTextureSource::GetTexture(const SharedString& name, bool useCache)
{
    TextureFactory* factory = TextureFactory::Instance();
    return factory != nullptr ? factory->Get(name, useCache) : nullptr;
}

void FactoryMeshTextureSource::GiveBack(TextureHandle* handle) { delete handle; }

namespace {

constexpr int EnvironmentMapSize = 256;

// Sets made once the texture manager was asked: a map it could not give a device texture stays
// in its list and is not asked for again.
TextureHandle* MakeEngineEnvironmentMap(bool& made)
{
    Engine* engine = Engine::Instance();
    if (engine == nullptr || !engine->renderFacility || engine->renderFacility->textureManager == nullptr) {
        return nullptr;
    }
    made = true;
    EnvironmentMap* map = engine->renderFacility->textureManager->CreateEnvironmentMap(EnvironmentMapSize);
    return map != nullptr ? map->handle.get() : nullptr;
}

}  // namespace

TextureHandle* FactoryMeshTextureSource::EnvironmentMap()
{
    // One map for the whole process, made by the first file that asks for it.
    if (environmentMap_ == nullptr && !environmentMapMade_) {
        if (makeEnvironmentMap) {
            environmentMap_ = makeEnvironmentMap();
            environmentMapMade_ = environmentMap_ != nullptr;
        } else {
            environmentMap_ = MakeEngineEnvironmentMap(environmentMapMade_);
        }
    }
    return environmentMap_;
}

FactoryMeshTextureSource& FactoryMeshTextureSource::Shared()
{
    static FactoryMeshTextureSource source;
    return source;
}

ZkmMeshLoader::ZkmMeshLoader(MeshTextureSource* source)
    : source_(source != nullptr ? source : &FactoryMeshTextureSource::Shared())
{
    extensions.emplace_back(".ZKM");
}

bool ZkmMeshLoader::Load(const SharedString& path, MeshData* data)
{
    if (data == nullptr) return false;
    data->name = path;
    if (!ZkmReader::Read(*data)) return false;
    BindMeshTextures(*data, *source_);
    return true;
}

}  // namespace zk
