// Runs the data tool and checks its tree: the same bytes on every run, every file the engine
// asks for by name where the engine looks for it, and every file accepted by the engine's own
// readers without a complaint.

#include "engine/audio/OggDecoder.h"
#include "engine/audio/SoundDesc.h"
#include "engine/audio/WavDecoder.h"
#include "engine/core/Debugger.h"
#include "engine/core/LanguageSet.h"
#include "engine/core/PathResolver.h"
#include "engine/render/ZkmReader.h"
#include "engine/render/ZktReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "zkdataXXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        path_ = made != nullptr ? made : "";
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

bool RunTool(const std::string& out)
{
    const std::string command = std::string("'") + ZKDATA_PROGRAM + "' '" + out + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

// Relative paths of every regular file below root, sorted.
std::vector<std::string> FilesBelow(const std::string& root)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<char> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string UpperExtension(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

// Lines of levels 0 (always delivered), 1 (errors) and 2 (warnings) seen while it lives.
class Complaints {
public:
    Complaints()
    {
        Debugger::SetRecorder([this](int level, std::string_view line) {
            if (level <= 2) lines.emplace_back(line);
        });
    }
    ~Complaints() { Debugger::SetRecorder(nullptr); }
    Complaints(const Complaints&) = delete;
    Complaints& operator=(const Complaints&) = delete;
    std::vector<std::string> lines;
};

// The tree the build generated (the folder the game runs from); the test target depends on it.
class DataTreeTest : public ::testing::Test {
protected:
    static std::string Root() { return ZKDATA_TREE; }
};

// Two fresh runs, each in a process of its own, must agree byte for byte.
TEST(DataToolTest, TwoRunsWriteTheSameBytes)
{
    TempDir first;
    TempDir second;
    ASSERT_TRUE(RunTool(first.Path()));
    ASSERT_TRUE(RunTool(second.Path()));
    const std::vector<std::string> files = FilesBelow(first.Path());
    ASSERT_FALSE(files.empty());
    ASSERT_EQ(files, FilesBelow(second.Path()));
    for (const std::string& file : files) {
        EXPECT_TRUE(Bytes(first.Path() + "/" + file) == Bytes(second.Path() + "/" + file)) << file << " differs";
    }
}

TEST_F(DataTreeTest, MakesEveryFolderOfTheTree)
{
    for (const char* folder : {"Textures", "Menu", "Models", "Fighters", "Ships", "Maps", "Misc", "Audio"}) {
        EXPECT_TRUE(fs::is_directory(Root() + "/" + folder)) << folder;
    }
}

// The engine finds images in ".", "Menu" and "Textures" and sounds in "Audio", matching names
// without regard to case; these are the names the engine and its menus ask for.
TEST_F(DataTreeTest, HoldsEveryFileTheEngineAsksForByName)
{
    auto findIn = [](const std::vector<std::string>& dirs, const std::string& name) {
        std::string resolved;
        for (const std::string& dir : dirs) {
            if (PathResolver::Resolve(Root() + "/" + dir + "/" + name, resolved)) return true;
        }
        return false;
    };
    const std::vector<std::string> imageDirs = {".", "Menu", "Textures"};
    for (const char* image : {"Menu.ZKT", "Mouse.ZKT", "Console.ZKT", "Exit.ZKT", "Slider.ZKT", "Loading.ZKT",
                              "LoadingBar.ZKT", "LoadingDot.ZKT"}) {
        EXPECT_TRUE(findIn(imageDirs, image)) << image;
    }
    for (const char* sound : {"Woosh.WAV", "MenuMove.WAV", "Menu.WAV", "False.WAV", "Click.WAV", "Back.WAV",
                              "Slider.WAV", "Exit.WAV", "Console.WAV", "Intro.OGG"}) {
        EXPECT_TRUE(findIn({"Audio"}, sound)) << sound;
    }
    // The engine loads the language whose file name carries DEFAULT when there are several.
    bool defaultLanguage = false;
    for (const std::string& name : PathResolver::List(Root() + "/Misc/*.ZKL")) {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        defaultLanguage = defaultLanguage || upper.find("DEFAULT") != std::string::npos;
    }
    EXPECT_TRUE(defaultLanguage);
}

TEST_F(DataTreeTest, EveryFileLoadsThroughTheEngineReadersWithoutComplaint)
{
    std::map<std::string, int> counts;
    for (const std::string& file : FilesBelow(Root())) {
        const std::string path = Root() + "/" + file;
        const std::string ext = UpperExtension(file);
        if (fs::path(file).filename().string()[0] == '.') continue;  // the build's stamp
        Complaints complaints;
        if (ext == ".ZKT") {
            ImageRecord texture;
            texture.name = SharedString(path);
            EXPECT_TRUE(ZktReader::ReadTexture(texture, 2048, 2048)) << file;
            SpriteImage sprite;
            EXPECT_TRUE(ZktReader::ReadSprite(SharedString(path), sprite)) << file;
            EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(ZktHeaderSize) + sprite.pixels.size()) << file;
        } else if (ext == ".ZKM") {
            MeshData mesh;
            mesh.name = SharedString(path);
            EXPECT_TRUE(ZkmReader::Read(mesh)) << file;
        } else if (ext == ".WAV" || ext == ".OGG") {
            SoundDesc desc;
            desc.path = SharedString(path);
            std::unique_ptr<SoundDecoder> decoder;
            if (ext == ".WAV") {
                decoder = std::make_unique<WavDecoder>(desc);
            } else {
                decoder = std::make_unique<OggDecoder>(desc);
            }
            ASSERT_TRUE(decoder->HasFormat()) << file;
            EXPECT_EQ(decoder->format.bitsPerSample, 16) << file;
            ASSERT_GT(decoder->dataSize, 0u) << file;
            std::vector<uint8_t> pcm(decoder->dataSize);
            EXPECT_EQ(ReadWhole(*decoder, pcm.data(), decoder->dataSize), decoder->dataSize) << file;
        } else if (ext == ".ZKL") {
            SharedString name;
            EXPECT_TRUE(LanguageSet::ReadHeader(SharedString(path), name)) << file;
            TextTable table;
            EXPECT_TRUE(LanguageSet::Load(SharedString(path), &table).IsLoaded()) << file;
        } else {
            ADD_FAILURE() << "no engine reader for " << file;
        }
        EXPECT_TRUE(complaints.lines.empty()) << file << ": " << complaints.lines.front();
        ++counts[ext];
    }
    EXPECT_GT(counts[".ZKT"], 0);
    EXPECT_GT(counts[".WAV"], 0);
    EXPECT_GT(counts[".OGG"], 0);
    EXPECT_EQ(counts[".ZKL"], 1);
}

// The screens draw these at their own size on an 800 x 600 screen.
TEST_F(DataTreeTest, FullScreenPicturesMatchTheMenuMode)
{
    for (const char* name : {"Menu/Menu.ZKT", "Menu/Loading.ZKT"}) {
        SpriteImage sprite;
        ASSERT_TRUE(ZktReader::ReadSprite(SharedString(Root() + "/" + name), sprite)) << name;
        EXPECT_EQ(sprite.width, 800) << name;
        EXPECT_EQ(sprite.height, 600) << name;
    }
    // The bar is drawn centred on the point of progress and its dot at that point, which runs
    // across the 800-pixel viewport only when the bar is as wide.
    SpriteImage bar;
    ASSERT_TRUE(ZktReader::ReadSprite(SharedString(Root() + "/Menu/LoadingBar.ZKT"), bar));
    EXPECT_EQ(bar.width, 800);
}

TEST_F(DataTreeTest, LanguageHoldsEveryTextTheEngineLooksUp)
{
    TextTable table;
    const LanguageSet language = LanguageSet::Load(SharedString(Root() + "/Misc/Default.ZKL"), &table);
    ASSERT_TRUE(language.IsLoaded());
    EXPECT_EQ(language.name, "English");
    LanguageSet set = language;
    Complaints complaints;
    for (int32_t key : {165, 560, 561, 562, 563, 32768, 32769, 32784, 32785, 32786, 32787, 32788, 32789, 32790,
                        32791, 65535}) {
        EXPECT_GT(set.GetText(key).Length(), 0) << key;
    }
    EXPECT_TRUE(complaints.lines.empty());
    // The answer keys are the first letters of 562 and 563, which must be the letters A to Z
    // (engine keys 0 to 25), and differ.
    const char yes = set.GetText(562).View()[0];
    const char no = set.GetText(563).View()[0];
    EXPECT_TRUE(yes >= 'A' && yes <= 'Z');
    EXPECT_TRUE(no >= 'A' && no <= 'Z');
    EXPECT_NE(yes, no);
}

// The motion and slider sounds play looped: the step from the last sample back to the first
// must be no larger than the steps inside the sound.
TEST_F(DataTreeTest, LoopedSoundsRepeatWithoutASeam)
{
    for (const char* name : {"Audio/Woosh.WAV", "Audio/Slider.WAV"}) {
        SoundDesc desc;
        desc.path = SharedString(Root() + "/" + name);
        WavDecoder decoder(desc);
        ASSERT_TRUE(decoder.HasFormat()) << name;
        ASSERT_EQ(decoder.format.channels, 1) << name;
        std::vector<int16_t> samples(decoder.dataSize / 2);
        ReadWhole(decoder, reinterpret_cast<uint8_t*>(samples.data()), decoder.dataSize);
        ASSERT_GT(samples.size(), 2u);
        int largestStep = 0;
        for (size_t i = 1; i < samples.size(); ++i) largestStep = std::max(largestStep, std::abs(samples[i] - samples[i - 1]));
        EXPECT_LE(std::abs(samples.front() - samples.back()), largestStep) << name;
    }
}

}  // namespace
}  // namespace zk
