#pragma once

#include <cstdint>

namespace port::sound {

// The PCM format record sounds are described with: the fields of a PCM wave header.
struct WaveFormat {
    uint16_t formatTag = 0;       // 1 = PCM, the only encoding a buffer accepts
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

// True for the layouts a buffer can play: PCM, mono or stereo, 8 or 16 bits, a block alignment
// and a byte rate that match, and a rate a mixer can resample from.
bool IsPlayableFormat(const WaveFormat& format);

} // namespace port::sound
