#pragma once

#include "engine/audio/SoundDecoder.h"
#include "engine/core/FileStream.h"
#include "engine/core/SharedString.h"

#include <memory>

namespace zk {

struct SoundDesc;

// PCM data of a RIFF WAVE file: "RIFF", "WAVE", a 16-byte "fmt " chunk of PCM, then the "data"
// chunk, with any other chunks between the two skipped. A file that does not match is logged and
// leaves a decoder with no format.
class WavDecoder : public SoundDecoder {
public:
    explicit WavDecoder(const SoundDesc& desc);

    uint32_t Read(uint8_t* buffer, uint32_t bytes) override;
    void Seek() override {}
    void Rewind() override;

    uint32_t DataStart() const { return dataStart_; }

private:
    SharedString path_;
    std::unique_ptr<FileStream> stream_;
    uint32_t dataStart_ = 0;
    uint32_t position_ = 0;
};

} // namespace zk
