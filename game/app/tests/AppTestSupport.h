#pragma once

// The game application over a headless engine: a scratch working directory holding the language
// files and music the test writes, a per-user config folder inside it, the render facility over
// the recording graphics driver (optionally "full screen", so display modes are taken from the
// mode list), an audio facility whose sounds record what is done to them, and a debug view that
// collects every delivered line.

#include "game/app/GameApp.h"
#include "game/app/testing/StandInPilots.h"
#include "game/app/MenuSystem.h"
#include "game/app/Settings.h"
#include "game/app/SettingsFile.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/OggLoader.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/core/DebugView.h"
#include "engine/core/Debugger.h"
#include "engine/platform/Window.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/ui/MenuShared.h"
#include "port/gfx/RecordingDevice.h"
#include "tools/writers/ByteBuilder.h"
#include "tools/writers/LanguageFileWriter.h"
#include "tools/writers/OggWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zk::apptest {

namespace fs = std::filesystem;

class TestSound final : public Sound {
public:
    explicit TestSound(std::string file) : path(std::move(file)) {}
    ~TestSound() override {
        if (group) group->Remove(this);
    }
    void SetVolume(float v) override { volume = v; }
    Sound* Clone() override { return nullptr; }
    void Play(bool loop) override {
        playing = true;
        looping = loop;
    }
    void Stop() override {
        ++stops;
        playing = false;
    }
    void Rewind() override {}
    void StopAndRewind() override { Stop(); }
    void SetPitch(float) override {}
    void SetPriority(float) override {}
    void SetPan(float) override {}
    void SetDistances(float, float) override {}
    void SetPosition(const Vector3*) override {}
    void SetVelocity(const Vector3*) override {}

    // The upper-cased name of the file the sound was made from ("DEFAULT" for a missing file).
    std::string FileName() const {
        std::string name = path.substr(path.find_last_of("/\\") + 1);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    }

    std::string path;
    int stops = 0;
    bool playing = false;
    bool looping = false;
};

// Sounds are made for real files through the sound factory (names resolve as in the game) and
// destroyed when the game destroys them.
class TestAudio final : public AudioFacility {
public:
    using AudioFacility::CreateSound;

    void Init(int, Window*) override {}
    void Update(float) override {}
    // Menu screens make their sounds on their init threads while the main thread makes others.
    Sound* CreateSound(SoundDesc& desc) override {
        std::lock_guard<std::mutex> lock(liveLock);
        live.push_back(std::make_unique<TestSound>(std::string(desc.path.View())));
        return live.back().get();
    }
    void DestroySound(Sound* sound) override {
        std::lock_guard<std::mutex> lock(liveLock);
        std::erase_if(live, [sound](const std::unique_ptr<TestSound>& s) { return s.get() == sound; });
    }
    void PlaySound3D(SoundDesc&, const Vector3*, float, float, float) override {}
    void PlaySound(SoundDesc&, float) override {}
    void SetMasterVolume(float) override {}

    std::mutex liveLock;
    std::vector<std::unique_ptr<TestSound>> live;
};

