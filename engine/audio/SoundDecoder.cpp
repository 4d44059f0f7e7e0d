/*
 * Supplies silence as a sound and gathers a whole sound from a decoder that delivers it in pieces.
 */
#include "engine/audio/SoundDecoder.h"

#include <cstring>

namespace zk {

SilentDecoder::SilentDecoder() {
    format.formatTag = 1;
    format.channels = 1;
    format.samplesPerSecond = 22050;
    // 22050 mono samples of 2 bytes make 44100 bytes a second.
    format.averageBytesPerSecond = 44100;
    format.blockAlign = 2;
    format.bitsPerSample = 16;
    dataSize = 44100;
}

uint32_t SilentDecoder::Read(uint8_t* buffer, uint32_t bytes) {
    std::memset(buffer, 0, bytes);
    return bytes;
}

uint32_t ReadWhole(SoundDecoder& decoder, uint8_t* buffer, uint32_t bytes) {
    uint32_t done = 0;
    while (done < bytes) {
        uint32_t got = decoder.Read(buffer + done, bytes - done);
        // A count above the space left would carry done past the buffer, so it ends the reading.
        if (got == 0 || got > bytes - done) {
            break;
        }
        done += got;
    }
    if (done < bytes) {
        // 8-bit PCM is unsigned with its middle at 0x80.
        std::memset(buffer + done, decoder.format.bitsPerSample == 8 ? 0x80 : 0, bytes - done);
    }
    return done;
}

} // namespace zk
