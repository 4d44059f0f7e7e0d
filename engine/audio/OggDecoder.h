#pragma once

#include "engine/audio/SoundDecoder.h"
#include "engine/core/SharedString.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <memory>

namespace zk {

struct SoundDesc;

// Ogg Vorbis decoded to 16-bit signed little-endian PCM. A file vorbisfile does not accept is
// logged and leaves a decoder with no format.
class OggDecoder : public SoundDecoder {
public:
    explicit OggDecoder(const SoundDesc& desc);
    ~OggDecoder() override;
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    uint32_t Read(uint8_t* buffer, uint32_t bytes) override;
    void Seek() override;
    void Rewind() override;

    // Largest sound accepted: the stated length of a stream is not trusted without bound.
    static constexpr uint64_t kMaxDataBytes = 256u * 1024u * 1024u;

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // The file is closed once, here; vorbisfile is given no close function.
    std::unique_ptr<std::FILE, FileCloser> file_;
    OggVorbis_File vorbisFile_{};
    bool open_ = false;
};

} // namespace zk