// Every line the debugger delivers (what the console would show). The menu screens' init
// threads log too, so the lines are taken under a lock.
class LineCollector final : public DebugView {
public:
    void Receive(const SharedString& line) override {
        std::lock_guard<std::mutex> lock(linesLock);
        lines.emplace_back(line.View());
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(linesLock);
        lines.clear();
    }
    // The lines that are not blank.
    std::vector<std::string> Texts() const {
        std::lock_guard<std::mutex> lock(linesLock);
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.find_first_not_of(' ') != std::string::npos) out.push_back(l);
        return out;
    }
    mutable std::mutex linesLock;
    std::vector<std::string> lines;
};

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder as the working directory (the data root) with Misc and Audio, and
// XDG_CONFIG_HOME pointing at its "config" folder.
class ScratchTree {
public:
    ScratchTree() : saved_(fs::current_path()) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "x";
        std::replace(name.begin(), name.end(), '/', '_');
        root_ = fs::temp_directory_path() / ("zkapp_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "Misc");
        fs::create_directories(root_ / "Audio");
        fs::current_path(root_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadConfig_ = old != nullptr;
        if (old) oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    ~ScratchTree() {
        if (hadConfig_) {
            ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code ec;
        fs::current_path(saved_, ec);
        fs::remove_all(root_, ec);
    }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    const fs::path& Root() const { return root_; }
    fs::path SettingsFile() const { return root_ / "config" / "corvane2" / "Default.QMS"; }

    // A language with the texts the game application reads; the prefix marks its texts.
    void Language(const std::string& file, const std::string& name, const std::string& prefix) const {
        LanguageFile language;
        language.name = SharedString(std::string_view(name));
        auto add = [&](int32_t key, const std::string& text) {
            language.entries.emplace_back(key, SharedString(std::string_view(prefix + text)));
        };
        add(1000, "pilot");
        add(1020, "session");
        for (int i = 0; i < 10; ++i) {
            add(2000 + 4 * i, "name" + std::to_string(i));
            add(2001 + 4 * i, std::to_string(100 - i));
            add(2002 + 4 * i, "plane" + std::to_string(i));
            add(2003 + 4 * i, "spare" + std::to_string(i));
        }
        ASSERT_TRUE(WriteLanguageFile(SharedString(("Misc/" + file).c_str()), language));
    }

    // A short Ogg Vorbis file under Audio.
    void Music(const std::string& file) const {
        std::vector<int16_t> samples(2205);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 50) * 200);
        ASSERT_TRUE(OggWriter(1, 22050, 0.1f).Write(SharedString(("Audio/" + file).c_str()), samples));
    }

private:
    fs::path saved_;
    fs::path root_;
    bool hadConfig_ = false;
    std::string oldConfig_;
};

struct RigOptions {
    // The mode list of the recording adapter; empty = the standard list.
    std::vector<port::gfx::DisplayMode> modes;
    // A window whose display modes come from the mode list (as in full screen).
    bool fullScreen = false;
    // Language files written before the engine looks for them: {file, name, text prefix}.
    std::vector<std::array<std::string, 3>> languages = {{"Default.ZKL", "English", "en-"}};
    // Music files under Audio.
    std::vector<std::string> music = {"intro.ogg", "Track01.ogg", "Track02.ogg"};
    std::string language = "English";
};

// The engine with its facilities, ready for a GameApp (which the test makes, so that it can
// prepare files first).
class AppRig {
public:
    explicit AppRig(const RigOptions& options = RigOptions()) {
        for (const auto& l : options.languages) tree.Language(l[0], l[1], l[2]);
        for (const std::string& m : options.music) tree.Music(m);

        ResetMenuSharedForTests();
        SoundFactory::Clear();
        SoundFactory::AddDirectory(SharedString("Audio"));
        SoundFactory::AddLoader(std::make_unique<OggLoader>());
        Debugger::Get().SetView(&view);

        engine = std::make_unique<Engine>();
        if (options.fullScreen) {
            window = std::make_unique<Window>(SharedString("Corvane II"), Rect{0, 0, 800, 600}, false);
            window->fullScreen = true;  // the facility takes its modes from the list
        }
        port::gfx::RecordingScript script;
        if (!options.modes.empty()) script.modes = {options.modes};
        auto facilityOwned =
            std::make_unique<D3D8RenderFacility>(std::make_unique<port::gfx::RecordingDriver>(script), window.get());
        facility = facilityOwned.get();
        auto audioOwned = std::make_unique<TestAudio>();
        audio = audioOwned.get();
        engine->Init(std::move(facilityOwned), std::move(audioOwned), nullptr, SharedString(options.language.c_str()));
        facility->SelectDevice(-1);
        facility->SetMode(DisplayMode{800, 600, 32, -1});
        facility->Init();
        EXPECT_TRUE(facility->IsInitialised());
        view.Clear();
        // The application's tests run without the player module: its stand-in pilots.
        app::InstallPilotRoster(&pilots);
    }

