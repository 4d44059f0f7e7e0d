// Reading a mission file against reading the same bytes into memory, in one run: the largest
// shipped mission and one of 5,000 objects. The ratio of the two times is the figure.
#include "game/mission/Mission.h"

#include "engine/core/ClassRegistry.h"
#include "engine/core/FileReadArchive.h"
#include "engine/core/ObjectIdMap.h"
#include "tools/datagen/Areas.h"
#include "tools/datagen/DataTree.h"
#include "tools/writers/MissionWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The folder with the missions, made once: the shipped ones and "Misc/Large.YPM".
const std::string& Folder()
{
    // The lambda runs on the first call only; later calls return the same path without writing the
    // files again.
    static const std::string folder = [] {
        const std::filesystem::path root = std::filesystem::temp_directory_path() / "zk_mission_bench";
        std::filesystem::create_directories(root);
        zk::datagen::DataTree tree(root.string());
        if (tree.CreateFolders())
            zk::datagen::Missions(tree);
        // 5,000 objects: timers, each with a message child.
        zk::MissionWriter w;
        std::vector<zk::MissionRecord*> running;
        // The 2,500 timers get values from 10 to 2509 and the messages numbers from 40000 to
        // 42499, so no two pairs are alike.
        for (int i = 0; i < 2500; ++i)
            running.push_back(w.Timer(10.0f + static_cast<float>(i), {w.Message(1, 0, 40000 + i, 3.0f)}));
        zk::MissionRecord* settings = w.Settings(zk::MissionSettingsFields{});
        // Settings come first and the root second, the order in which ReadMission takes them.
        w.Write(zk::SharedString((root / "Misc" / "Large.YPM").string().c_str()), {settings, w.Root(settings, running)});
        return root.string();
    }();
    return folder;
}

std::string LargestShipped()
{
    std::string largest;
    std::uintmax_t size = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder() + "/Misc")) {
        const std::string name = entry.path().filename().string();
        // A prefix test: rfind from position 0 can match only at the start. It keeps Large.YPM out
        // of the choice, and of files equal in size the first one met stays.
        if (name.rfind("Mission", 0) == 0 && entry.file_size() > size) {
            size = entry.file_size();
            largest = entry.path().string();
        }
    }
    return largest;
}

std::string PathOf(int which)
{
    return which == 0 ? LargestShipped() : Folder() + "/Misc/Large.YPM";
}

void ReadMission(benchmark::State& state)
{
    // Resolved before the timed loop, so making the folder on first use does not count.
    const std::string path = PathOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The id map, registry and archive are new in each round, so their setup is part of the
        // measured time, as a real load pays for it too.
        zk::ObjectIdMap ids;
        ids.Bind(0, nullptr);
        zk::ClassRegistry classes;
        zk::mission::RegisterMissionClasses(classes);
        zk::FileReadArchive archive(zk::SharedString(path.c_str()), ids, classes);
        zk::Serializable* settings = archive.ReadObject();
        if (settings != nullptr)
            settings->AddRef();
        zk::Serializable* root = archive.ReadObject();
        if (root != nullptr)
            root->AddRef();
        benchmark::DoNotOptimize(root);
        // Released inside the loop, so letting the objects go is timed as well.
        if (root != nullptr)
            root->Release();
        if (settings != nullptr)
            settings->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

void ReadBytes(benchmark::State& state)
{
    const std::string path = PathOf(static_cast<int>(state.range(0)));
    std::vector<char> bytes;
    for (auto _ : state) {
        // clear keeps the capacity, so after the first round the vector no longer has to grow.
        bytes.clear();
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            size_t n = 0;
            // A file of 10,000 bytes arrives as 4096, 4096 and 1808; the next read returns 0 and
            // ends the loop.
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    // Uses the size left by the last round, which is 0 when the file could not be opened.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

}  // namespace

// Argument 0: the largest shipped mission; 1: the 5,000-object one.
BENCHMARK(ReadMission)->Arg(0)->Arg(1);
// Takes the same arguments as ReadMission, so each pair of results covers the same file.
BENCHMARK(ReadBytes)->Arg(0)->Arg(1);
