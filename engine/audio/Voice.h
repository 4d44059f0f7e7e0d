#pragma once

#include "engine/audio/SoundSource.h"

#include <cstdint>
#include <memory>

namespace zk {

// One playing instance of a source in the software mixer. Gains are scaled by 65535 for
// 16-bit sources and by 255 for 8-bit ones.
struct Voice {
    std::shared_ptr<SoundSource> source;
    int32_t leftGain = 0;
    int32_t rightGain = 0;
    float pitch = 1.0f;
    int32_t position = 0;  // frame
    int32_t loop = 1;      // -1 loops for ever, n > 0 plays n times
    bool inMixer = false;
    // What the mixer ranks voices by when there are more than it mixes.
    float priority = 0.5f;
    float volume = 1.0f;

    // Gains from a volume (0..1) and a pan (-1 left to +1 right) for this voice's source.
    void SetGains(float volume, float pan);
};

} // namespace zk
