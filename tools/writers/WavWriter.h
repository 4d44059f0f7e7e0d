#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zk {

// Writes PCM sound as a RIFF WAVE file: "RIFF", "WAVE", a 16-byte PCM "fmt " chunk and the
// "data" chunk. Fixtures can bend the layout: extra chunks before the data (which the loader
// skips, as other tools write them) and odd format chunks.
class WavWriter {
public:
    WavWriter(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample)
        : channels_(channels), rate_(samplesPerSecond), bits_(bitsPerSample) {}

    // A chunk written between "fmt " and "data" (four-character id, then its bytes).
    void AddChunk(const std::string& id, const std::vector<uint8_t>& bytes);
    // Size stored in the "fmt " chunk header; anything above 16 pads the chunk with zeros.
    void SetFormatChunkSize(uint32_t size) { fmtSize_ = size; }
    void SetFormatTag(uint16_t tag) { tag_ = tag; }
    // Size stored in the "data" chunk header instead of the real one.
    void SetDeclaredDataSize(uint32_t size) {
        declaredData_ = size;
        declare_ = true;
    }

    // The whole file for these PCM bytes (samples interleaved, 8-bit unsigned or 16-bit signed).
    std::vector<uint8_t> Encode(const std::vector<uint8_t>& pcm) const;
    // 16-bit samples, interleaved.
    std::vector<uint8_t> Encode(const std::vector<int16_t>& samples) const;
    bool Write(const SharedString& path, const std::vector<uint8_t>& pcm) const;
    bool Write(const SharedString& path, const std::vector<int16_t>& samples) const;

private:
    uint16_t channels_;
    uint32_t rate_;
    uint16_t bits_;
    uint16_t tag_ = 1;
    uint32_t fmtSize_ = 16;
    uint32_t declaredData_ = 0;
    bool declare_ = false;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks_;
};

} // namespace zk
