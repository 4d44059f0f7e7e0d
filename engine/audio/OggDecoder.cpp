/*
 * Decodes an Ogg Vorbis file into interleaved 16-bit samples. The constructor opens and checks the
 * file and fills in the format and the full decoded size; Read then hands out the data piece by
 * piece, starting over at the end while looping is on. If the file cannot be opened, Read gives
 * silence and answers 0.
 */
#include "engine/audio/OggDecoder.h"
#include "engine/audio/SoundDesc.h"
#include "engine/audio/VorbisSetupCheck.h"
#include "engine/core/Debugger.h"
#include "engine/core/PathResolver.h"

#include <climits>
#include <cstring>
#include <string>

namespace zk {

namespace {

// A decoding error (a hole in the stream) is skipped this many times before a read gives up.
constexpr int kErrorRetries = 8;

size_t ReadFile(void* buffer, size_t size, size_t count, void* file) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}

int SeekFile(void* file, ogg_int64_t offset, int whence) {
    return fseeko(static_cast<std::FILE*>(file), static_cast<off_t>(offset), whence);
}

long TellFile(void* file) { return static_cast<long>(ftello(static_cast<std::FILE*>(file))); }

} // namespace

OggDecoder::OggDecoder(const SoundDesc& desc) {
    std::string real;
    if (PathResolver::Resolve(desc.path.View(), real)) {
        file_.reset(std::fopen(real.c_str(), "rb"));
    }
    // There is no close callback, so ov_clear leaves the handle alone and file_ remains its only
    // owner.
    ov_callbacks callbacks{ReadFile, SeekFile, nullptr, TellFile};
    if (file_ == nullptr || !VorbisSetupUsable(file_.get()) ||
        ov_open_callbacks(file_.get(), &vorbisFile_, nullptr, 0, callbacks) < 0) {
        Debugger::Get().Printf("OGGLOADER: %s is not a valid OGG file", desc.path.CStr());
        return;
    }
    // Set before the checks below, so the destructor also clears a decoder whose format was
    // refused.
    open_ = true;
    ov_comment(&vorbisFile_, -1);
    const vorbis_info* info = ov_info(&vorbisFile_, -1);
    ogg_int64_t samples = ov_pcm_total(&vorbisFile_, -1);
    // A negative total is an error code and must be ruled out before the unsigned cast. The
    // product is formed in 64 bits, so a huge length cannot wrap round and pass the limit.
    if (info == nullptr || info->channels < 1 || info->rate < 1 || samples < 0 ||
        static_cast<uint64_t>(samples) * static_cast<uint64_t>(info->channels) * 2u > kMaxDataBytes) {
        Debugger::Get().Printf("OGGLOADER: %s is not a valid OGG file", desc.path.CStr());
        return;
    }
    ov_time_total(&vorbisFile_, -1);
    format.formatTag = 1;
    format.channels = static_cast<uint16_t>(info->channels);
    format.samplesPerSecond = static_cast<uint32_t>(info->rate);
    format.averageBytesPerSecond = format.channels * format.samplesPerSecond * 2u;
    format.blockAlign = static_cast<uint16_t>(format.channels * 2u);
    format.bitsPerSample = 16;
    // The exact sample count, not the rounded playing time.
    dataSize = static_cast<uint32_t>(static_cast<uint64_t>(samples) * format.blockAlign);
    loop = true;
}

OggDecoder::~OggDecoder() {
    // Runs before file_ is destroyed, while the handle is still open.
    if (open_) {
        ov_clear(&vorbisFile_);
    }
}

// Answers the number of bytes decoded, often fewer than asked for, so a caller that wants a full
// buffer must call again. The rest of the buffer is then left untouched; only a read that yields
// nothing zeroes all of it.
uint32_t OggDecoder::Read(uint8_t* buffer, uint32_t bytes) {
    if (bytes == 0) {
        return 0;
    }
    if (!open_ || !HasFormat()) {
        std::memset(buffer, 0, bytes);
        return 0;
    }
    int ask = bytes > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
    bool rewound = false;
    for (int errors = 0; errors <= kErrorRetries;) {
        int section = 0;
        // The arguments ask for little-endian, 2-byte, signed samples.
        long got = ov_read(&vorbisFile_, reinterpret_cast<char*>(buffer), ask, 0, 2, 1, &section);
        if (got > 0) {
            return static_cast<uint32_t>(got);
        }
        if (got < 0) {
            ++errors;
            continue;
        }
        // The end of the stream: a looping decoder starts again, once per request, so a stream
        // that yields nothing at all ends the read instead of going round for ever.
        if (!loop || rewound) {
            break;
        }
        Rewind();
        rewound = true;
    }
    std::memset(buffer, 0, bytes);
    return 0;
}

void OggDecoder::Seek() {
    if (open_) {
        ov_pcm_seek(&vorbisFile_, 0);
    }
}

void OggDecoder::Rewind() {
    if (open_) {
        // Goes to a byte offset in the compressed file, where Seek goes to a sample position.
        ov_raw_seek(&vorbisFile_, 0);
    }
}

} // namespace zk
