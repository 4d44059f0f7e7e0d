// Mission files of any bytes: the runner loads a file whole or not at all. Each input is read once
// as it is and once laid over a valid mission file (bytes XORed in from an offset the input
// chooses), so that short runs reach the root behind the settings.
#include "game/mission/Mission.h"
#include "game/mission/MissionRunner.h"

#include "engine/render/fuzz/FuzzSupport.h"
#include "tools/writers/MissionWriter.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void EnterScratchFolder()
{
    static const bool entered = [] {
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("zkmissionfuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Misc");
        std::filesystem::current_path(root);
        return true;
    }();
    (void)entered;
}

std::vector<uint8_t> ValidFile()
{
    zk::MissionWriter writer;
    zk::MissionSettingsFields fields;
    fields.firstText = "Fuzz";
    fields.briefingKey = 31000;
    fields.mapKind = 2;
    fields.playerStart = zk::Vector3(0, 2000, 0);
    fields.skyName = "Clear";
    zk::MissionRecord* settings = writer.Settings(fields);
    return writer.EncodeMission(settings, writer.Root(settings, {}));
}

void ReadOne(zk::mission::MissionRunner& runner, const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen("Misc/FUZZ.YPM", "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // No fighter manager: only the reader and the start run.
    const bool loaded = runner.Load(zk::SharedString("Misc\\FUZZ.YPM"));
    // A loaded mission has its root current; a rejected file leaves no mission behind.
    if (loaded) {
        if (runner.Root() == nullptr || zk::mission::Mission::Current() != runner.Root())
            __builtin_trap();
        runner.Update();
        (void)runner.GetMapKind();
    } else if (runner.Root() != nullptr || zk::mission::Mission::Current() != nullptr) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    static zk::fuzz::DroppingView view;
    zk::Debugger::Get().SetView(&view);
    EnterScratchFolder();
    static zk::mission::MissionRunner runner(nullptr);
    ReadOne(runner, data, size);
    static const std::vector<uint8_t> valid = ValidFile();
    std::vector<uint8_t> laid = valid;
    if (size > 0) {
        const size_t at = data[0] % laid.size();
        for (size_t i = 1; i < size && at + i - 1 < laid.size(); ++i)
            laid[at + i - 1] ^= data[i];
    }
    ReadOne(runner, laid.data(), laid.size());
    return 0;
}
