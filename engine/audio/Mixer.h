#pragma once

#include "engine/audio/Voice.h"
#include "engine/core/Mutex.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace zk {

// Mixes every playing voice in 32-bit stereo accumulators at 44100 Hz and writes the sum as
// 16-bit stereo samples.
class Mixer {
public:
    static constexpr int32_t mixRate = 44100;
    static constexpr int32_t mixBytesPerSecond = 176400;
    static constexpr size_t maxVoices = 256;

    void Add(Voice* voice);
    void Remove(Voice* voice);
    bool Contains(const Voice* voice);

    // Mixes bytes / 4 frames into the accumulator.
    void Mix(uint32_t bytes);
    // Mixes bytes / 4 frames and writes them, clamped, as 16-bit stereo into out.
    void MixInto(uint8_t* out, uint32_t bytes);

    const std::vector<std::pair<int32_t, int32_t>>& Accumulator() const { return accumulator; }

    std::vector<std::pair<int32_t, int32_t>> accumulator;
    int32_t frames = 0;
    std::vector<Voice*> finished;
    std::vector<Voice*> voices;
    Mutex mutex;

private:
    // Mixes one voice; answers false when it has finished.
    bool MixVoice(Voice& voice);
    bool AdvanceVoice(Voice& voice);
};

} // namespace zk
