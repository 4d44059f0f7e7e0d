#pragma once
// The device state both back ends keep: render and stage states, transforms, material,
// lights, clip planes. Values are stored as given; the Valid* checks tell whether a value lies
// inside its enumeration, and users of a value fall back to a safe one when it does not.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "port/gfx/Types.h"

namespace port::gfx {

inline constexpr int kStageCount = 8;
inline constexpr int kClipPlaneCount = 6;

bool ValidRenderStateValue(RenderState s, uint32_t v);
bool ValidStageStateValue(StageState s, uint32_t v);

struct StateBlock {
  std::array<uint32_t, static_cast<size_t>(RenderState::Count)> render{};
  std::array<std::array<uint32_t, static_cast<size_t>(StageState::Count)>, kStageCount> stage{};
  std::array<Matrix, static_cast<size_t>(TransformKind::Count)> transform{};
  Material material;
  std::array<Plane, kClipPlaneCount> clipPlanes{};
  // Lights by index; slots grow on demand up to Device::kMaxLightIndex.
  std::vector<std::unique_ptr<Light>> lights;
  std::vector<uint32_t> enabledLights;  // in enabling order

  StateBlock() { ResetToDefaults(); }
  void ResetToDefaults();

  uint32_t R(RenderState s) const { return render[static_cast<size_t>(s)]; }
  uint32_t S(int st, StageState s) const { return stage[st][static_cast<size_t>(s)]; }
  const Matrix& T(TransformKind k) const { return transform[static_cast<size_t>(k)]; }

  enum class LightSwitch { Unchanged, Changed, TooMany };
  // Turns light index on or off. A light enabled before it was ever set gets the default light,
  // as a set would; TooMany when maxEnabled lights are on already.
  LightSwitch EnableLight(uint32_t index, bool enable, size_t maxEnabled);

  // Validate() of the device: the first problem in the current state, stage by stage.
  ValidateResult Validate() const;
};

}  // namespace port::gfx
