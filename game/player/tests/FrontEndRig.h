#pragma once

// The program's front end on the OpenGL device, headless, over the generated data tree: the
// engine with a fixed-step clock, an offscreen window whose SDL events reach the engine's input,
// the program's sound device, services and pilot roster, a game application and its menu
// system, and the settings file in a private configuration folder. Tests drive it with SDL
// events through the engine's frame as the game loop runs it.
#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/PilotRoster.h"
#include "game/app/ProgramServices.h"
#include "game/player/PilotRoster.h"
#include "game/player/Player.h"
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
#include "engine/ui/GraphicalConsole.h"
#include "engine/ui/MenuShared.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk::frontendtest {

constexpr int Width = 800;
constexpr int Height = 600;
constexpr float Dt = 0.03f;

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
        const std::filesystem::path tree = ZKDATA_TREE;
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
        Random::Seed(7);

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

        // As the program installs it: the profiles are made once, and like the menus kept until
        // process exit.
        static const bool rosterInstalled = [] {
            player::InstallPilotRoster();
            return true;
        }();
        (void)rosterInstalled;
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
        ResetGameGlobals();
        InstallGameServices(GameServices{});
        app::GameScreen::missionCalls = app::MissionCalls{};
        FireTrail::ReleaseEmitter();
        SkyBox::ModelCache().clear();
        WaypointSet::ForgetLineStates();
        MeshBatch::ClearFrameLists();
        BillboardBatch::ReleaseShared();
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
    }

    // The program's console, opened with the key left of 1 (the program's engine makes one).
    void UseConsole() {
        auto console = std::make_unique<GraphicalConsole>();
        Debugger::Get().SetView(console->View());
        engine_->console = std::move(console);
    }

    // The program started again: a new game application and menu system, which read the
    // settings file the first ones saved. The first ones are kept (their screens are not used
    // again), and the new main menu is made current.
    void Restart() {
        replacedMenus_.push_back(std::move(menus_));
        replacedApps_.push_back(std::move(app_));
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
    RenderFacility::PixelArray Capture() {
        RenderFacility::PixelArray pixels;
        facility_->CaptureFrontBuffer(&pixels);
        return pixels;
    }

    // Seconds a frame of the game loop takes.
    float step_ = Dt;
    std::unique_ptr<Engine> engine_;
    D3D8RenderFacility* facility_ = nullptr;
    std::unique_ptr<LanguageSet> language_;
    std::unique_ptr<GameApp> app_;
    std::unique_ptr<MenuSystem> menus_;
    std::unique_ptr<Window> window_;
    InputFacility input_;

private:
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

}  // namespace zk::frontendtest
