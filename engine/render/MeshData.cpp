/*
 * Finds the place of a subset's pointers in the record's arrays and binds textures to its
 * materials. Binding first gets one handle per stored name, then records the handles in a loan if
 * the source wants them back, and last resolves the stage references of each material into those
 * handles.
 */
#include "engine/render/MeshData.h"

#include <string_view>

namespace zk {

namespace {

// Compares addresses, not contents, so two equal elements remain distinct and a pointer to a copy
// gives -1.
template <typename T>
int32_t IndexIn(const std::vector<T>& items, const T* item)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (&items[i] == item) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

int32_t MeshData::MaterialIndex(const MeshMaterial* material) const { return IndexIn(materials, material); }

int32_t MeshData::ShaderIndex(const ShaderDesc* shader) const { return IndexIn(shaders, shader); }

int32_t MeshData::SetIndex(const ShaderVars* vars) const
{
    // Without this test a null pointer would match an entry whose own vars is null.
    if (vars == nullptr) return -1;
    for (size_t i = 0; i < shaderVarSets.size(); ++i) {
        if (shaderVarSets[i].vars.get() == vars) return static_cast<int32_t>(i);
    }
    return -1;
}

SharedString MeshTextureRequestName(const SharedString& stored)
{
    std::string_view name = stored.View();
    constexpr std::string_view tgaSuffix = ".TGA.ZKT";
    std::string rebuilt;
    // The ending is changed before the directory is dropped: "A\B.TGA.ZKT" becomes "A\B.ZKT" and
    // then "B.ZKT".
    if (name.size() >= tgaSuffix.size() && name.substr(name.size() - tgaSuffix.size()) == tgaSuffix) {
        // name becomes a view into rebuilt, which therefore has to live outside this block until
        // the result is made.
        rebuilt = std::string(name.substr(0, name.size() - tgaSuffix.size())) + ".ZKT";
        name = rebuilt;
    }
    const size_t slash = name.rfind('\\');
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    return SharedString(name);
}

void BindMeshTextures(MeshData& data, MeshTextureSource& source)
{
    std::vector<TextureHandle*> handles;
    handles.reserve(data.textureNames.size());
    for (const SharedString& stored : data.textureNames) {
        // A null handle is stored too, so that positions here stay equal to positions in
        // textureNames.
        handles.push_back(source.GetTexture(MeshTextureRequestName(stored), data.useCache));
    }
    if (source.TakesBack()) {
        auto loan = std::make_shared<MeshTextureLoan>(source);
        for (TextureHandle* handle : handles) {
            // Only handles from GetTexture enter the loan; the environment map, fetched below, is
            // not handed back.
            if (handle != nullptr) loan->handles.push_back(handle);
        }
        data.textureLoan = std::move(loan);
    }
    for (size_t m = 0; m < data.materials.size() && m < data.materialTextureRefs.size(); ++m) {
        MeshMaterial& material = data.materials[m];
        for (int stage = 0; stage < 6; ++stage) {
            const int32_t ref = data.materialTextureRefs[m][stage];
            TextureHandle* handle = nullptr;
            // Must be tested first: -1 has every bit set, so it would also pass the environment
            // test below.
            if (ref == TextureRefNone) {
                handle = nullptr;
            } else if ((ref & TextureRefEnvironment) != 0) {
                handle = source.EnvironmentMap();
            } else {
                const size_t index = static_cast<size_t>(ref & 0xFFFF);
                // The reader rejected out-of-range references; stay safe for hand-made records.
                handle = index < handles.size() ? handles[index] : nullptr;
            }
            material.textures[stage] = handle;
        }
        material.textures[6] = nullptr;
        material.textures[7] = nullptr;
    }
}

}  // namespace zk
