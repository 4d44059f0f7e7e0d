#pragma once

// The program's front end on the OpenGL device, headless, over the generated data tree: the
// engine with a fixed-step clock, an offscreen window whose SDL events reach the engine's input,
// the program's sound device, services and pilot roster, a game application and its menu
// system, and the settings file in a private configuration folder. Tests drive it with SDL
// events through the engine's frame as the game loop runs it.
#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/app/MultiplayerScreens.h"
#include "game/app/PilotRoster.h"
#include "game/program/ProgramServices.h"
#include "game/app/SettingsFile.h"
#include "game/e2e/PlaySeed.h"
#include "game/mission/MissionOrders.h"
#include "game/player/Player.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/world/BillboardBatch.h"
#include "game/world/FireTrail.h"
#include "game/world/GameServices.h"
#include "game/world/MeshBatch.h"
#include "game/world/SkyBox.h"
#include "game/world/WaypointSet.h"
#include "game/world/tests/KeptTextures.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/OggLoader.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/WavLoader.h"
#include "engine/base/Engine.h"
#include "engine/base/EngineCommands.h"
#include "engine/base/Font.h"
#include "engine/core/Debugger.h"
#include "engine/core/FrameClock.h"
#include "engine/core/LanguageSet.h"
#include "engine/core/Random.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/EngineWindowHandlers.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Window.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/net/NetClient.h"
#include "engine/ui/GraphicalConsole.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/TextEditItem.h"
#include "engine/ui/MenuShared.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk::frontendtest {

constexpr int Width = 800;
constexpr int Height = 600;
// Seconds a frame of the real program on a 2-core machine (in cloud, or low over land, on two
// rasteriser threads): the frame a test flies where the length is set-up, not under test.
constexpr float ProgramFrame = 1.0f / 30.0f;
// Seconds a frame of the test pilots while they aim and wherever a short frame is wanted: the
// program's own frame, never shorter.
constexpr float Dt = ProgramFrame;

// The game loop's clock, a fixed step a frame (the step may change between frames).
class StepClock final : public FrameClock {
public:
    explicit StepClock(const float& step) : step_(step) {}
    void Start() override {}
    float Elapsed() override { return step_; }

private:
    const float& step_;
};

inline int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
inline int Luma(uint32_t p) { return (Channel(p, 16) * 299 + Channel(p, 8) * 587 + Channel(p, 0) * 114) / 1000; }

