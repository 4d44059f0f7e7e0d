#pragma once

#include "port/sound/WaveFormat.h"

#include <cstdint>

namespace zk {

// The PCM format of a sound, as in a PCM wave header.
using SoundFormat = port::sound::WaveFormat;

// A source of PCM sound data, read in pieces and rewound.
class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    // Writes up to bytes of sound into buffer and answers how many were written. At the end of the
    // data a looping decoder starts again at the beginning; otherwise the rest is filled with zeros.
    virtual uint32_t Read(uint8_t* buffer, uint32_t bytes) = 0;
    // Back to the first sample.
    virtual void Seek() = 0;
    // Back to the start of the data.
    virtual void Rewind() = 0;

    // True when the decoder could describe its data (a format the device can be asked for).
    bool HasFormat() const { return format.formatTag != 0; }

    uint32_t reserved = 0;
    bool loop = false;
    SoundFormat format;
    uint32_t dataSize = 0;  // bytes of PCM data
};

// One second of silence: what a sound plays when its file could not be found or decoded.
class SilentDecoder : public SoundDecoder {
public:
    SilentDecoder();
    uint32_t Read(uint8_t* buffer, uint32_t bytes) override;
    void Seek() override {}
    void Rewind() override {}
};

// Reads a whole sound: repeated reads until bytes are filled or a read delivers nothing (then the
// rest is zero-filled, silence in the format's own encoding). Answers the bytes delivered.
uint32_t ReadWhole(SoundDecoder& decoder, uint8_t* buffer, uint32_t bytes);

} // namespace zk
