#pragma once

// Shared by the audio tests: a temporary data directory, generated sounds, a log recorder, the
// sound factory's set-up and paced rendering of a loopback device.

#include "engine/audio/OggLoader.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/WavLoader.h"
#include "engine/core/Debugger.h"
#include "engine/core/SharedString.h"
#include "port/sound/Device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zk::testing {

// A fresh directory under the system's temporary directory, removed again at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zkaudioXXXXXX").string();
        char* made = mkdtemp(pattern.data());
        path_ = made != nullptr ? made : "";
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Interleaved 16-bit samples: a sine of hz in every channel (the right channel at half the
// amplitude so that channel order is visible), frames long.
inline std::vector<int16_t> Sine(uint16_t channels, uint32_t rate, uint32_t frames, float hz, float amplitude = 0.5f) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        double phase = 2.0 * 3.14159265358979 * hz * i / rate;
        for (uint16_t c = 0; c < channels; ++c) {
            double a = c == 0 ? amplitude : amplitude * 0.5;
            out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lround(std::sin(phase) * a * 32767.0));
        }
    }
    return out;
}

// Collects every line the debugger formats while it lives.
class LogRecorder {
public:
    LogRecorder() {
        Debugger::SetRecorder([this](int, std::string_view line) { lines.emplace_back(line); });
    }
    ~LogRecorder() { Debugger::SetRecorder(nullptr); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    size_t Count(const std::string& line) const {
        size_t n = 0;
        for (const std::string& l : lines) {
            n += l == line ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> lines;
};

// True when a command-line tool can be run.
inline bool HaveTool(const std::string& tool) {
    std::string probe = "command -v " + tool + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// The sound factory looking in dir alone, with the WAV and Ogg loaders.
inline void UseFactoryIn(const TempDir& dir) {
    SoundFactory::Clear();
    SoundFactory::AddDirectory(SharedString(dir.Path()));
    SoundFactory::AddLoader(std::make_unique<WavLoader>());
    SoundFactory::AddLoader(std::make_unique<OggLoader>());
}

// Renders a loopback device in steps of stepFrames. After each step sync() waits until the
// device's own threads (its mixer, the refill threads of its streams) have dealt with the
// output as it now stands, so what is mixed depends on the order of events alone, not on the
// speed of the machine. A step must stay within the lead those threads keep ahead of the output.
template <class Sync>
std::vector<float> RenderSynced(port::sound::Device& device, uint32_t rate, float seconds, size_t stepFrames,
                                Sync sync) {
    std::vector<float> mix(static_cast<size_t>(seconds * static_cast<float>(rate)) * 2);
    for (size_t at = 0; at < mix.size() / 2; at += stepFrames) {
        size_t n = std::min(stepFrames, mix.size() / 2 - at);
        device.Render(mix.data() + at * 2, static_cast<uint32_t>(n));
        sync();
    }
    return mix;
}

// The level of the left channel over frames frames from first.
inline float RmsLeft(const std::vector<float>& mix, size_t first, size_t frames) {
    double sum = 0.0;
    for (size_t i = first; i < first + frames; ++i) {
        sum += double(mix[i * 2]) * mix[i * 2];
    }
    return static_cast<float>(std::sqrt(sum / double(frames)));
}

} // namespace zk::testing
