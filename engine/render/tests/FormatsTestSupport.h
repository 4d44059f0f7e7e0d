#pragma once

// Shared by the ZKT and ZKM reader tests: a scratch directory per test and a capture of the
// lines the debugger formats.
#include "engine/core/Debugger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace formats_test {

class ScratchDir {
public:
    ScratchDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("zkformats_") + info->test_suite_name() + "_" + info->name() + "_" +
                           std::to_string(::getpid());
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Path(const std::string& file) const { return (path_ / file).string(); }

private:
    std::filesystem::path path_;
};

// Every line Log or Printf formats while it lives.
class LogCapture {
public:
    LogCapture()
    {
        zk::Debugger::SetRecorder([this](int, std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { zk::Debugger::SetRecorder(nullptr); }

    std::vector<std::string> lines;
};

}  // namespace formats_test
