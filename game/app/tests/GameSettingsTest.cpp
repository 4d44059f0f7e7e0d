// The settings as the game keeps them: defaults, the menu system's lists, loading and saving
// the per-user file through the game application, and what the change operations apply.

#include "game/app/tests/AppTestSupport.h"

#include "engine/render/D3D8TextureManager.h"
#include "engine/services/EngineServices.h"
#include "engine/ui/ListItem.h"

#include <sys/resource.h>

#include <csignal>

namespace zk {
namespace {

using apptest::AppRig;
using apptest::ReadBytes;
using apptest::RigOptions;
using apptest::SampleRecord;
using apptest::WriteBytes;

const SettingsRecord& Defaults() {
    static const SettingsRecord record = [] {
        SettingsRecord r;
        r.textureDetail = 0;
        r.storedIntA = 0;
        r.viewDistance = 0.9f;
        r.storedFloat = 0.66f;
        r.storedIntB = 1;
        r.storedIntC = 1;
        r.videoOption = 3;
        r.ground = 1;
        r.textureCompression = 1;
        r.mipmap = 0;
        r.effectsVolume = 0.5f;
        r.cockpitVolume = 1.0f;
        r.thirdVolume = 1.0f;
        r.musicVolume = 0.5f;
        r.listenerUpdate = 1.0f;
        r.mouseSensitivityX = 1.0f;
        r.mouseSensitivityY = 1.0f;
        r.invertPitch = 1;
        r.controlScheme = 0;
        r.highestUnlockedMission = 0;
        r.runningMission = 1;
        r.fighterSlot = 0;
        r.playerName = GameApp::DefaultPilotName;
        return r;
    }();
    return record;
}

// The values of the settings and of the progress, without the parts that depend on the rig
// (adapter, resolution, highscore texts).
void ExpectValues(const SettingsRecord& actual, const SettingsRecord& expected) {
    EXPECT_EQ(actual.textureDetail, expected.textureDetail);
    EXPECT_EQ(actual.storedIntA, expected.storedIntA);
    EXPECT_FLOAT_EQ(actual.viewDistance, expected.viewDistance);
    EXPECT_FLOAT_EQ(actual.storedFloat, expected.storedFloat);
    EXPECT_EQ(actual.storedIntB, expected.storedIntB);
    EXPECT_EQ(actual.storedIntC, expected.storedIntC);
    EXPECT_EQ(actual.videoOption, expected.videoOption);
    EXPECT_EQ(actual.ground, expected.ground);
    EXPECT_EQ(actual.textureCompression, expected.textureCompression);
    EXPECT_EQ(actual.mipmap, expected.mipmap);
    EXPECT_FLOAT_EQ(actual.effectsVolume, expected.effectsVolume);
    EXPECT_FLOAT_EQ(actual.cockpitVolume, expected.cockpitVolume);
    EXPECT_FLOAT_EQ(actual.thirdVolume, expected.thirdVolume);
    EXPECT_FLOAT_EQ(actual.musicVolume, expected.musicVolume);
    EXPECT_FLOAT_EQ(actual.listenerUpdate, expected.listenerUpdate);
    EXPECT_FLOAT_EQ(actual.mouseSensitivityX, expected.mouseSensitivityX);
    EXPECT_FLOAT_EQ(actual.mouseSensitivityY, expected.mouseSensitivityY);
    EXPECT_EQ(actual.invertPitch, expected.invertPitch);
    EXPECT_EQ(actual.controlScheme, expected.controlScheme);
    EXPECT_EQ(actual.highestUnlockedMission, expected.highestUnlockedMission);
    EXPECT_EQ(actual.runningMission, expected.runningMission);
    EXPECT_EQ(actual.fighterSlot, expected.fighterSlot);
    EXPECT_EQ(actual.playerName, expected.playerName);
    EXPECT_EQ(actual.playerOption, expected.playerOption);
}

TEST(GameSettings, ConstructionGivesTheDefaultsWithoutWriting) {
    AppRig rig;
    GameApp& app = rig.MakeApp();
    ExpectValues(app.CurrentSettings(), Defaults());
    EXPECT_FALSE(std::filesystem::exists(rig.tree.SettingsFile()));
    // What the defaults apply.
    EXPECT_FLOAT_EQ(MenuSoundGroup.volume, 0.5f);
    EXPECT_FLOAT_EQ(EffectsGroup().volume, 0.5f);
    EXPECT_FLOAT_EQ(MusicGroup.volume, 0.5f);
    EXPECT_FLOAT_EQ(rig.audio->listenerInterval, 0.0f);
    EXPECT_TRUE(rig.facility->textureManager->compression);
    EXPECT_FALSE(rig.facility->textureManager->fullMipChain);
    EXPECT_EQ(ServerAddressSetting::Instance().Get(), "127.0.0.1");
}

// The video menu's lists: adapters by name, modes of at least 640x480 once each, "800*600@16"
// selected; GetResolution reads the selected entry, or takes 800x600x16 when there is none.
TEST(GameSettings, ResolutionListAndItsDefault) {
    using Mode = port::gfx::DisplayMode;
    struct Case {
        std::vector<Mode> modes;
        std::vector<std::string> entries;
        int32_t resolutionBefore;
        int32_t expected[3];
    };
    const Case cases[] = {
        {{{640, 480, 16, 60}, {800, 600, 16, 60}, {800, 600, 16, 75}, {512, 384, 16, 60}, {800, 600, 32, 60}},
         {"640*480@16", "800*600@16", "800*600@32"},
         2,
         {800, 600, 16}},
        // No 800*600@16: the resolution keeps its value.
        {{{1024, 768, 32, 60}, {1280, 1024, 32, 60}}, {"1024*768@32", "1280*1024@32"}, 1, {1280, 1024, 32}},
        // A value that names no entry, and an empty list.
        {{{1024, 768, 32, 60}}, {"1024*768@32"}, 7, {800, 600, 16}},
        {{{320, 240, 16, 60}}, {}, 0, {800, 600, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.size());
        RigOptions options;
        options.modes = c.modes;
        AppRig rig(options);
        GameApp& app = rig.MakeApp();
        ResolutionSetting::Instance().value = ItemValue(c.resolutionBefore);
        MenuSystem& menus = rig.MakeMenus();

        std::vector<std::string> entries;
        for (const SharedString& e : menus.resolutionList->values) entries.emplace_back(e.View());
        EXPECT_EQ(entries, c.entries);
        ASSERT_EQ(menus.adapterList->values.size(), 1u);
        EXPECT_EQ(menus.adapterList->values[0], "Recording device");
        EXPECT_FALSE(menus.adapterList->IsEnabled());
        int32_t w = 0, h = 0, bits = 0;
        app.GetResolution(&w, &h, &bits);
        EXPECT_EQ(w, c.expected[0]);
        EXPECT_EQ(h, c.expected[1]);
        EXPECT_EQ(bits, c.expected[2]);
        const DisplayMode mode = app.GetDisplayMode();
        EXPECT_EQ(mode.width, c.expected[0]);
        EXPECT_EQ(mode.refresh, 0);
    }
}

// A file written by the game, read back by a new game, applies every value; writing it again
// gives the same bytes.
TEST(GameSettings, LoadAppliesEveryValueAndSaveWritesThemBack) {
    AppRig rig;
    const std::vector<uint8_t> original = apptest::SampleFile();
    WriteBytes(rig.tree.SettingsFile(), original);
    GameApp& app = rig.MakeApp();
    // With saving off (the application's own look at the file) nothing is applied.
    ExpectValues(app.CurrentSettings(), Defaults());

    rig.MakeMenus();
    const SettingsRecord& sample = SampleRecord();
    ExpectValues(app.CurrentSettings(), sample);
    int32_t w = 0, h = 0, bits = 0;
    app.GetResolution(&w, &h, &bits);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(bits, 32);
    for (size_t i = 0; i < app.highscores.size(); ++i) {
        EXPECT_EQ(app.highscores[i].name, sample.highscores[i].name);
        EXPECT_EQ(app.highscores[i].aircraft, sample.highscores[i].aircraft);
        EXPECT_EQ(app.highscores[i].score, sample.highscores[i].score);
        EXPECT_EQ(app.highscores[i].spare.View(), "en-spare" + std::to_string(i));  // not in the file
    }
    // Applied where they take effect.
    EXPECT_EQ(rig.facility->textureManager->maxMipLevel, 2);
    EXPECT_FALSE(rig.facility->textureManager->compression);
    EXPECT_TRUE(rig.facility->textureManager->fullMipChain);
    EXPECT_FLOAT_EQ(MenuSoundGroup.volume, sample.effectsVolume);
    EXPECT_FLOAT_EQ(EffectsGroup().volume, sample.effectsVolume);
    EXPECT_FLOAT_EQ(MusicGroup.volume, sample.musicVolume);
    EXPECT_FLOAT_EQ(rig.audio->listenerInterval, 0.25f);
    // Loading wrote nothing; the music plays.
    EXPECT_EQ(ReadBytes(rig.tree.SettingsFile()), original);
    ASSERT_NE(rig.Music(), nullptr);
    EXPECT_TRUE(rig.Music()->playing);
    EXPECT_TRUE(app.savingEnabled);

    app.SaveSettings();
    EXPECT_EQ(ReadBytes(rig.tree.SettingsFile()), original);
}

// Files the loader turns away: each leaves every value at its default and says so once.
TEST(GameSettings, RejectedFilesChangeNothing) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;  // %s is the path
    };
    const std::vector<uint8_t> good = apptest::SampleFile();
    std::vector<uint8_t> version = good;
    version[3] = 0x01;  // 0x101
    std::vector<uint8_t> lastField = good;
    const size_t slot = 107 + SampleRecord().adapterName.View().size();
    std::fill(lastField.begin() + static_cast<long>(slot), lastField.begin() + static_cast<long>(slot) + 4, 0xFF);
    const std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    const std::vector<uint8_t> nine(good.begin(), good.begin() + 9);
    const Case cases[] = {
        {"version 0x101", version, "Warning: %s is not a valid QMS file"},
        {"fighter slot -1, after every other value", lastField, "%s is NOT a QMS file"},
        {"one byte short", cut, "%s is NOT a QMS file"},
        {"nine bytes", nine, "%s is NOT a QMS file"},
        {"missing", {}, "No settings in %s yet: using the defaults"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppRig rig;
        if (!c.bytes.empty()) WriteBytes(rig.tree.SettingsFile(), c.bytes);
        GameApp& app = rig.MakeApp();
        rig.view.Clear();
        app.savingEnabled = true;
        app.LoadSettings(rig.tree.SettingsFile().string());

        ExpectValues(app.CurrentSettings(), Defaults());
        char expected[512];
        std::snprintf(expected, sizeof expected, c.line, rig.tree.SettingsFile().c_str());
        EXPECT_EQ(rig.view.Texts(), std::vector<std::string>{expected});
        // The file stays as it was, and the music starts all the same.
        if (!c.bytes.empty()) EXPECT_EQ(ReadBytes(rig.tree.SettingsFile()), c.bytes);
        ASSERT_NE(rig.Music(), nullptr);
        EXPECT_TRUE(rig.Music()->playing);
    }
}

// The early part of engine frames of 20 ms with nothing changed, for seconds: the task queue runs.
void SettleFrames(Engine& engine, float seconds) {
    for (float t = 0.0f; t < seconds; t += 0.02f) {
        engine.frameTime = 0.02f;
        engine.taskQueue.Run();
    }
}

// Counts the settings file's writes while it lives.
class WriteCounter {
public:
    WriteCounter() {
        Debugger::SetRecorder([this](int, std::string_view line) {
            if (line.starts_with("Saving ")) ++writes;
        });
    }
    ~WriteCounter() { Debugger::SetRecorder(nullptr); }
    int writes = 0;
};

// A slider or an arrow key held down changes its setting every frame: the file is written once
// the value has settled or its screen is left, and until then holds what was saved before.
TEST(GameSettings, HeldSettingIsWrittenOnceSettledOrItsScreenLeft) {
    AppRig rig;
    GameApp& app = rig.MakeApp();
    MenuSystem& menus = rig.MakeMenus();
    ASSERT_TRUE(app.savingEnabled);
    Engine& engine = *rig.engine;
    engine.current = &menus.audioMenu;
    app.SaveSettings();
    const std::vector<uint8_t> before = ReadBytes(rig.tree.SettingsFile());
    ASSERT_FALSE(before.empty());
    WriteCounter counter;

    // Two seconds held: each frame's task, then the slider's step.
    float value = EffectsVolumeSetting::Instance().Get();
    for (int frame = 0; frame < 100; ++frame) {
        engine.frameTime = 0.02f;
        engine.taskQueue.Run();
        value -= 0.004f;
        EffectsVolumeSetting::Instance().Set(value);
    }
    EXPECT_EQ(counter.writes, 0);
    EXPECT_EQ(ReadBytes(rig.tree.SettingsFile()), before) << "the last good file meanwhile";
    EXPECT_TRUE(app.SettingsPending());

    // Let go: written once, when the value has stood still for the settle time.
    SettleFrames(engine, GameApp::SettleSeconds - 0.05f);
    EXPECT_EQ(counter.writes, 0);
    SettleFrames(engine, 0.1f);
    EXPECT_EQ(counter.writes, 1);
    EXPECT_FALSE(app.SettingsPending());
    SettingsRecord written;
    ASSERT_EQ(DecodeSettings(ReadBytes(rig.tree.SettingsFile()), written), SettingsCheck::Ok);
    EXPECT_FLOAT_EQ(written.effectsVolume, value);
    SettleFrames(engine, 2.0f);
    EXPECT_EQ(counter.writes, 1) << "nothing more to write";

    // An arrow key's steps, then the screen is left at once: written in the next frame.
    for (int step = 0; step < 5; ++step) {
        engine.frameTime = 0.05f;
        engine.taskQueue.Run();
        TextureDetailSetting::Instance().Set(step % 3);
    }
    EXPECT_EQ(counter.writes, 1);
    engine.current = &menus.optionsMenu;
    SettleFrames(engine, 0.02f);
    EXPECT_EQ(counter.writes, 2);
    ASSERT_EQ(DecodeSettings(ReadBytes(rig.tree.SettingsFile()), written), SettingsCheck::Ok);
    EXPECT_EQ(written.textureDetail, 4 % 3);
    engine.current = nullptr;
}

TEST(GameSettings, NothingIsWrittenWhileSavingIsOff) {
    AppRig rig;
    GameApp& app = rig.MakeApp();
    ASSERT_FALSE(app.savingEnabled);
    EffectsVolumeSetting::Instance().Set(0.2f);
    TextureDetailSetting::Instance().Set(1);
    app.SaveSettings();
    EXPECT_FALSE(std::filesystem::exists(rig.tree.SettingsFile()));

    app.savingEnabled = true;
    MusicVolumeSetting::Instance().Set(0.3f);
    SettleFrames(*rig.engine, GameApp::SettleSeconds);
    SettingsRecord written;
    ASSERT_EQ(DecodeSettings(ReadBytes(rig.tree.SettingsFile()), written), SettingsCheck::Ok);
    EXPECT_FLOAT_EQ(written.effectsVolume, 0.2f);
    EXPECT_EQ(written.textureDetail, 1);
    EXPECT_FLOAT_EQ(written.musicVolume, 0.3f);
    // The file lives in the user's folder, never in the data tree.
    EXPECT_FALSE(std::filesystem::exists(rig.tree.Root() / "Misc" / "Default.QMS"));
}

TEST(GameSettings, ASaveThatFailsMidwayLeavesTheOldFile) {
    AppRig rig;
    GameApp& app = rig.MakeApp();
    app.savingEnabled = true;
    PlayerNameSetting::Instance().Set(SharedString(std::string(4000, 'a').c_str()));
    app.SaveSettings();
    const std::vector<uint8_t> before = ReadBytes(rig.tree.SettingsFile());
    ASSERT_FALSE(before.empty());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ViewDistanceSetting::Instance().Set(0.1f);
    app.SaveSettings();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadBytes(rig.tree.SettingsFile()), before);
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(rig.tree.SettingsFile().parent_path()))
        entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"Default.QMS"});
    // The value stays in memory; the next save that succeeds writes it.
    EXPECT_FLOAT_EQ(ViewDistanceSetting::Instance().Get(), 0.1f);
    app.SaveSettings();
    SettingsRecord written;
    ASSERT_EQ(DecodeSettings(ReadBytes(rig.tree.SettingsFile()), written), SettingsCheck::Ok);
    EXPECT_FLOAT_EQ(written.viewDistance, 0.1f);
}

// Music volume 0 in the file, coming from the default 0.5, stops the music and keeps it stopped;
// raising the volume again starts it.
TEST(GameSettings, LoadedMusicVolumeZeroStopsTheMusic) {
    AppRig rig;
    SettingsRecord record = SampleRecord();
    record.musicVolume = 0.0f;
    WriteBytes(rig.tree.SettingsFile(), EncodeSettings(record));
    GameApp& app = rig.MakeApp();
    app.PlayMusic();
    ASSERT_TRUE(rig.Music()->playing);

    rig.MakeMenus();
    EXPECT_EQ(MusicGroup.volume, 0.0f);
    EXPECT_EQ(rig.Music()->stops, 1);
    EXPECT_FALSE(rig.Music()->playing);

    MusicVolumeSetting::Instance().Set(0.2f);
    EXPECT_TRUE(rig.Music()->playing);
    MusicVolumeSetting::Instance().Set(0.005f);
    EXPECT_FALSE(rig.Music()->playing);
    EXPECT_EQ(rig.Music()->stops, 2);
}

}  // namespace
}  // namespace zk
