// Runs the data tool and checks its tree: the same bytes on every run, every file the engine
// asks for by name where the engine looks for it, and every file accepted by the engine's own
// readers without a complaint.

#include "engine/audio/OggDecoder.h"
#include "engine/audio/SoundDesc.h"
#include "engine/audio/WavDecoder.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/core/LanguageSet.h"
#include "engine/core/PathResolver.h"
#include "engine/render/ZkmReader.h"
#include "engine/render/ZktReader.h"
#include "game/world/SkyFile.h"
#include "game/world/WorldMapContents.h"
#include "tools/datagen/DataTree.h"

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
#include <set>
#include <span>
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

// Runs the tool into each folder, all runs at once, each in a process of its own; true when
// every run succeeded.
bool RunTool(const std::vector<std::string>& outs)
{
    std::string command = "failed=0";
    for (size_t i = 0; i < outs.size(); ++i) {
        const std::string run = "run" + std::to_string(i);
        command += std::string("; '") + ZKDATA_PROGRAM + "' '" + outs[i] + "' >/dev/null & " + run + "=$!";
    }
    for (size_t i = 0; i < outs.size(); ++i) command += "; wait $run" + std::to_string(i) + " || failed=1";
    command += "; exit $failed";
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

// The whole file in one read (the trees hold some sixty megabytes).
std::vector<char> Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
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

// A whole sound decoded by the engine's own decoder for its extension.
struct Decoded {
    bool ok = false;
    uint16_t channels = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;  // interleaved

    double Seconds() const
    {
        if (channels == 0 || rate == 0) return 0.0;
        return static_cast<double>(samples.size() / channels) / static_cast<double>(rate);
    }
};

Decoded Decode(const std::string& path)
{
    SoundDesc desc;
    desc.path = SharedString(path);
    std::unique_ptr<SoundDecoder> decoder;
    if (UpperExtension(path) == ".WAV") {
        decoder = std::make_unique<WavDecoder>(desc);
    } else {
        decoder = std::make_unique<OggDecoder>(desc);
    }
    Decoded out;
    if (!decoder->HasFormat() || decoder->format.bitsPerSample != 16 || decoder->format.channels == 0) return out;
    out.channels = decoder->format.channels;
    out.rate = decoder->format.samplesPerSecond;
    out.samples.resize(decoder->dataSize / 2);
    out.ok = ReadWhole(*decoder, reinterpret_cast<uint8_t*>(out.samples.data()), decoder->dataSize) ==
             decoder->dataSize;
    return out;
}

// A looped sound repeats without a click when, in every channel, the step from the last sample
// back to the first is no larger than the steps inside the sound.
void ExpectSeamless(const Decoded& sound, const std::string& name)
{
    const size_t frames = sound.samples.size() / sound.channels;
    ASSERT_GT(frames, 2u) << name;
    for (uint16_t ch = 0; ch < sound.channels; ++ch) {
        auto at = [&](size_t frame) { return static_cast<int>(sound.samples[frame * sound.channels + ch]); };
        int largestStep = 0;
        for (size_t i = 1; i < frames; ++i) largestStep = std::max(largestStep, std::abs(at(i) - at(i - 1)));
        EXPECT_LE(std::abs(at(0) - at(frames - 1)), largestStep) << name << " channel " << ch;
    }
}

// The tree the build generated (the folder the game runs from); the test target depends on it.
class DataTreeTest : public ::testing::Test {
protected:
    static std::string Root() { return ZKDATA_TREE; }
};

// Both trees hold the same files with the same bytes.
void ExpectSameTrees(const std::string& first, const std::string& second)
{
    const std::vector<std::string> files = FilesBelow(first);
    ASSERT_FALSE(files.empty());
    ASSERT_EQ(files, FilesBelow(second));
    for (const std::string& file : files) {
        EXPECT_TRUE(Bytes(first + "/" + file) == Bytes(second + "/" + file)) << file << " differs";
    }
}

// The game's playlist is every "Audio\*.ogg" in sorted order except names that begin with the
// exact bytes "intr"; the menus ask for "Intro.OGG". So the menu music must be spelt "intr..."
// to stay out of the playlist and still be found, and every play track must be spelt otherwise.
void ExpectPlaylistOfThePlayTracksAndTheMenuMusicFound(const std::string& root)
{
    std::vector<std::string> playlist;
    for (const SharedString& name : ListFiles(SharedString(root + "/Audio\\*.ogg"), true)) {
        if (!name.View().starts_with("intr")) playlist.emplace_back(name.View());
    }
    EXPECT_EQ(playlist, (std::vector<std::string>{"Track01.ogg", "Track02.ogg"}));
    std::string resolved;
    ASSERT_TRUE(PathResolver::Resolve(root + "/Audio/Intro.OGG", resolved));
    EXPECT_EQ(fs::path(resolved).filename().string(), "intro.ogg");
}

// Two fresh trees, written by two runs of the tool side by side. A fresh tree shows what the tool
// writes by itself; the build's tree may still hold files of an older tool. A run takes the
// better part of a minute under the sanitizers, so one pair of runs serves both checks.
TEST(FreshTreeTest, TwoRunsWriteTheSameBytesAndThePlaylistHoldsThePlayTracksOnly)
{
    TempDir first;
    TempDir second;
    ASSERT_FALSE(first.Path().empty());
    ASSERT_FALSE(second.Path().empty());
    ASSERT_TRUE(RunTool({first.Path(), second.Path()}));
    {
        SCOPED_TRACE("two runs");
        ExpectSameTrees(first.Path(), second.Path());
    }
    {
        SCOPED_TRACE("the playlist");
        ExpectPlaylistOfThePlayTracksAndTheMenuMusicFound(first.Path());
    }
}

// The writers reuse the spelling of an existing file whose name matches without regard to case.
// An older tree held the menu music as "Intro.OGG", which the playlist would take for a play
// track; writing "intro.ogg" into that tree must leave the file under the new name only.
TEST(DataTreeWriteTest, AFileSpeltOtherwiseInAnOlderTreeTakesTheNameAskedFor)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    datagen::DataTree tree(dir.Path());
    ASSERT_TRUE(tree.CreateFolders());
    for (const char* name : {"Intro.OGG", "INTRO.ogg", "Intro.WAV", "intro.ogg.old"}) {
        std::ofstream(dir.Path() + "/Audio/" + name) << "older tree";
    }
    datagen::Pcm pcm;
    pcm.channels = 2;
    pcm.samples.assign(4410, 0);
    tree.Ogg("Audio/intro.ogg", pcm, 0.3f);
    EXPECT_TRUE(tree.Ok());
    EXPECT_EQ(FilesBelow(dir.Path() + "/Audio"),
              (std::vector<std::string>{"Intro.WAV", "intro.ogg", "intro.ogg.old"}));
    const Decoded written = Decode(dir.Path() + "/Audio/intro.ogg");
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.channels, 2);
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
                              "Slider.WAV", "Exit.WAV", "Console.WAV", "Intro.OGG", "Track01.ogg", "Track02.ogg"}) {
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
        const std::string name = fs::path(file).filename().string();
        if (name[0] == '.') continue;  // the build's stamp
        // What the program writes beside its data when a test plays it there: the console's
        // log and screenshots. Not data, and may appear while this test runs.
        if (name == "zkConsole.log" || (name.starts_with("Shot") && ext == ".TGA")) continue;
        Complaints complaints;
        if (ext == ".ZKT") {
            ImageRecord texture;
            texture.name = SharedString(path);
            EXPECT_TRUE(ZktReader::ReadTexture(texture, 2048, 2048)) << file;
            SpriteImage sprite;
            EXPECT_TRUE(ZktReader::ReadSprite(SharedString(path), sprite)) << file;
            // The header and every level the file holds: one for interface art, a whole mip
            // chain for world textures.
            uintmax_t levelBytes = 0;
            for (const TextureLevel& level : texture.levels) levelBytes += level.pixels.size();
            if (texture.levels.size() <= 1) levelBytes = sprite.pixels.size();
            EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(ZktHeaderSize) + levelBytes) << file;
        } else if (ext == ".ZKM") {
            MeshData mesh;
            mesh.name = SharedString(path);
            EXPECT_TRUE(ZkmReader::Read(mesh)) << file;
        } else if (ext == ".WAV" || ext == ".OGG") {
            const Decoded sound = Decode(path);
            EXPECT_TRUE(sound.ok) << file;
            EXPECT_FALSE(sound.samples.empty()) << file;
        } else if (ext == ".ZKL") {
            SharedString name;
            EXPECT_TRUE(LanguageSet::ReadHeader(SharedString(path), name)) << file;
            TextTable table;
            EXPECT_TRUE(LanguageSet::Load(SharedString(path), &table).IsLoaded()) << file;
        } else if (ext == ".NQW") {
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_GT(bytes.size(), static_cast<size_t>(WorldMapContents::HeaderSize)) << file;
            EXPECT_NE(WorldMapContents::Read(std::span<const uint8_t>(bytes).subspan(WorldMapContents::HeaderSize)), nullptr)
                << file;
        } else if (ext == ".SKY") {
            SkyFile sky;
            EXPECT_EQ(ReadSkyFile(SharedString(path), sky), SkyFileResult::Read) << file;
        } else if (ext == ".YPF") {
            // The magic here; the units' generated-fighters test reads every type whole.
            std::ifstream in(path, std::ios::binary);
            char magic[3] = {};
            in.read(magic, 3);
            EXPECT_TRUE(in && magic[0] == 'Y' && magic[1] == 'P' && magic[2] == ' ') << file;
        } else if (ext == ".YPS") {
            // The magic here; the defences' generated-ships test reads every ship type whole.
            std::ifstream in(path, std::ios::binary);
            char magic[3] = {};
            in.read(magic, 3);
            EXPECT_TRUE(in && magic[0] == 'Y' && magic[1] == 'P' && magic[2] == ' ') << file;
        } else if (ext == ".YPM") {
            // Mission files: the missions' own demo test loads each one whole through the runner.
        } else if (ext == ".AVI") {
            // The intro movie: the video port's own test decodes it whole.
        } else if (ext == ".GTF") {
            // Read by the World itself when it is built; the world's demo test builds one on
            // this tree and finds every defence placed.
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
    // The lobby's player name and the session name.
    EXPECT_GT(set.GetText(1000).Length(), 0);
    EXPECT_GT(set.GetText(1020).Length(), 0);
    // The ten default highscore rows: a pilot, a kill count that falls from row to row (a new
    // score is ranked by reading these as numbers; equal neighbours may share a count), a fighter
    // type of the game and an empty text.
    const std::set<std::string> fighterTypes = {"F14", "F16", "Tornado"};
    int32_t previousKills = INT32_MAX;
    for (int32_t row = 0; row < 10; ++row) {
        const int32_t key = 2000 + 4 * row;
        EXPECT_GT(set.GetText(key).Length(), 0) << key;
        const SharedString kills = set.GetText(key + 1);
        ASSERT_GT(kills.Length(), 0) << key + 1;
        EXPECT_TRUE(std::all_of(kills.View().begin(), kills.View().end(), [](char c) { return c >= '0' && c <= '9'; }))
            << kills.View();
        EXPECT_LE(kills.ToInt(), previousKills) << "row " << row;
        previousKills = kills.ToInt();
        EXPECT_TRUE(fighterTypes.contains(std::string(set.GetText(key + 2).View()))) << set.GetText(key + 2).View();
        EXPECT_EQ(set.GetText(key + 3).View(), std::string_view()) << key + 3;
    }
    // Every key is in the file: a missing one would have logged and answered a placeholder.
    EXPECT_TRUE(complaints.lines.empty()) << complaints.lines.front();
    // The answer keys are the first letters of 562 and 563, which must be the letters A to Z
    // (engine keys 0 to 25), and differ.
    const char yes = set.GetText(562).View()[0];
    const char no = set.GetText(563).View()[0];
    EXPECT_TRUE(yes >= 'A' && yes <= 'Z');
    EXPECT_TRUE(no >= 'A' && no <= 'Z');
    EXPECT_NE(yes, no);
}

