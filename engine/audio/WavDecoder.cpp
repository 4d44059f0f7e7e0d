#include "engine/audio/WavDecoder.h"
#include "engine/audio/SoundDesc.h"
#include "engine/core/Debugger.h"

#include <algorithm>
#include <cstring>

namespace zk {

namespace {

bool ReadTag(FileStream& stream, const char* tag) {
    char bytes[4] = {};
    stream.Read(bytes, 4);
    return std::memcmp(bytes, tag, 4) == 0;
}

} // namespace

WavDecoder::WavDecoder(const SoundDesc& desc) : path_(desc.path), stream_(std::make_unique<FileStream>(desc.path)) {
    Debugger& log = Debugger::Get();
    FileStream& s = *stream_;
    const char* path = path_.CStr();
    if (!ReadTag(s, "RIFF")) {
        log.Printf("%s is not an audiofile", path);
        return;
    }
    s.ReadInt();  // RIFF size: not compared
    if (!ReadTag(s, "WAVE")) {
        log.Printf("%s is not a wave file", path);
        return;
    }
    if (!ReadTag(s, "fmt ")) {
        log.Printf("%s has no header", path);
        return;
    }
    if (s.ReadInt() != 16) {
        log.Printf("%s has an invalid header", path);
        return;
    }
    SoundFormat read;
    read.formatTag = static_cast<uint16_t>(s.ReadShort());
    if (read.formatTag != 1) {
        log.Printf("%s doesn't have PCM encoding", path);
        return;
    }
    read.channels = static_cast<uint16_t>(s.ReadShort());
    read.samplesPerSecond = static_cast<uint32_t>(s.ReadInt());
    read.averageBytesPerSecond = static_cast<uint32_t>(s.ReadInt());
    read.blockAlign = static_cast<uint16_t>(s.ReadShort());
    read.bitsPerSample = static_cast<uint16_t>(s.ReadShort());
    // Writers may put chunks of their own (a LIST of tags, a fact chunk) before the data: they
    // are not sound and are stepped over, each padded to an even size as RIFF lays them out.
    uint32_t declared = 0;
    for (;;) {
        bool isData = ReadTag(s, "data");
        declared = static_cast<uint32_t>(s.ReadInt());
        if (s.ReadPastEnd()) {
            log.Printf("%s has no data", path);
            return;
        }
        if (isData) {
            break;
        }
        uint64_t skipped = uint64_t{declared} + (declared & 1u);
        if (skipped > static_cast<uint64_t>(s.Remaining())) {
            log.Printf("%s has no data", path);
            return;
        }
        s.Skip(static_cast<int32_t>(skipped));
    }
    format = read;
    // The header's data size is not trusted beyond the bytes really in the file.
    dataSize = std::min(declared, static_cast<uint32_t>(s.Remaining()));
    dataStart_ = static_cast<uint32_t>(s.Position());
    position_ = 0;
    loop = true;
}

uint32_t WavDecoder::Read(uint8_t* buffer, uint32_t bytes) {
    uint32_t done = 0;
    int64_t wholeAt = -1;  // where in buffer a pass over the whole data begins, once there is one
    while (done < bytes) {
        if (position_ == 0) {
            wholeAt = done;
        }
        uint32_t chunk = std::min(dataSize - position_, bytes - done);
        if (chunk > 0) {
            stream_->Read(buffer + done, static_cast<int32_t>(chunk));
            position_ += chunk;
            done += chunk;
        }
        if (done == bytes) {
            break;
        }
        if (!loop || dataSize == 0) {
            // The rest of the request is silence; an empty sound has nothing to start again with.
            std::memset(buffer + done, 0, bytes - done);
            break;
        }
        if (wholeAt >= 0 && position_ == dataSize) {
            // The whole sound is already in the buffer: repeat it from there instead of going
            // back to the file for every round.
            uint32_t copied = 0;
            while (done < bytes) {
                copied = std::min(dataSize, bytes - done);
                std::memcpy(buffer + done, buffer + wholeAt, copied);
                done += copied;
            }
            if (copied < dataSize) {
                Rewind();
                stream_->Skip(static_cast<int32_t>(copied));
                position_ = copied;
            }
            break;
        }
        Rewind();
    }
    return done;
}

void WavDecoder::Rewind() {
    // The stream reads forwards only: start again from the top of the file.
    stream_ = std::make_unique<FileStream>(path_);
    stream_->Skip(static_cast<int32_t>(dataStart_));
    position_ = 0;
}

} // namespace zk
