#pragma once

#include <cstdint>
#include <vector>

namespace zk {

// Decoded PCM shared by the voices that play it (the software-mixing device).
struct SoundSource {
    std::vector<uint8_t> data;
    int32_t frames = 0;
    int32_t rate = 0;
    bool stereo = false;
    bool sixteenBit = true;

    int32_t BytesPerFrame() const { return (stereo ? 2 : 1) * (sixteenBit ? 2 : 1); }
};

} // namespace zk