class FrontEndRig : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path tree = tree_;
        ASSERT_TRUE(std::filesystem::exists(tree / "Misc" / "Mission01.YPM")) << "no generated data tree";
        previousDirectory_ = std::filesystem::current_path();
        config_ = std::filesystem::temp_directory_path() / ("zkfront_" + std::to_string(::getpid()));
        std::filesystem::create_directories(config_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) oldConfig_ = old;
        hadConfig_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        std::filesystem::current_path(tree);
        consoleLogExisted_ = std::filesystem::exists("zkConsole.log");
        // The generator from the start and again as each mission's orders load, from the seed
        // the test plays with, printed so that a failed run can be played again.
        seed_ = testing::ChooseTestSeed("front end");
        testing::PrintSeed(seed_, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        RecordProperty("seed", std::to_string(seed_));
        Random::Seed(seed_);
        mission::FixPlaySeed(seed_);

        for (const char* folder : {"Textures", "Menu", "."}) {
            textures_.directories.emplace_back(folder);
            sprites_.directories.emplace_back(folder);
        }
        meshes_.directories.emplace_back(".");
        meshes_.textureSource = &meshTextures_;
        previousTextures_ = TextureFactory::instance;
        previousSprites_ = SpriteFactory::instance;
        previousMeshes_ = MeshFactory::instance;
        TextureFactory::instance = &textures_;
        SpriteFactory::instance = &sprites_;
        MeshFactory::instance = &meshes_;

        // The engine's sound factory: the Audio folder, WAV and OGG.
        SoundFactory::Clear();
        SoundFactory::AddDirectory(SharedString("Audio"));
        SoundFactory::AddLoader(std::make_unique<WavLoader>());
        SoundFactory::AddLoader(std::make_unique<OggLoader>());

        engine_ = std::make_unique<Engine>();
        engine_->SetTimer(std::make_unique<StepClock>(step_));
        // The console commands the program's engine registers when it starts.
        RegisterEngineCommands(*engine_);
        std::unique_ptr<D3D8RenderFacility> owned;
        const ::testing::AssertionResult started = testing::StartOnGL(owned, Width, Height);
        facility_ = owned.get();
        engine_->renderFacility = std::move(owned);
        ASSERT_TRUE(started);
        engine_->renderReady = true;
        language_ = std::make_unique<LanguageSet>(SharedString("Misc\\Default.ZKL"), &engine_->textTable);
        engine_->defaultFont.reset(CreateFont(CharsAll, SharedString("Arial"), 15, true, false));
        Menus().defaultFont = engine_->defaultFont.get();

        // The keyboard and mouse: SDL events of an offscreen window reach the engine's input.
        window_ = std::make_unique<Window>(SharedString("Front end"), Rect{0, 0, Width, Height}, false);
        ASSERT_TRUE(window_->IsValid()) << SDL_GetError();
        window_->Pump();
        ASSERT_TRUE(input_.Init(window_.get(), false));
        engine_->input = &input_;
        // Typed text reaches the input's text receivers as in the program.
        AddEngineWindowHandlers();
        windowHandlers_ = true;
        // The program's sound device (the menus are ready once their sounds exist).
        std::unique_ptr<AudioFacility> audio = CreateAudioFacility(0);
        ASSERT_NE(audio, nullptr);
        audio->Init(0, window_.get());
        engine_->audio = std::move(audio);

        app_ = std::make_unique<GameApp>();
        ResetGameGlobals();
        InstallProgramServices(*app_);
        menus_ = std::make_unique<MenuSystem>();
    }

    void TearDown() override {
        // The menu systems, the pilot profiles and what the menus share live until process exit,
        // as in the game (their screens keep what the factories handed them); so do the game
        // applications that a restart replaced, which the earlier menus point at.
        static std::vector<MenuSystem*>* keptMenus = new std::vector<MenuSystem*>();
        static std::vector<GameApp*>* keptApps = new std::vector<GameApp*>();
        if (menus_) keptMenus->push_back(menus_.release());
        for (auto& menus : replacedMenus_) keptMenus->push_back(menus.release());
        for (auto& app : replacedApps_) keptApps->push_back(app.release());
        replacedMenus_.clear();
        replacedApps_.clear();
        if (engine_ && engine_->console) {
            Debugger::Get().SetView(nullptr);
            engine_->console.reset();
        }
        // The sounds leave the application's groups while both exist.
        if (engine_) engine_->audio.reset();
        ForgetPlay();
        InstallGameServices(GameServices{});
        app_.reset();
        language_.reset();
        meshTextures_.kept.clear();
        textures_.loaded.clear();
        sprites_.loaded.clear();
        TextureFactory::instance = previousTextures_;
        SpriteFactory::instance = previousSprites_;
        MeshFactory::instance = previousMeshes_;
        if (windowHandlers_) RemoveEngineWindowHandlers();
        if (engine_) {
            engine_->input = nullptr;
            input_.Shutdown();
            window_.reset();
            engine_->DeleteFacilities();
        }
        engine_.reset();
        SoundFactory::Clear();
        std::error_code ec;
        if (!consoleLogExisted_) std::filesystem::remove("zkConsole.log", ec);
        std::filesystem::current_path(previousDirectory_, ec);
        if (hadConfig_) {
            ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::remove_all(config_, ec);
        mission::FixPlaySeed(std::nullopt);
    }

    // The program's console, opened with the key left of 1 (the program's engine makes one).
    void UseConsole() {
        auto console = std::make_unique<GraphicalConsole>();
        Debugger::Get().SetView(console->View());
        engine_->console = std::move(console);
    }

    // The program started again: a new game application and menu system, which read the
    // settings file the first ones saved. The first ones are kept (their screens are not used
    // again), and the new main menu is made current. What the game keeps for the process's life
    // goes as at a process exit: the world-wide objects were made by the first in-game screen's
    // world (its fighters fly in its physics), so the new world makes its own.
    void Restart() {
        replacedMenus_.push_back(std::move(menus_));
        replacedApps_.push_back(std::move(app_));
        ForgetPlay();
        {
            // The meshes the factory handed out first went with their owners above.
            MutexLock lock(meshes_.cacheLock);
            meshes_.loaded.clear();
        }
        app_ = std::make_unique<GameApp>();
        InstallProgramServices(*app_);
        menus_ = std::make_unique<MenuSystem>();
        engine_->Switch(&menus_->mainMenu);
    }

    // One pass of the game loop: the engine's frame, then the window's events.
    void Frame() {
        engine_->Frame();
        window_->Pump();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Push(SDL_Event e) { ASSERT_EQ(1, SDL_PushEvent(&e)); }
    void Key(int engineKey, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(ScancodeOfKey(engineKey));
        Push(e);
    }
    // Down for one frame, then up.
    void Tap(int engineKey) {
        Key(engineKey, true);
        Frame();
        Key(engineKey, false);
        Frame();
    }
    // Typed text, as the window's text input delivers it.
    void Type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(window_->Handle());
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        Push(e);
        Frame();
    }
    void Motion(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = Width / 2;
        e.motion.y = Height / 2;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Push(e);
    }
    // The cursor to (x, y) of the window.
    void MoveTo(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
        Frame();
    }
    void Button(Uint8 sdlButton, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = sdlButton;
        Push(e);
    }
    // The left button pressed for one frame where the cursor is.
    void Click() {
        Button(SDL_BUTTON_LEFT, true);
        Frame();
        Button(SDL_BUTTON_LEFT, false);
        Frame();
    }
    // Frames until the menu screen has faded in (false when it never does).
    bool FadeIn(MLP& screen, int most = 200) {
        for (int i = 0; i < most && (engine_->current != &screen || screen.fade != 0.0f); ++i) Frame();
        return engine_->current == &screen && screen.fade == 0.0f;
    }

    // Whether the game screen is the one running: in play, not in a menu or the loading screen.
    bool InPlay() const { return engine_->current == menus_->gameScreen.get(); }

    // The main menu made current and faded in, in the frames of a slow machine (0.1 s, so that
    // the fades take fewer of them): where the menu tests begin, past the intro.
    void OnTheMainMenu() {
        step_ = 0.1f;
        engine_->Switch(&menus_->mainMenu);
        ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
    }

    // Escape, and the screen it leads back to faded in.
    void EscapeTo(MLP& back, const char* what) {
        Tap(Key::Escape);
        ASSERT_TRUE(FadeIn(back)) << "Escape: not back on " << what << ", on "
                                  << (engine_->current ? engine_->current->name.CStr() : "nothing");
    }
    RenderFacility::PixelArray Capture() {
        RenderFacility::PixelArray pixels;
        facility_->CaptureFrontBuffer(&pixels);
        return pixels;
    }
    // Typed into the console and run; the console then slides away over the next frames.
    void Console(const char* command) {
        Tap(Key::Grave);
        ASSERT_TRUE(engine_->console->IsOpen());
        Type(command);
        Tap(Key::Return);
        Tap(Key::Grave);
        ASSERT_FALSE(engine_->console->IsOpen());
        auto* console = dynamic_cast<GraphicalConsole*>(engine_->console.get());
        for (int i = 0; i < 50 && console && console->Slide() > 0.0f; ++i) Frame();
    }
    // The index of the screen's link item that leads to the target; -1 when there is none.
    static int32_t LinkTo(MenuScreen& screen, const MLP* target) {
        for (int32_t i = 0; i < screen.ItemCount(); ++i) {
            auto* link = dynamic_cast<LinkItem*>(screen.Item(i));
            if (link && link->target == target) return i;
        }
        return -1;
    }
    // Up or Down until the item holds the focus.
    bool FocusItem(MenuScreen& screen, int32_t index) {
        for (int i = 0; i < 2 * screen.ItemCount() && screen.focus != index; ++i)
            Tap(screen.focus < index ? Key::Down : Key::Up);
        return screen.focus == index;
    }
    // The focus onto the link to the target, Return, and the target faded in.
    void Follow(MenuScreen& from, MLP& target, const char* what) {
        const int32_t link = LinkTo(from, &target);
        ASSERT_GE(link, 0) << "no link to " << what;
        ASSERT_TRUE(FocusItem(from, link)) << what;
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(target)) << "Return on the link: no " << what;
    }
    // Where the rig's private configuration folder keeps the settings file.
    static std::filesystem::path SettingsFile() {
        return std::filesystem::temp_directory_path() / ("zkfront_" + std::to_string(::getpid())) / "corvane2" /
               "Default.QMS";
    }
    // The settings file of a returning player who has passed the missions before `open`, in
    // place before the program starts: the program's default settings with that progress (and
    // an empty highscore table), and the view distance given.
    static void ReturningPlayer(int32_t open, float viewDistance = 0.9f) {
        SettingsRecord r;
        r.width = Width;
        r.height = Height;
        r.bitsPerPixel = 16;
        r.viewDistance = viewDistance;
        r.storedFloat = 0.66f;
        r.storedIntB = 1;
        r.storedIntC = 1;
        r.videoOption = 3;
        r.ground = 1;
        r.textureCompression = 1;
        r.effectsVolume = 0.5f;
        r.cockpitVolume = 1.0f;
        r.thirdVolume = 1.0f;
        r.musicVolume = 0.5f;
        r.listenerUpdate = 1.0f;
        r.mouseSensitivityX = 1.0f;
        r.mouseSensitivityY = 1.0f;
        r.highestUnlockedMission = open;
        r.playerName = SharedString("Halvik");
        const std::vector<uint8_t> bytes = EncodeSettings(r);
        std::filesystem::create_directories(SettingsFile().parent_path());
        std::ofstream(SettingsFile(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Whether the selection's item of the mission can be chosen.
    bool MissionOpen(int32_t mission) {
        MenuItem* item = menus_->missionSelection.Item(mission);
        return item != nullptr && item->IsEnabled();
    }
    // On the loading screen: frames until the mission has started and the bar is full (or the
    // start failed). The loading bar runs by the frame time: it is waited out in half-second
    // frames, each of which draws the whole screen. The mission loads a step a frame once the
    // bar has caught up, and a frame closes at most its share of the bar's gap, so longer frames
    // leave the loading as it is; at 0.1 s the bar took some 100 frames, now some 30.
    void WaitOutLoadingBar() {
        const app::MissionLoadingScreen& loader = app_->missionLoadingScreen;
        app::GameScreen& screen = *menus_->gameScreen;
        const float step = step_;
        step_ = std::max(step_, 0.5f);
        for (int i = 0; i < 5000 && (!screen.IsInitialised() || loader.shown < 1.0f) && !screen.StartFailed(); ++i)
            Frame();
        step_ = step;
    }
    // From the single-player screen: Return to the loading screen, frames until the mission has
    // started and the bar is full, Space into play.
    void LoadAndTakeOff() {
        Tap(Key::Return);
        app::MissionLoadingScreen& loader = app_->missionLoadingScreen;
        ASSERT_EQ(engine_->current, &loader) << "Return on the single-player screen: no loading screen";
        app::GameScreen& screen = *menus_->gameScreen;
        WaitOutLoadingBar();
        ASSERT_FALSE(screen.StartFailed()) << "the mission did not start";
        ASSERT_TRUE(screen.IsInitialised()) << "the mission did not start";
        Tap(Key::Space);
        ASSERT_EQ(engine_->current, &screen) << "Space on the loading screen: no play";
    }

    // Seconds a frame of the game loop takes.
    float step_ = Dt;
    // What the generator was seeded with (CORVANE2_SEED when it is set).
    uint32_t seed_ = 0;
    // The data tree the program runs in (a case may give its own before the set-up).
    std::filesystem::path tree_ = ZKDATA_TREE;
    std::unique_ptr<Engine> engine_;
    D3D8RenderFacility* facility_ = nullptr;
    std::unique_ptr<LanguageSet> language_;
    std::unique_ptr<GameApp> app_;
    std::unique_ptr<MenuSystem> menus_;
    std::unique_ptr<Window> window_;
    InputFacility input_;

private:
    // The process-wide objects and caches of play, made by the first world and kept by the game
    // until process exit.
    static void ForgetPlay() {
        ResetGameGlobals();
        FireTrail::ReleaseEmitter();
        SkyBox::ModelCache().clear();
        WaypointSet::ForgetLineStates();
        MeshBatch::ClearFrameLists();
        BillboardBatch::ReleaseShared();
    }

    FileTextureFactory textures_;
    FileSpriteFactory sprites_;
    worldgltest::KeptTextures meshTextures_;
    FileMeshFactory meshes_;
    TextureFactory* previousTextures_ = nullptr;
    SpriteFactory* previousSprites_ = nullptr;
    MeshFactory* previousMeshes_ = nullptr;
    std::vector<std::unique_ptr<MenuSystem>> replacedMenus_;
    std::vector<std::unique_ptr<GameApp>> replacedApps_;
    std::filesystem::path previousDirectory_;
    std::filesystem::path config_;
    std::string oldConfig_;
    bool hadConfig_ = false;
    bool consoleLogExisted_ = false;
    bool windowHandlers_ = false;
};

// The front end's network screens on the same rig: the session list, the lobby and a match,
// with the program's network seams, on a session port of the test's own.
class MultiplayerRig : public FrontEndRig {
protected:
    void SetUp() override {
        FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        UseConsole();
        Debugger::SetRecorder([this](int level, std::string_view line) {
            if (level < 1 || level > 2) return;
            std::lock_guard lock(logMutex_);
            (level == 1 ? errors_ : warnings_).emplace_back(line);
        });
    }

    void TearDown() override {
        Debugger::SetRecorder(nullptr);
        if (HasFailure()) {
            // What the program logged tells why.
            std::lock_guard lock(logMutex_);
            for (const auto& l : errors_) std::fprintf(stderr, "error line: %s\n", l.c_str());
            for (const auto& l : warnings_) std::fprintf(stderr, "warning line: %s\n", l.c_str());
        }
        FrontEndRig::TearDown();
    }

    // The error lines (level 1) logged so far, and those from the n-th on.
    size_t ErrorCount() {
        std::lock_guard lock(logMutex_);
        return errors_.size();
    }
    std::vector<std::string> ErrorsFrom(size_t n) {
        std::lock_guard lock(logMutex_);
        return {errors_.begin() + static_cast<std::ptrdiff_t>(std::min(n, errors_.size())), errors_.end()};
    }

    // Frames until done; false when the cap is reached first. While another party needs real
    // time (a second process, the network), each frame leaves the processor to it for a moment.
    bool Until(const std::function<bool()>& done, int cap, bool peer = false) {
        for (int i = 0; i < cap; ++i) {
            if (done()) return true;
            Frame();
            if (peer) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    bool UntilPeer(const std::function<bool()>& done, int cap) { return Until(done, cap, true); }


    app::MPStartScreen& Lobby() { return menus_->mpStart; }
    app::MPSelectScreen& Select() { return menus_->mpSelect; }

    // The main menu's multiplayer item: the session list.
    void OpenSessionList() {
        engine_->Switch(&menus_->mainMenu);
        ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
        int32_t multiplayer = -1;
        for (int32_t i = 0; i < menus_->mainMenu.ItemCount(); ++i) {
            auto* link = dynamic_cast<LinkItem*>(menus_->mainMenu.Item(i));
            if (link && link->target == &Select()) multiplayer = i;
        }
        ASSERT_GE(multiplayer, 0);
        ASSERT_TRUE(FocusItem(menus_->mainMenu, multiplayer));
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(Select())) << "the multiplayer item: no session list";
        ASSERT_TRUE(Select().client) << "the session list searches with a client of its own";
    }

    // The host item: the lobby with this machine's server.
    void HostSession() {
        ASSERT_TRUE(FocusItem(Select(), app::MPSelectScreen::HostItem));
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(Lobby())) << "the host item: no lobby";
        ASSERT_TRUE(Lobby().netServer) << "the host's lobby holds the server";
        ASSERT_TRUE(Lobby().netClient);
    }

    // The session's client: the lobby's until a match takes the session over, then the in-game
    // screen's.
    NetClient* SessionClient() {
        if (NetClient* client = Lobby().netClient.get()) return client;
        return menus_->gameScreen ? menus_->gameScreen->netClient.get() : nullptr;
    }
    int32_t PlayerCount() {
        NetClient* client = SessionClient();
        if (!client) return 0;
        MutexLock lock(client->mutex);
        return static_cast<int32_t>(client->players.size());
    }
    int32_t OwnIndex() {
        NetClient* client = SessionClient();
        return client ? client->localIndex : -1;
    }
    // The name a lobby row shows.
    std::string RowText(int32_t row) {
        auto* item = dynamic_cast<TextEditItem*>(Lobby().Item(row));
        return item ? std::string(item->HandlerText().View()) : std::string();
    }
    // A player's ready byte as this member's client table holds it.
    bool PlayerReady(int32_t index) {
        NetClient* client = Lobby().netClient.get();
        if (!client) return false;
        MutexLock lock(client->mutex);
        if (index < 0 || static_cast<size_t>(index) >= client->players.size()) return false;
        app::LobbyPlayerData data;
        return app::ParseLobbyPlayerData(client->players[static_cast<size_t>(index)].data, &data) && data.ready == 1;
    }
    bool StartEnabled() { return Lobby().Item(app::MPStartScreen::StartItem)->IsEnabled(); }

    // A left click on the ready light at (580, 400).
    void ClickReadyLight() {
        MoveTo(590, 410);
        Click();
    }

    // Side 0's list: player i's fighter at index i.
    static units::FighterManager* Fighters() {
        return dynamic_cast<units::FighterManager*>(Globals().fighterManager.get());
    }
    static std::vector<units::Fighter*> PlayerFighters() {
        std::vector<units::Fighter*> list;
        if (units::FighterManager* manager = Fighters()) {
            for (auto* f : manager->sides.side[0]) list.push_back(f);
        }
        return list;
    }
    // The match is on: the in-game screen current, one fighter per player, player i's with
    // replication id i.
    bool MatchSetUp(size_t players) {
        if (engine_->current != menus_->gameScreen.get()) return false;
        const std::vector<units::Fighter*> list = PlayerFighters();
        if (list.size() != players) return false;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == nullptr || list[i]->netId != static_cast<int32_t>(i)) return false;
        return true;
    }

private:
    std::mutex logMutex_;
    std::vector<std::string> errors_;
    std::vector<std::string> warnings_;
};

}  // namespace zk::frontendtest