// The motion and slider sounds play looped, and so does the music.
TEST_F(DataTreeTest, LoopedSoundsRepeatWithoutASeam)
{
    for (const char* name : {"Audio/Woosh.WAV", "Audio/Slider.WAV", "Audio/intro.ogg", "Audio/Track01.ogg",
                             "Audio/Track02.ogg"}) {
        const Decoded sound = Decode(Root() + "/" + name);
        ASSERT_TRUE(sound.ok) << name;
        ExpectSeamless(sound, name);
    }
}

// The music is stereo; the play tracks are short loops of 20 to 30 seconds.
TEST_F(DataTreeTest, MusicIsStereoAndThePlayTracksAreShortLoops)
{
    struct Case {
        const char* name;
        double minSeconds;
        double maxSeconds;
    };
    for (const Case& c : {Case{"Audio/intro.ogg", 30.0, 34.0}, Case{"Audio/Track01.ogg", 20.0, 30.0},
                          Case{"Audio/Track02.ogg", 20.0, 30.0}}) {
        const Decoded sound = Decode(Root() + "/" + c.name);
        ASSERT_TRUE(sound.ok) << c.name;
        EXPECT_EQ(sound.channels, 2) << c.name;
        EXPECT_GE(sound.Seconds(), c.minSeconds) << c.name;
        EXPECT_LE(sound.Seconds(), c.maxSeconds) << c.name;
    }
}

}  // namespace
}  // namespace zk
