#pragma once

// Shared by the audio tests: a temporary data directory, generated sounds and a log recorder.

#include "engine/core/Debugger.h"
#include "engine/core/SharedString.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

} // namespace zk::testing
