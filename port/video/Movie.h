#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace port::video {

// Where a movie's bytes come from: a file, or bytes in memory (tests, the fuzzer).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to size bytes into out; 0 at the end, -1 on a read fault.
    virtual int Read(uint8_t* out, int size) = 0;
    // Moves to offset from the start; false when it lies outside the source.
    virtual bool SeekTo(int64_t offset) = 0;
    virtual int64_t Position() const = 0;
    virtual int64_t Size() const = 0;
};

// Null when the file cannot be opened for reading.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);
// Reads the bytes in place: they must outlive the source.
std::unique_ptr<ByteSource> MemorySource(std::span<const uint8_t> bytes);

// What the decoded frames and sound are converted to.
struct OutputFormat {
    int width = 0;
    int height = 0;
    uint32_t audioRate = 44100;
    int audioChannels = 2;  // 1 or 2
    bool audio = true;      // false: the sound stream is not decoded at all
    // true: pictures in B, G, R, A bytes, the 0xAARRGGBB words a texture loads as they stand.
    bool bgra = false;
};

// A frame at the output size: R, G, B, A bytes (B, G, R, A when the output asks for them), rows
// top to bottom, shown at `time` seconds.
struct Picture {
    double time = 0.0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// 16-bit samples at the output rate, channels interleaved, starting at `time` seconds.
struct SoundBlock {
    double time = 0.0;
    std::vector<int16_t> samples;
};

// Frames declared or decoded larger than this on either side are refused.
constexpr int kMaxFrameSide = 4096;

// One movie being decoded: the best video stream (and the best sound stream, when wanted),
// pulled a frame or a block of sound at a time in the file's order. Every fault of the file
// (cannot be read, no video stream, no decoder, a frame too large, damaged data) is reported
// as text, never thrown. One thread at a time.
class Movie {
public:
    enum class Item { Picture, Sound, End, Fault };

    // Null with why set when the source holds no playable movie.
    static std::unique_ptr<Movie> Open(std::unique_ptr<ByteSource> source, const OutputFormat& output,
                                       std::string& why);
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // Decodes until one picture or one block of sound is ready, the movie ends or a fault stops
    // it. After End or Fault every call answers the same.
    Item Next();
    // The picture or sound Next answered last; taking it leaves an empty one behind.
    Picture& CurrentPicture();
    SoundBlock& CurrentSound();
    // Why the last Next answered Fault.
    const std::string& FaultText() const;

    bool HasSound() const;
    int SourceWidth() const;
    int SourceHeight() const;
    const OutputFormat& Output() const;

private:
    struct State;
    explicit Movie(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace port::video
