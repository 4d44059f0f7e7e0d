#pragma once

#include "engine/core/Matrix.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "port/gfx/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class D3D8RenderFacility;
class TextureHandle;
struct MeshMaterial;

// What validating the current states on the device found. Beside the device layer's results
// there is the palette conflict of palette textures, which the device layer never reports (it
// has no palette textures); any failure without a name of its own is Other.
enum class ShaderValidation {
    Ok,
    WrongTextureFormat,
    UnsupportedColorOperation,
    UnsupportedColorArg,
    UnsupportedAlphaOperation,
    UnsupportedAlphaArg,
    TooManyOperations,
    ConflictingTextureFilter,
    UnsupportedFactorValue,
    UnsupportedTextureFilter,
    ConflictingTexturePalette,
    Other,
};

// Where shaders and materials send their states. The facility's implementation goes through its
// render-state, stage-state and texture caches, so equal values cost no device call.
class ShaderStateTarget {
public:
    virtual ~ShaderStateTarget() = default;
    virtual void SetRenderState(port::gfx::RenderState state, uint32_t value) = 0;
    virtual void SetStageState(int stage, port::gfx::StageState state, uint32_t value) = 0;
    virtual void SetTransform(port::gfx::TransformKind kind, const Matrix& m) = 0;
    virtual void SetMaterial(const port::gfx::Material& colours) = 0;
    virtual void SetTexture(int stage, TextureHandle* texture) = 0;
    // False when there is no device to ask.
    virtual bool Validate(ShaderValidation* result, uint32_t* passes) = 0;
};

// The target of the render facility: its caches, and its device for the rest.
class FacilityShaderTarget final : public ShaderStateTarget {
public:
    explicit FacilityShaderTarget(D3D8RenderFacility* facility) : facility_(facility) {}

    void SetRenderState(port::gfx::RenderState state, uint32_t value) override;
    void SetStageState(int stage, port::gfx::StageState state, uint32_t value) override;
    void SetTransform(port::gfx::TransformKind kind, const Matrix& m) override;
    void SetMaterial(const port::gfx::Material& colours) override;
    void SetTexture(int stage, TextureHandle* texture) override;
    bool Validate(ShaderValidation* result, uint32_t* passes) override;

private:
    D3D8RenderFacility* facility_;
};

// The facility's shaders and materials: shared by equality with reference counts, and the
// current shader, override shader and current material, whose states it sends on change only.
// Main thread only.
class ShaderManager {
public:
    // Default alpha and stencil references for objects without shader variables: only nearly
    // opaque pixels pass an alpha test, and stencil writes mark with 1.
    static constexpr uint32_t DefaultTextureFactor = 0;
    static constexpr uint32_t DefaultStencilRef = 1;
    static constexpr uint32_t DefaultAlphaRef = 254;

    explicit ShaderManager(ShaderStateTarget& target) : target_(target) {}
    ShaderManager(const ShaderManager&) = delete;
    ShaderManager& operator=(const ShaderManager&) = delete;

    // A shared shader with its count raised; a new one is made current and validated.
    Shader* AddShader(const ShaderDesc& desc);
    // Gives up one reference; the last one deletes it.
    void RemoveShader(Shader* shader);
    Material* AddMaterial(const MeshMaterial& material);
    void RemoveMaterial(Material* material);

    // Null is ignored: the current shader stays.
    void SetShader(Shader* shader);
    // Null sets the defaults above; texture matrices are then left as they are.
    void SetShaderVars(const ShaderVars* vars);
    // While set, SetShader takes every stencil state from this shader.
    void SetOverrideShader(Shader* shader);
    // Null is ignored.
    void SetMaterial(Material* material);

    // The device no longer holds what was sent (a reset): the next SetShader and SetMaterial
    // send everything again.
    void ForgetCurrent();

    // The depth buffer was just cleared: until a shader that writes depth is applied, shaders
    // that test depth less-or-equal (or always) without writing it skip the test, which could
    // reject nothing in a cleared buffer.
    void SetDepthBufferEmpty(bool empty);
    bool DepthBufferEmpty() const { return depthBufferEmpty_; }

    Shader* CurrentShader() const { return currentShader_; }
    Shader* OverrideShader() const { return overrideShader_; }
    Material* CurrentMaterial() const { return currentMaterial_; }
    const std::vector<std::unique_ptr<Shader>>& Shaders() const { return shaders_; }
    const std::vector<std::unique_ptr<Material>>& Materials() const { return materials_; }
    const std::vector<std::unique_ptr<MaterialColours>>& ColourPool() const { return colourPool_; }

private:
    void ApplyShader(const Shader& s);
    void Validate();

    ShaderStateTarget& target_;
    std::vector<std::unique_ptr<Shader>> shaders_;
    std::vector<std::unique_ptr<Material>> materials_;
    std::vector<std::unique_ptr<MaterialColours>> colourPool_;
    Shader* currentShader_ = nullptr;
    Shader* overrideShader_ = nullptr;
    Material* currentMaterial_ = nullptr;
    bool depthBufferEmpty_ = false;
};

}  // namespace zk