    ~AppRig() {
        menus.reset();
        if (app::InstalledPilots() == &pilots) app::InstallPilotRoster(nullptr);
        app.reset();
        engine.reset();
        window.reset();
        ResetMenuSharedForTests();
        SoundFactory::Clear();
        Debugger::Get().SetView(nullptr);
    }
    AppRig(const AppRig&) = delete;
    AppRig& operator=(const AppRig&) = delete;

    GameApp& MakeApp() {
        app = std::make_unique<GameApp>();
        return *app;
    }
    // The menu system over the app (which it makes when there is none): saving on, file loaded.
    MenuSystem& MakeMenus() {
        menus = std::make_unique<MenuSystem>();
        return *menus;
    }

    TestSound* Music() const { return static_cast<TestSound*>(MusicSound); }

    // Declared first: the engine finds the language files in it.
    ScratchTree tree;
    LineCollector view;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Window> window;
    D3D8RenderFacility* facility = nullptr;
    TestAudio* audio = nullptr;
    std::unique_ptr<GameApp> app;
    std::unique_ptr<MenuSystem> menus;
    app::testing::StandInPilots pilots;
};

// A record whose values all differ from the defaults, with strings of every kind.
inline SettingsRecord SampleRecord() {
    SettingsRecord r;
    r.adapterName = "Recording device";
    r.width = 1024;
    r.height = 768;
    r.bitsPerPixel = 32;
    r.textureDetail = 2;
    r.storedIntA = -7;
    r.viewDistance = 0.25f;
    r.storedFloat = 3.5f;
    r.storedIntB = 11;
    r.storedIntC = -12;
    r.videoOption = 1;
    r.ground = 5;
    r.textureCompression = 0;
    r.mipmap = 1;
    r.effectsVolume = 0.125f;
    r.cockpitVolume = 0.25f;
    r.thirdVolume = 0.375f;
    r.musicVolume = 0.625f;
    r.listenerUpdate = 0.75f;
    r.mouseSensitivityX = 0.875f;
    r.mouseSensitivityY = 0.0f;
    r.invertPitch = 0;
    r.controlScheme = 2;
    r.highestUnlockedMission = 4;
    r.runningMission = 3;
    r.fighterSlot = 2;
    r.playerName = SharedString(std::string_view("J\xfcrgen \xff\x80"));
    for (int i = 0; i < SettingsRecord::HighscoreCount; ++i) {
        HighscoreRow& row = r.highscores[static_cast<size_t>(i)];
        row.name = SharedString(("pilot " + std::to_string(i) + "\xe9").c_str());
        row.score = SharedString(std::to_string(1000 - 10 * i).c_str());
        row.aircraft = SharedString(("F" + std::to_string(14 + i)).c_str());
    }
    r.playerOption = 1;
    return r;
}

// The sample record's file, built field by field as the file layout gives it.
inline std::vector<uint8_t> SampleFile() {
    const SettingsRecord r = SampleRecord();
    ByteBuilder b;
    auto encoded = [&b](const SharedString& text) {
        b.Int(text.Length());
        for (char c : text.View()) b.Byte(static_cast<uint8_t>(~static_cast<uint8_t>(c)));
    };
    b.Raw("QM ", 3);
    b.Int(0x100);
    b.String(r.adapterName);
    for (int32_t v : {r.width, r.height, r.bitsPerPixel, r.textureDetail, r.storedIntA}) b.Int(v);
    b.Float(r.viewDistance);
    b.Float(r.storedFloat);
    for (int32_t v : {r.storedIntB, r.storedIntC, r.videoOption, r.ground, r.textureCompression, r.mipmap}) b.Int(v);
    for (float v : {r.effectsVolume, r.cockpitVolume, r.thirdVolume, r.musicVolume, r.listenerUpdate,
                    r.mouseSensitivityX, r.mouseSensitivityY})
        b.Float(v);
    for (int32_t v : {r.invertPitch, r.controlScheme, r.highestUnlockedMission, r.runningMission, r.fighterSlot}) b.Int(v);
    encoded(r.playerName);
    for (const HighscoreRow& row : r.highscores) {
        encoded(row.name);
        encoded(row.aircraft);
        encoded(row.score);
    }
    b.Int(r.playerOption);
    return b.bytes;
}

}  // namespace zk::apptest
