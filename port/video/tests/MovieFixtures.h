#pragma once

// Damaged and unplayable movie files for the tests: a truncated copy of a movie, bytes of
// noise, and hand-made AVI files with one video stream of a chosen four-character code and
// declared frame size.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace port::video::testing {

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first `keep` bytes of a movie.
inline std::vector<uint8_t> Truncated(const std::vector<uint8_t>& movie, size_t keep) {
    return std::vector<uint8_t>(movie.begin(), movie.begin() + static_cast<long>(std::min(keep, movie.size())));
}

// Bytes from a fixed-seed generator: nothing a demuxer recognises.
inline std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed;
    for (uint8_t& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

class RiffBuilder {
public:
    void Tag(const char* four) { bytes.insert(bytes.end(), four, four + 4); }
    void U16(uint32_t v) {
        for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Starts a chunk (or a LIST with its type) and answers where its size goes.
    size_t Open(const char* id, const char* listType = nullptr) {
        Tag(id);
        const size_t at = bytes.size();
        U32(0);
        if (listType) Tag(listType);
        return at;
    }
    void Close(size_t at) {
        if (bytes.size() % 2) bytes.push_back(0);
        const uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    }
    std::vector<uint8_t> bytes;
};

// An AVI with one video stream of `frames` frames at 25 per second, each `payload` bytes of
// filler, whose header declares the given code and size.
inline std::vector<uint8_t> OneStreamAvi(const char* fourcc, uint32_t width, uint32_t height, int frames = 3,
                                         size_t payload = 64) {
    RiffBuilder r;
    const size_t riff = r.Open("RIFF", "AVI ");
    const size_t hdrl = r.Open("LIST", "hdrl");
    const size_t avih = r.Open("avih");
    r.U32(40000);  // microseconds a frame
    r.U32(0);
    r.U32(0);
    r.U32(0x10);  // has an index
    r.U32(static_cast<uint32_t>(frames));
    r.U32(0);
    r.U32(1);  // streams
    r.U32(static_cast<uint32_t>(payload));
    r.U32(width);
    r.U32(height);
    for (int i = 0; i < 4; ++i) r.U32(0);
    r.Close(avih);
    const size_t strl = r.Open("LIST", "strl");
    const size_t strh = r.Open("strh");
    r.Tag("vids");
    r.Tag(fourcc);
    r.U32(0);
    r.U16(0);
    r.U16(0);
    r.U32(0);
    r.U32(1);   // scale
    r.U32(25);  // rate
    r.U32(0);
    r.U32(static_cast<uint32_t>(frames));
    r.U32(static_cast<uint32_t>(payload));
    r.U32(0xFFFFFFFFu);
    r.U32(0);
    r.U16(0);
    r.U16(0);
    r.U16(width);
    r.U16(height);
    r.Close(strh);
    const size_t strf = r.Open("strf");
    r.U32(40);
    r.U32(width);
    r.U32(height);
    r.U16(1);
    r.U16(24);
    r.Tag(fourcc);
    r.U32(static_cast<uint32_t>(payload));
    for (int i = 0; i < 4; ++i) r.U32(0);
    r.Close(strf);
    r.Close(strl);
    r.Close(hdrl);
    const size_t movi = r.Open("LIST", "movi");
    std::vector<uint32_t> offsets;
    for (int f = 0; f < frames; ++f) {
        offsets.push_back(static_cast<uint32_t>(r.bytes.size() - (movi + 4)));
        const size_t chunk = r.Open("00dc");
        for (size_t i = 0; i < payload; ++i) r.bytes.push_back(static_cast<uint8_t>(i * 7 + static_cast<size_t>(f)));
        r.Close(chunk);
    }
    r.Close(movi);
    const size_t idx1 = r.Open("idx1");
    for (uint32_t offset : offsets) {
        r.Tag("00dc");
        r.U32(0x10);
        r.U32(offset);
        r.U32(static_cast<uint32_t>(payload));
    }
    r.Close(idx1);
    r.Close(riff);
    return r.bytes;
}

}  // namespace port::video::testing
