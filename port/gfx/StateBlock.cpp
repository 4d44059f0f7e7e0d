/*
 * Holds the rules for device state apart from any device: which values are legal, what the
 * defaults are and how lights are switched. Two functions define the accepted range of each render
 * and stage state, and StateBlock::Validate runs the stored values through them, stopping at the
 * first problem. Lights sit in a vector by index, where a null slot means no light was created
 * yet, while enabledLights lists the indices switched on.
 */
#include "port/gfx/StateBlock.h"

#include <algorithm>

namespace port::gfx {

namespace {
// Strictly 0 or 1. A value such as 2 is refused even though C++ would treat it as true.
bool IsBool(uint32_t v) { return v <= 1; }
// Starts at 1, so a comparison left at zero counts as invalid.
bool IsCompare(uint32_t v) { return v >= 1 && v <= 8; }
}  // namespace

// There is no default case, which lets compilers warn when a new state is not handled. Count and
// numbers outside the enum end at the final false.
bool ValidRenderStateValue(RenderState s, uint32_t v) {
  switch (s) {
    case RenderState::Lighting:
    case RenderState::SpecularEnable:
    case RenderState::LocalViewer:
    case RenderState::NormalizeNormals:
    case RenderState::ColorVertex:
    case RenderState::DepthEnable:
    case RenderState::DepthWriteEnable:
    case RenderState::StencilEnable:
    case RenderState::AlphaTestEnable:
    case RenderState::BlendEnable:
    case RenderState::FogEnable:
    case RenderState::RangeFogEnable:
    case RenderState::DitherEnable:
      return IsBool(v);
    case RenderState::DiffuseMaterialSource:
    case RenderState::SpecularMaterialSource:
    case RenderState::AmbientMaterialSource:
    case RenderState::EmissiveMaterialSource:
      return v <= 2;
    case RenderState::DepthFunc:
    case RenderState::StencilFunc:
    case RenderState::AlphaFunc:
      return IsCompare(v);
    case RenderState::StencilFail:
    case RenderState::StencilDepthFail:
    case RenderState::StencilPass:
      return v <= 7;
    case RenderState::AlphaRef:
      return v <= 255;
    case RenderState::SrcBlend:
    case RenderState::DestBlend:
      return v <= 10;
    case RenderState::FogVertexMode:
    case RenderState::FillMode:
      return v <= 1;
    case RenderState::CullMode:
      return v <= 2;
    case RenderState::ClipPlaneEnable:
      // Any mix of bits 0 to 5 passes: 0x21 is accepted, 0x40 is not.
      return v <= 0x3F;
    case RenderState::Ambient:
    case RenderState::StencilRef:
    case RenderState::StencilMask:
    case RenderState::StencilWriteMask:
    case RenderState::TextureFactor:
    case RenderState::FogColor:
    case RenderState::FogStart:
    case RenderState::FogEnd:
      // Every 32-bit pattern is accepted for these, so a wrong colour or fog distance is not
      // caught here.
      return true;
    case RenderState::Count:
      break;
  }
  return false;
}

bool ValidStageStateValue(StageState s, uint32_t v) {
  switch (s) {
    case StageState::ColorOp:
    case StageState::AlphaOp:
      return v < kTextureOpCount;
    case StageState::ColorArg1:
    case StageState::ColorArg2:
    case StageState::AlphaArg1:
    case StageState::AlphaArg2:
      return v <= 4;
    case StageState::TexCoordIndex:
      return v <= 7;
    case StageState::TexCoordGen:
      return v <= 3;
    case StageState::TransformFlags:
      return v <= 4;
    case StageState::AddressU:
    case StageState::AddressV:
      return v <= 1;
    case StageState::MinFilter:
    case StageState::MagFilter:
      // Zero is refused here but allowed for MipFilter below.
      return v >= 1 && v <= 2;
    case StageState::MipFilter:
      return v <= 2;
    case StageState::MaxMipLevel:
      return v <= 15;
    case StageState::MipLodBias:
      return true;
    case StageState::Count:
      break;
  }
  return false;
}

// Lights and enabledLights are emptied together, because an enabled index must have a light behind
// it. Look up any Light pointer again after this call.
void StateBlock::ResetToDefaults() {
  for (size_t i = 0; i < render.size(); ++i) render[i] = DefaultRenderState(static_cast<RenderState>(i));
  // Stage defaults are asked for per stage, since they may differ from one stage to the next.
  for (int st = 0; st < kStageCount; ++st)
    for (size_t i = 0; i < stage[st].size(); ++i)
      stage[st][i] = DefaultStageState(st, static_cast<StageState>(i));
  for (auto& t : transform) t = Matrix::Identity();
  material = Material{};
  clipPlanes = {};
  lights.clear();
  enabledLights.clear();
}

// The first failure decides the result. With ColorArg1 at 5 and MinFilter at 0 on stage 0, the
// answer is UnsupportedColorArg and the filter goes unreported. Transforms, material, lights and
// clip planes are not examined.
ValidateResult StateBlock::Validate() const {
  for (size_t i = 0; i < render.size(); ++i)
    if (!ValidRenderStateValue(static_cast<RenderState>(i), render[i]))
      return ValidateResult::ConflictingRenderState;
  for (int st = 0; st < kStageCount; ++st) {
    const uint32_t cop = S(st, StageState::ColorOp);
    if (cop >= kTextureOpCount) return ValidateResult::UnsupportedColorOperation;
    // A disabled colour operation ends the chain, so neither this stage's other values nor later
    // stages are checked. Stale values there still give Ok.
    if (cop == static_cast<uint32_t>(TextureOp::Disable)) break;
    if (!ValidStageStateValue(StageState::ColorArg1, S(st, StageState::ColorArg1)) ||
        !ValidStageStateValue(StageState::ColorArg2, S(st, StageState::ColorArg2)))
      return ValidateResult::UnsupportedColorArg;
    // The range test needs these operations to stay next to each other in the enum. One inserted
    // between them would be refused for alpha too.
    const uint32_t aop = S(st, StageState::AlphaOp);
    // The operations that combine colour with alpha exist for the colour channel only.
    if (aop >= kTextureOpCount || (aop >= static_cast<uint32_t>(TextureOp::ModulateAlphaAddColor) &&
                                   aop <= static_cast<uint32_t>(TextureOp::ModulateInvColorAddAlpha)))
      return ValidateResult::UnsupportedAlphaOperation;
    if (!ValidStageStateValue(StageState::AlphaArg1, S(st, StageState::AlphaArg1)) ||
        !ValidStageStateValue(StageState::AlphaArg2, S(st, StageState::AlphaArg2)))
      return ValidateResult::UnsupportedAlphaArg;
    for (StageState s : {StageState::MinFilter, StageState::MagFilter, StageState::MipFilter})
      if (!ValidStageStateValue(s, S(st, s))) return ValidateResult::UnsupportedTextureFilter;
    // MipLodBias is left out because any value is valid for it. A failure here gives the same
    // result as a bad render state.
    for (StageState s : {StageState::TexCoordIndex, StageState::TexCoordGen,
                         StageState::TransformFlags, StageState::AddressU, StageState::AddressV,
                         StageState::MaxMipLevel})
      if (!ValidStageStateValue(s, S(st, s))) return ValidateResult::ConflictingRenderState;
  }
  return ValidateResult::Ok;
}

// Unchanged tells the caller that nothing was altered. The limit counts lights switched on, not
// the index, so light 20 can be enabled with maxEnabled at 8.
StateBlock::LightSwitch StateBlock::EnableLight(uint32_t index, bool enable, size_t maxEnabled) {
  auto& en = enabledLights;
  const auto it = std::find(en.begin(), en.end(), index);
  if (!enable) {
    if (it == en.end()) return LightSwitch::Unchanged;
    en.erase(it);
    return LightSwitch::Changed;
  }
  // Tested before the limit, so enabling a light that is already on gives Unchanged even when the
  // list is full. It also keeps duplicates out, which is why one erase is enough to disable.
  if (it != en.end()) return LightSwitch::Unchanged;
  // Comes before the resize, so a refused call leaves lights untouched.
  if (en.size() >= maxEnabled) return LightSwitch::TooMany;
  // Enabling light 5 in an empty block makes six slots, with 0 to 4 left null. Code that walks
  // lights must expect nulls.
  if (lights.size() <= index) lights.resize(index + 1);
  if (!lights[index]) {
    auto l = std::make_unique<Light>();
    // A light enabled before it was set gets a white diffuse colour with a fourth component of 0.
    // One that already exists keeps its values.
    l->diffuse = {1, 1, 1, 0};
    lights[index] = std::move(l);
  }
  // The list follows the order of enabling, not the index: enabling 3 and then 1 gives {3, 1}.
  en.push_back(index);
  return LightSwitch::Changed;
}

}  // namespace port::gfx
