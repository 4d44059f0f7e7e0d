#pragma once

#include <cstdint>

namespace port::sound {

// Volumes are attenuations in hundredths of a decibel: 0 is full volume, -10000 is the quietest.
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kVolumeMin = -10000;
// Pans are attenuations of the opposite channel in hundredths of a decibel: -10000 is fully left.
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 100000;

// Linear amplitude of an attenuation given in hundredths of a decibel: 10^(value / 2000).
float GainFromHundredths(int32_t hundredths);

} // namespace port::sound
