/*
 * Keeps one object per distinct shader and material and sends the states of the chosen ones to a
 * target. The Add methods search for an equal entry before creating one and hand out raw pointers
 * with a count; the lists own the objects until the matching Remove calls bring that count to
 * zero. The current pointers record what was last sent, so setting the same object again is
 * skipped, and several methods clear them to force a fresh send. SetShader belongs before
 * SetShaderVars, which sends texture matrices only for stages of the current shader.
 */
#include "engine/render/ShaderManager.h"

#include "engine/core/Debugger.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/MeshMaterial.h"

#include <algorithm>
#include <cstring>

namespace zk {

namespace gfx = port::gfx;

namespace {

// Copies raw bytes, so both matrix types must keep the same element type and layout.
gfx::Matrix ToDevice(const Matrix& m)
{
    gfx::Matrix out;
    std::memcpy(out.m, m.m, sizeof(out.m));
    return out;
}

// Dividing by a float keeps the fraction: 51 gives 0.2 and 255 gives 1.0.
gfx::ColorValue Channels(const Color& c)
{
    return gfx::ColorValue{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// The device layer's result in the shader manager's terms.
ShaderValidation ValidationFromDevice(gfx::ValidateResult result)
{
    switch (result) {
    case gfx::ValidateResult::Ok:
        return ShaderValidation::Ok;
    case gfx::ValidateResult::WrongTextureFormat:
        return ShaderValidation::WrongTextureFormat;
    case gfx::ValidateResult::UnsupportedColorOperation:
        return ShaderValidation::UnsupportedColorOperation;
    case gfx::ValidateResult::UnsupportedColorArg:
        return ShaderValidation::UnsupportedColorArg;
    case gfx::ValidateResult::UnsupportedAlphaOperation:
        return ShaderValidation::UnsupportedAlphaOperation;
    case gfx::ValidateResult::UnsupportedAlphaArg:
        return ShaderValidation::UnsupportedAlphaArg;
    case gfx::ValidateResult::TooManyOperations:
        return ShaderValidation::TooManyOperations;
    case gfx::ValidateResult::ConflictingTextureFilter:
        return ShaderValidation::ConflictingTextureFilter;
    case gfx::ValidateResult::UnsupportedFactorValue:
        return ShaderValidation::UnsupportedFactorValue;
    case gfx::ValidateResult::UnsupportedTextureFilter:
        return ShaderValidation::UnsupportedTextureFilter;
    default:
        return ShaderValidation::Other;
    }
}

const char* ValidationLine(ShaderValidation r)
{
    switch (r) {
    case ShaderValidation::WrongTextureFormat:
        return "D3D8RENDERFACILITY: Unsupported texformat";
    case ShaderValidation::UnsupportedColorOperation:
        return "D3D8RENDERFACILITY: Unsupported color op";
    case ShaderValidation::UnsupportedColorArg:
        return "D3D8RENDERFACILITY: Unsupported color arg";
    case ShaderValidation::UnsupportedAlphaOperation:
        return "D3D8RENDERFACILITY: Unsupported alpha op";
    case ShaderValidation::UnsupportedAlphaArg:
        return "D3D8RENDERFACILITY: Unsupported alpha arg";
    case ShaderValidation::TooManyOperations:
        return "D3D8RENDERFACILITY: Too many ops";
    case ShaderValidation::ConflictingTextureFilter:
        return "D3D8RENDERFACILITY: Conflicting texfilter";
    case ShaderValidation::UnsupportedFactorValue:
        return "D3D8RENDERFACILITY: Unsupported TFactor value";
    case ShaderValidation::UnsupportedTextureFilter:
        return "D3D8RENDERFACILITY: Unsupported TexFilter";
    case ShaderValidation::ConflictingTexturePalette:
        return "D3D8RENDERFACILITY: Conflicting texpalette";
    default:
        return "D3D8RENDERFACILITY: Unknown shadererror";
    }
}

template <typename T>
void EraseOwned(std::vector<std::unique_ptr<T>>& list, const T* item)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == item; });
    if (it != list.end())
        list.erase(it);
}

// Compares addresses without reading through item, so null or a pointer that is not in the list
// simply gives null. The Remove methods rely on this before they touch the count.
template <typename T>
T* FindOwned(const std::vector<std::unique_ptr<T>>& list, const T* item)
{
    for (const auto& p : list)
        if (p.get() == item)
            return p.get();
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- targets

void FacilityShaderTarget::SetRenderState(gfx::RenderState state, uint32_t value)
{
    facility_->SetRenderState(state, value);
}

void FacilityShaderTarget::SetStageState(int stage, gfx::StageState state, uint32_t value)
{
    facility_->SetTextureStageState(stage, state, value);
}

void FacilityShaderTarget::SetTransform(gfx::TransformKind kind, const Matrix& m)
{
    if (gfx::Device* device = facility_->UsableDevice())
        device->SetTransform(kind, ToDevice(m));
}

void FacilityShaderTarget::SetMaterial(const gfx::Material& colours)
{
    if (gfx::Device* device = facility_->UsableDevice())
        device->SetMaterial(colours);
}

void FacilityShaderTarget::SetTexture(int stage, TextureHandle* texture)
{
    facility_->SetTexture(stage, texture);
}

bool FacilityShaderTarget::Validate(ShaderValidation* result, uint32_t* passes)
{
    gfx::Device* device = facility_->UsableDevice();
    if (device == nullptr)
        return false;
    *result = ValidationFromDevice(device->Validate(passes));
    return true;
}

// ---------------------------------------------------------------- colours

gfx::Material MaterialColours::FromMeshMaterial(const MeshMaterial& m)
{
    gfx::Material out;
    // Only the alpha of the mesh's diffuse colour is used: (10, 20, 30, 51) becomes (1, 1, 1,
    // 0.2). Meshes that differ only in diffuse red, green or blue therefore share one pool entry.
    out.diffuse = gfx::ColorValue{1.0f, 1.0f, 1.0f, m.diffuse.a / 255.0f};
    out.ambient = Channels(m.ambient);
    out.specular = Channels(m.specular);
    out.emissive = Channels(m.emissive);
    out.power = m.power;
    return out;
}

// Lays the 4 x 4 channels and the power out as 17 floats and compares their bytes, so any padding
// in the structs plays no part. Being bitwise, it counts 0.0 and -0.0 as different.
bool MaterialColours::SameColours(const gfx::Material& a, const gfx::Material& b)
{
    auto bits = [](const gfx::Material& m, float* out) {
        const gfx::ColorValue* parts[] = {&m.diffuse, &m.ambient, &m.specular, &m.emissive};
        int i = 0;
        for (const gfx::ColorValue* c : parts) {
            out[i++] = c->r;
            out[i++] = c->g;
            out[i++] = c->b;
            out[i++] = c->a;
        }
        out[i] = m.power;
    };
    float fa[17];
    float fb[17];
    bits(a, fa);
    bits(b, fb);
    return std::memcmp(fa, fb, sizeof(fa)) == 0;
}

// ---------------------------------------------------------------- shaders

Shader* ShaderManager::AddShader(const ShaderDesc& desc)
{
    // Built before the search because equality is judged in device values. If a match is found,
    // this candidate is destroyed on return.
    auto created = std::make_unique<Shader>(desc);
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Shader created");
    for (const auto& s : shaders_) {
        if (s->SameAs(*created)) {
            Debugger::Get().Log(3, "D3D8RENDERFACILITY: Shader was already loaded. Deleting...");
            // A shared shader is neither made current nor validated again.
            ++s->referenceCount;
            return s.get();
        }
    }
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Adding shader...");
    Shader* shader = created.get();
    shaders_.push_back(std::move(created));
    ++shader->referenceCount;
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Testing shader...");
    // The device validates the states it holds, not a shader passed to it, so the new one must be
    // applied first. It stays current afterwards, and with an override set the stencil states
    // tested are the override's.
    SetShader(shader);
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: Validating shader...");
    Validate();
    // Validation only informs: the shader is handed out either way.
    return shader;
}

void ShaderManager::Validate()
{
    ShaderValidation result = ShaderValidation::Ok;
    uint32_t passes = 0;
    if (!target_.Validate(&result, &passes))
        return;
    if (result == ShaderValidation::Ok) {
        Debugger::Get().Log(3, "D3D8RENDERFACILITY: Shader inited with %d passes", static_cast<int>(passes));
        return;
    }
    Debugger::Get().Log(3, "%s", ValidationLine(result));
    Debugger::Get().Log(3, "D3D8RENDERFACILITY: PassCount = %d", static_cast<int>(passes));
}

void ShaderManager::RemoveShader(Shader* shader)
{
    Shader* s = FindOwned(shaders_, shader);
    // The count drops only for a shader found in the list. From 2, the first call leaves 1 and
    // returns; the second reaches 0 and goes on to delete.
    if (s == nullptr || --s->referenceCount > 0)
        return;
    // A later shader may be made at the same address: it must not pass for the current one.
    if (currentShader_ == s)
        currentShader_ = nullptr;
    if (overrideShader_ == s)
        overrideShader_ = nullptr;
    EraseOwned(shaders_, s);
}

// Takes no reference: when the last one is given up, RemoveShader ends the override. Null ends it
// too, and nothing is sent until the next SetShader.
void ShaderManager::SetOverrideShader(Shader* shader)
{
    if (shader == overrideShader_)
        return;
    overrideShader_ = shader;
    // The stencil states of the current shader came from the old override; the next SetShader
    // sends them again, even for the same shader. The state caches keep the rest free.
    currentShader_ = nullptr;
}

// Comparing addresses is enough, since AddShader gives equal descriptions the same object.
void ShaderManager::SetShader(Shader* shader)
{
    if (shader == nullptr || shader == currentShader_)
        return;
    ApplyShader(*shader);
    currentShader_ = shader;
}

// Sends the states without looking at the current shader, which is why SetDepthBufferEmpty can
// call it directly for a shader that SetShader would skip. States under a disabled switch, such as
// blend factors, are not sent.
void ShaderManager::ApplyShader(const Shader& s)
{
    using RS = gfx::RenderState;
    using SS = gfx::StageState;
    auto set = [&](RS state, uint32_t value) { target_.SetRenderState(state, value); };

    if (s.flags & Shader::FlagLighting) {
        set(RS::Lighting, 1);
        set(RS::SpecularEnable, (s.flags & Shader::FlagSpecular) ? 1 : 0);
    } else {
        set(RS::Lighting, 0);
        set(RS::SpecularEnable, 0);
    }
    set(RS::DepthWriteEnable, (s.flags & Shader::FlagDepthWrite) ? 1 : 0);
    // Must precede the check below: a shader that writes depth needs its test on even in a cleared
    // buffer, because its own earlier pixels can hide later ones.
    if (s.flags & Shader::FlagDepthWrite)
        depthBufferEmpty_ = false;
    // With the buffer empty, a LessEqual shader that writes no depth draws with the test off; Less
    // or Equal keep it on, as they can reject pixels against the cleared value.
    const bool testFindsNothing = depthBufferEmpty_ && (s.depthFunction == uint32_t(gfx::CompareFunc::LessEqual) ||
                                                        s.depthFunction == uint32_t(gfx::CompareFunc::Always));
    if ((s.flags & Shader::FlagDepthTest) && !testFindsNothing) {
        set(RS::DepthEnable, 1);
        set(RS::DepthFunc, s.depthFunction);
    } else {
        set(RS::DepthEnable, 0);
    }

    // An override replaces the stencil part as a whole. If it has no stencil test, the test is off
    // even for a shader that has one.
    const Shader& stencil = overrideShader_ != nullptr ? *overrideShader_ : s;
    if (stencil.flags & Shader::FlagStencilTest) {
        set(RS::StencilEnable, 1);
        set(RS::StencilFail, stencil.stencilFail);
        set(RS::StencilDepthFail, stencil.stencilDepthFail);
        set(RS::StencilPass, stencil.stencilPass);
        set(RS::StencilFunc, stencil.stencilFunction);
    } else {
        set(RS::StencilEnable, 0);
    }

    if (s.flags & Shader::FlagAlphaTest) {
        set(RS::AlphaTestEnable, 1);
        set(RS::AlphaFunc, s.alphaFunction);
    } else {
        set(RS::AlphaTestEnable, 0);
    }
    if (s.flags & Shader::FlagBlending) {
        set(RS::BlendEnable, 1);
        set(RS::SrcBlend, s.sourceBlend);
        set(RS::DestBlend, s.destBlend);
    } else {
        set(RS::BlendEnable, 0);
    }

    const int used = s.StagesInUse();
    for (int k = 0; k < used; ++k) {
        const Shader::Stage& st = s.stages[k];
        target_.SetStageState(k, SS::ColorOp, st.colorOp);
        target_.SetStageState(k, SS::ColorArg1, st.colorArg1);
        target_.SetStageState(k, SS::ColorArg2, st.colorArg2);
        target_.SetStageState(k, SS::AlphaOp, st.alphaOp);
        target_.SetStageState(k, SS::AlphaArg1, st.alphaArg1);
        target_.SetStageState(k, SS::AlphaArg2, st.alphaArg2);
        // Splits the stored word: 0x80020001 gives set 1, generation 2 and the matrix flag, which
        // takes precedence in the branches below.
        const uint32_t generation = (st.texCoord & Shader::TexCoordGenMask) >> Shader::TexCoordGenShift;
        target_.SetStageState(k, SS::TexCoordIndex, st.texCoord & Shader::TexCoordSetMask);
        target_.SetStageState(k, SS::TexCoordGen, generation);
        if (st.texCoord & Shader::TexCoordMatrixBit) {
            // The matrix itself is sent by SetShaderVars, per object.
            target_.SetStageState(k, SS::TransformFlags, static_cast<uint32_t>(gfx::TransformFlags::Count2));
        } else if (generation != 0) {
            target_.SetStageState(k, SS::TransformFlags, static_cast<uint32_t>(gfx::TransformFlags::Count3));
            // Replaces whatever matrix an earlier object left in this slot, which would otherwise
            // transform the generated coordinates.
            target_.SetTransform(gfx::TextureTransform(k), Matrix());
        } else {
            target_.SetStageState(k, SS::TransformFlags, static_cast<uint32_t>(gfx::TransformFlags::Disable));
        }
    }
    // Disabling the first unused stage ends the cascade, so later stages can keep old states. With
    // all 8 in use there is no further stage to disable.
    if (used < 8) {
        const auto disable = static_cast<uint32_t>(gfx::TextureOp::Disable);
        target_.SetStageState(used, SS::ColorOp, disable);
        target_.SetStageState(used, SS::AlphaOp, disable);
    }
}

void ShaderManager::SetShaderVars(const ShaderVars* vars)
{
    using RS = gfx::RenderState;
    if (vars == nullptr) {
        target_.SetRenderState(RS::TextureFactor, DefaultTextureFactor);
        target_.SetRenderState(RS::StencilRef, DefaultStencilRef);
        target_.SetRenderState(RS::AlphaRef, DefaultAlphaRef);
        return;
    }
    target_.SetRenderState(RS::TextureFactor, vars->textureFactor);
    target_.SetRenderState(RS::StencilRef, vars->stencilRef);
    target_.SetRenderState(RS::AlphaRef, vars->alphaRef);
    // After SetOverrideShader or ForgetCurrent, for example, no shader may be current: the three
    // values above are sent but no matrices.
    if (currentShader_ == nullptr)
        return;
    const int used = currentShader_->StagesInUse();
    for (int k = 0; k < used; ++k)
        if (currentShader_->HasTextureMatrix(k))
            target_.SetTransform(gfx::TextureTransform(k), vars->textureMatrices[k]);
}

// ---------------------------------------------------------------- materials

Material* ShaderManager::AddMaterial(const MeshMaterial& mm)
{
    const gfx::Material colours = MaterialColours::FromMeshMaterial(mm);
    MaterialColours* entry = nullptr;
    for (const auto& e : colourPool_) {
        if (MaterialColours::SameColours(e->colours, colours)) {
            entry = e.get();
            break;
        }
    }
    if (entry == nullptr) {
        colourPool_.push_back(std::make_unique<MaterialColours>());
        // Materials keep this raw pointer. It stays valid as the pool grows, because the vector
        // moves the owning pointers and not the entries.
        entry = colourPool_.back().get();
        entry->colours = colours;
    }
    ++entry->useCount;

    for (const auto& m : materials_) {
        // The entry's address stands for the colours, as equal ones share an entry. Textures are
        // compared slot by slot, so the same ones in another order make another material.
        if (m->colours == entry && std::equal(std::begin(mm.textures), std::end(mm.textures), std::begin(m->textures))) {
            ++m->referenceCount;
            return m.get();
        }
    }
    auto created = std::make_unique<Material>();
    created->colours = entry;
    std::copy(std::begin(mm.textures), std::end(mm.textures), std::begin(created->textures));
    Material* material = created.get();
    materials_.push_back(std::move(created));
    ++material->referenceCount;

    // With no material current, the first listed one is sent rather than only marked current:
    // marking alone would make a later SetMaterial of it skip colours the device never got.
    SetMaterial(currentMaterial_ != nullptr ? material : materials_.front().get());
    return material;
}

void ShaderManager::RemoveMaterial(Material* material)
{
    Material* m = FindOwned(materials_, material);
    if (m == nullptr || --m->referenceCount > 0)
        return;
    // Otherwise a new material at the same address would be taken for the current one and its
    // states not sent.
    if (currentMaterial_ == m)
        currentMaterial_ = nullptr;
    EraseOwned(materials_, m);
}

void ShaderManager::SetMaterial(Material* material)
{
    if (material == nullptr || material == currentMaterial_)
        return;
    // Two materials with the same pool entry differ only in textures, so the colours need not be
    // sent again.
    if (currentMaterial_ == nullptr || currentMaterial_->colours != material->colours)
        target_.SetMaterial(material->colours->colours);
    for (int k = 0; k < 8; ++k)
        target_.SetTexture(k, material->textures[k]);
    currentMaterial_ = material;
}

void ShaderManager::SetDepthBufferEmpty(bool empty)
{
    if (empty == depthBufferEmpty_)
        return;
    // Set before ApplyShader runs, since that reads it to decide on the depth test.
    depthBufferEmpty_ = empty;
    // On, the next shader is sent whole (applying the current one here would end the state at
    // once if it writes depth); off, a test the current shader skipped is turned back on.
    if (empty)
        currentShader_ = nullptr;
    else if (currentShader_ != nullptr)
        ApplyShader(*currentShader_);
}

// Sends nothing itself. The override shader and the empty-depth flag are kept, and the next
// SetShader takes them into account.
void ShaderManager::ForgetCurrent()
{
    currentShader_ = nullptr;
    currentMaterial_ = nullptr;
}

}  // namespace zk
