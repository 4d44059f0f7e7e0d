// The program's wiring: it installs every service through which a lower game area reaches a
// higher one, and the program's start refuses to go on without any of them: one level-1 line
// naming the missing service, the usual shutdown, exit code 1. The start-up cases run the whole
// entry in a fork of this process, so the engine it makes does not outlive the case.
#include "game/program/ProgramServices.h"

#include "game/app/GameApp.h"
#include "game/app/GameEntry.h"
#include "game/app/PilotRoster.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"

#include "engine/render/D3D8RenderFacility.h"
#include "engine/services/EngineServices.h"
#include "port/gfx/RecordingDevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;

TEST(ProgramWiring, LeavesNoServiceOut) {
    InstallGameServices(GameServices{});
    app::InstallPilotRoster(nullptr);
    EXPECT_STREQ(MissingProgramService(), "missionRunner") << "nothing is installed before the wiring";
    GameApp app;
    InstallProgramServices(app);
    EXPECT_EQ(MissingProgramService(), nullptr);
    // The application answers through the services as the world, the units and the missions ask.
    GameAppServices* services = InstalledGameServices().app;
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->GetMissionLoadingScreen(), &app.missionLoadingScreen);
    EXPECT_EQ(services->GetEffectsGroup(), &app.effectsGroup);
    services->CountPlayerKill();
    EXPECT_EQ(app.killCount, 1);
}

// A working render device, recorded.
std::unique_ptr<D3D8RenderFacility> RecordedFacility() {
    return std::make_unique<D3D8RenderFacility>(std::make_unique<port::gfx::RecordingDriver>(port::gfx::RecordingScript{}),
                                                AppWindow());
}

// The program's wiring with one service taken out again.
void WithoutTheShips(GameApp& app) {
    InstallProgramServices(app);
    GameServices services = InstalledGameServices();
    services.ship = nullptr;
    InstallGameServices(std::move(services));
}
void WithoutThePilots(GameApp& app) {
    InstallProgramServices(app);
    app::InstallPilotRoster(nullptr);
}
void WithoutTheApplication(GameApp& app) {
    InstallProgramServices(app);
    GameServices services = InstalledGameServices();
    services.app = nullptr;
    InstallGameServices(std::move(services));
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

TEST(ProgramWiring, AStartWithoutAServiceEndsWithOneLineNamingItAndExitCode1) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        ProgramWiring wire;
        const char* missing;
    };
    const Case cases[] = {
        {nullptr, "missionRunner"},
        {&WithoutTheShips, "ship"},
        {&WithoutTheApplication, "app"},
        {&WithoutThePilots, "pilotRoster"},
    };
    const fs::path saved = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        const fs::path scratch = fs::temp_directory_path() / ("zkwiring_" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch / "config");
        fs::current_path(scratch);
        ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);

        const std::string line = std::string("Corvane II cannot start: the program service ") + c.missing +
                                 " is not installed";
        const StartupOptions options = ParseCommandLine("-F -M -S -W1");
        EXPECT_EXIT(std::exit(RunGame(options, c.wire, &RecordedFacility)), ::testing::ExitedWithCode(1), line);
        const std::vector<std::string> log = LogLines(scratch / "zkConsole.log");
        EXPECT_EQ(std::count(log.begin(), log.end(), line), 1);
        EXPECT_NE(std::find(log.begin(), log.end(), "Stage 4.2"), log.end());
        EXPECT_EQ(std::find(log.begin(), log.end(), "Stage 5"), log.end()) << "no main loop";
        EXPECT_EQ(log.empty() ? std::string() : log.back(), "Shutting down...");

        fs::current_path(saved);
        fs::remove_all(scratch);
    }
}

}  // namespace
}  // namespace zk
