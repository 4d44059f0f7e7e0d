#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <vector>

namespace zk {

// Encodes 16-bit PCM as Ogg Vorbis (variable bit rate at a quality from -0.1 to 1.0).
class OggWriter {
public:
    OggWriter(uint16_t channels, uint32_t samplesPerSecond, float quality = 0.4f)
        : channels_(channels), rate_(samplesPerSecond), quality_(quality) {}

    // The whole file for these samples (interleaved); empty when the encoder refuses the format.
    std::vector<uint8_t> Encode(const std::vector<int16_t>& samples) const;
    bool Write(const SharedString& path, const std::vector<int16_t>& samples) const;

private:
    uint16_t channels_;
    uint32_t rate_;
    float quality_;
};

} // namespace zk
