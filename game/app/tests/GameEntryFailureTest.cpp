// The whole entry in a child process whose render device cannot be had: it says so in one line,
// shuts down in order and ends with exit code 1. Each case runs in a fork of this process, so
// the engine it makes does not outlive the case.

#include "game/app/GameEntry.h"
#include "game/program/ProgramServices.h"

#include "engine/render/D3D8RenderFacility.h"
#include "engine/services/EngineServices.h"
#include "port/gfx/RecordingDevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<D3D8RenderFacility> NoFacility() { return nullptr; }

// A facility whose device the driver refuses to create.
std::unique_ptr<D3D8RenderFacility> RefusingFacility() {
    port::gfx::RecordingScript script;
    script.failCreateDevice = true;
    return std::make_unique<D3D8RenderFacility>(std::make_unique<port::gfx::RecordingDriver>(script), AppWindow());
}

std::vector<std::string> LogLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(GameEntryFailure, NoRenderDeviceEndsWithOneLineAndExitCode1) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* what;
        RenderFacilityCreator create;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"not created", &NoFacility,
         {" ", "Stage 1", "Corvane II cannot start: no render device could be created", "Shutting down..."}},
        {"not initialised", &RefusingFacility,
         {" ", "Stage 1", "Stage 2", "Corvane II cannot start: the render device could not be initialised",
          "Shutting down..."}},
    };
    const fs::path saved = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path scratch = fs::temp_directory_path() / ("zkentry_" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch / "config");
        fs::current_path(scratch);
        ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);

        StartupOptions options = ParseCommandLine("-F -M -S");
        EXPECT_EXIT(std::exit(RunGame(options, InstallProgramServices, c.create)), ::testing::ExitedWithCode(1),
                    "Corvane II cannot start");
        EXPECT_EQ(LogLines(scratch / "zkConsole.log"), c.log);

        fs::current_path(saved);
        fs::remove_all(scratch);
    }
}

}  // namespace
}  // namespace zk
