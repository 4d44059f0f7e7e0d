// Mission files of any bytes: the runner loads a file whole or not at all. Each input is read once
// as it is and once laid over a valid mission file (bytes XORed in from an offset the input
// chooses), so that short runs reach the root behind the settings.
#include "game/mission/Mission.h"
#include "game/mission/MissionRunner.h"

#include "engine/render/fuzz/FuzzSupport.h"
#include "tools/datagen/Areas.h"
#include "tools/datagen/DataTree.h"
#include "tools/writers/MissionWriter.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> ValidFile();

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

// The shipped missions, then a small valid file: the bases the inputs are laid over.
std::vector<std::vector<uint8_t>> Bases()
{
    std::vector<std::vector<uint8_t>> bases;
    zk::datagen::DataTree tree("shipped");
    if (tree.CreateFolders()) {
        zk::datagen::Missions(tree);
        for (const char* name : {"Mission01", "Mission02", "Mission03", "Mission04", "Mission05", "Mission06"}) {
            std::vector<uint8_t> bytes;
            if (std::FILE* f = std::fopen((std::string("shipped/Misc/") + name + ".YPM").c_str(), "rb")) {
                int c = 0;
                while ((c = std::fgetc(f)) != EOF)
                    bytes.push_back(static_cast<uint8_t>(c));
                std::fclose(f);
            }
            if (!bytes.empty())
                bases.push_back(std::move(bytes));
        }
    }
    bases.push_back(ValidFile());
    return bases;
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
    static const std::vector<std::vector<uint8_t>> bases = Bases();
    // Each shipped mission is a seed: read once as it is.
    static const bool seeded = [] {
        for (const auto& base : bases)
            ReadOne(runner, base.data(), base.size());
        return true;
    }();
    (void)seeded;
    std::vector<uint8_t> laid = bases[size > 1 ? data[1] % bases.size() : bases.size() - 1];
    if (size > 0) {
        const size_t at = (static_cast<size_t>(data[0]) * 16) % laid.size();
        for (size_t i = 2; i < size && at + i - 2 < laid.size(); ++i)
            laid[at + i - 2] ^= data[i];
    }
    ReadOne(runner, laid.data(), laid.size());
    return 0;
}
