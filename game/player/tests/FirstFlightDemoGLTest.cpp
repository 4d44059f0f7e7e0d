// A new player's first flight over the generated data tree on the OpenGL device, headless: the
// program's own services, sound device and pilot provider (the first pilot profile, in the F16),
// every step driven by SDL events through the engine's frame as the game loop runs it. Return
// picks the main menu's single-player item, the loading screen runs out, Space starts play, F2
// takes the chase view, then about five seconds of flight with the mouse turning and the left
// button held (guns), and Escape back to the main menu. The picture is written under
// $ZK_TEST_BINARY_DIR/pictures:
// "first_flight": 1.5 s into the flight, the F16 from behind and above at the bottom centre,
//     banked right over the air zone's cloud deck, sky and clouds above, the bandits ahead and
//     the mission's message at the top.
#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/app/ProgramServices.h"
#include "game/player/Player.h"
#include "game/units/Fighter.h"
#include "game/weapons/TracerManager.h"
#include "game/world/BillboardBatch.h"
#include "game/world/FighterManager.h"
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
#include "engine/core/FrameClock.h"
#include "engine/core/LanguageSet.h"
#include "engine/core/Random.h"
#include "engine/core/Viewport.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/ButtonItem.h"
#include "engine/ui/LinkItem.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

constexpr int Width = 800;
constexpr int Height = 600;
constexpr float Dt = 0.03f;

// The game loop's clock, a fixed step a frame.
class StepClock final : public FrameClock {
public:
    void Start() override {}
    float Elapsed() override { return Dt; }
};

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
int Luma(uint32_t p) { return (Channel(p, 16) * 299 + Channel(p, 8) * 587 + Channel(p, 0) * 114) / 1000; }

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class FirstFlight : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path tree = ZKDATA_TREE;
        ASSERT_TRUE(std::filesystem::exists(tree / "Misc" / "Mission01.YPM")) << "no generated data tree";
        previousDirectory_ = std::filesystem::current_path();
        config_ = std::filesystem::temp_directory_path() / ("zkfirst_" + std::to_string(::getpid()));
        std::filesystem::create_directories(config_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) oldConfig_ = old;
        hadConfig_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        std::filesystem::current_path(tree);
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
        engine_->SetTimer(std::make_unique<StepClock>());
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
        window_ = std::make_unique<Window>(SharedString("First flight"), Rect{0, 0, Width, Height}, false);
        ASSERT_TRUE(window_->IsValid()) << SDL_GetError();
        window_->Pump();
        ASSERT_TRUE(input_.Init(window_.get(), false));
        engine_->input = &input_;
        // The program's sound device (the menus are ready once their sounds exist).
        std::unique_ptr<AudioFacility> audio = CreateAudioFacility(0);
        ASSERT_NE(audio, nullptr);
        audio->Init(0, window_.get());
        engine_->audio = std::move(audio);

        // As the program installs it.
        MenuSystem::pilotProvider = []() -> zk::PlayerDriver* {
            static const bool made = [] {
                zk::player::Player::CreateProfiles();
                zk::player::Player::SetCurrentFighterType(zk::player::Player::ProfileType(0));
                return true;
            }();
            (void)made;
            return zk::player::Player::Profile(0);
        };

        app_ = std::make_unique<GameApp>();
        ResetGameGlobals();
        InstallProgramServices(*app_);
        menus_ = std::make_unique<MenuSystem>();
    }

    void TearDown() override {
        // The menu system, the pilot profiles and what the menus share live until process exit,
        // as in the game (its screens keep what the factories handed them).
        static MenuSystem* kept = nullptr;
        kept = menus_.release();
        EXPECT_NE(kept, nullptr);
        MenuSystem::pilotProvider = nullptr;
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
        if (engine_) {
            engine_->input = nullptr;
            input_.Shutdown();
            window_.reset();
            engine_->DeleteFacilities();
        }
        engine_.reset();
        SoundFactory::Clear();
        std::error_code ec;
        std::filesystem::current_path(previousDirectory_, ec);
        if (hadConfig_) {
            ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::remove_all(config_, ec);
    }

    // One pass of the game loop: the engine's frame, then the window's events.
    void Frame() {
        engine_->Frame();
        window_->Pump();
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
    void Motion(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = Width / 2;
        e.motion.y = Height / 2;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Push(e);
    }
    void Button(Uint8 sdlButton, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = sdlButton;
        Push(e);
    }
    RenderFacility::PixelArray Capture() {
        RenderFacility::PixelArray pixels;
        facility_->CaptureFrontBuffer(&pixels);
        return pixels;
    }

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
    std::filesystem::path previousDirectory_;
    std::filesystem::path config_;
    std::string oldConfig_;
    bool hadConfig_ = false;
};

TEST_F(FirstFlight, FromTheMainMenuIntoTheAirAndBack) {
    app::GameScreen& screen = *menus_->gameScreen;
    app::MissionLoadingScreen& loader = app_->missionLoadingScreen;
    engine_->Switch(&menus_->mainMenu);
    for (int i = 0; i < 200 && menus_->mainMenu.fade != 0.0f; ++i) Frame();
    ASSERT_EQ(menus_->mainMenu.fade, 0.0f) << "the main menu never faded in";
    EXPECT_FALSE(menus_->resumeItem->IsEnabled()) << "nothing to resume yet";

    // Return on the single-player item: the loading screen, the pilot the program's profile.
    Tap(Key::Return);
    ASSERT_EQ(engine_->current, &loader);
    ASSERT_NE(player::Player::Profile(0), nullptr);
    ASSERT_EQ(app_->profile, player::Player::Profile(0));

    // The loading screen runs out; Space plays.
    for (int i = 0; i < 5000 && (!screen.IsInitialised() || loader.shown < 1.0f) && !screen.StartFailed(); ++i)
        Frame();
    ASSERT_TRUE(screen.IsInitialised()) << "the air mission did not start";
    ASSERT_EQ(screen.player, player::Player::Profile(0));
    ASSERT_EQ(engine_->current, &loader);
    Tap(Key::Space);
    ASSERT_EQ(engine_->current, &screen);

    // F2: the chase view from behind, so the picture shows the aircraft.
    Tap(Key::F2);
    ASSERT_EQ(screen.player->GetViewMode(), 1);

    units::Fighter* fighter = dynamic_cast<units::Fighter*>(Globals().fighterManager->GetPlayerFighter());
    ASSERT_NE(fighter, nullptr);
    const Vector3 start = fighter->position;
    const int32_t gunCallsBefore = fighter->gunCalls;
    const int32_t ammoBefore = fighter->gunAmmo[0];

    // About five seconds: the mouse to the right, pulling then pushing, the left button held.
    Button(SDL_BUTTON_LEFT, true);
    auto* tracers = dynamic_cast<weapons::TracerManager*>(Globals().tracerManager.get());
    ASSERT_NE(tracers, nullptr);
    size_t mostTracers = 0;
    RenderFacility::PixelArray flight;
    Vector3 onScreen;
    const int frames = int(5.0f / Dt);
    for (int i = 0; i < frames; ++i) {
        Motion(i % 2 == 0 ? 3 : 2, i < frames / 2 ? 2 : -2);
        Frame();
        ASSERT_EQ(engine_->current, &screen) << "frame " << i;
        ASSERT_TRUE(Finite(fighter->position)) << "frame " << i;
        mostTracers = std::max(mostTracers, tracers->active.size());
        if (i == 50) {
            // Early in the turn, banked with the horizon in view.
            flight = Capture();
            Camera* camera = screen.player->GetCamera();
            Viewport v;
            v.width = Width;
            v.height = Height;
            Vec3Project(onScreen, fighter->position, v, &camera->projection, &camera->view, nullptr);
        }
    }
    Button(SDL_BUTTON_LEFT, false);
    Frame();

    testing::SavePpm("pictures", "first_flight", flight, facility_->currentMode.width, facility_->currentMode.height);
    ASSERT_EQ(flight.size(), size_t(Width) * Height);

    EXPECT_EQ(engine_->current, &screen);
    EXPECT_EQ(Globals().fighterManager->GetPlayerFighter(), fighter) << "the same aircraft, never replaced";
    EXPECT_EQ(fighter->wrecked, 0) << "the aircraft crashed";
    EXPECT_GT(fighter->GetHealth(false), 0.0f);
    EXPECT_TRUE(Finite(fighter->position));
    EXPECT_TRUE(Finite(fighter->localVelocity));
    EXPECT_TRUE(std::isfinite(fighter->speed));
    const Vector3 moved = fighter->position - start;
    EXPECT_GT(std::sqrt(moved.Dot(moved)), 500.0f) << "five seconds of flight";
    Quaternion q;
    fighter->GetOrientation(&q);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    EXPECT_GT(fighter->gunCalls, gunCallsBefore + frames / 2) << "the held button fires every frame";
    EXPECT_LT(fighter->gunAmmo[0], ammoBefore) << "rounds spent";
    EXPECT_GT(mostTracers, size_t(10)) << "tracers in the air";

    // The picture: the grey aircraft where its position projects, over white cloud and blue sky
    // (the only other dark pixels are the distant bandits).
    ASSERT_GT(onScreen.x, 100.0f);
    ASSERT_LT(onScreen.x, float(Width - 100));
    ASSERT_GT(onScreen.y, float(Height / 2)) << "the chase camera looks over the aircraft";
    ASSERT_LT(onScreen.y, float(Height));
    auto dark = [&flight](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, Height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, Width); ++x)
                n += Luma(flight[size_t(y) * Width + size_t(x)]) < 120 ? 1 : 0;
        return n;
    };
    const int px = int(onScreen.x), py = int(onScreen.y);
    const int aircraft = dark(px - 220, py - 90, px + 220, py + 90);
    EXPECT_GT(aircraft, 2000) << "the aircraft at (" << px << ", " << py << ")";
    EXPECT_GT(aircraft * 3, dark(0, 0, Width, Height) * 2) << "most of what is dark is the aircraft";
    int blue = 0;
    for (size_t i = 0; i < flight.size(); ++i)
        blue += Channel(flight[i], 0) > Channel(flight[i], 16) + 30 ? 1 : 0;
    EXPECT_GT(blue, Width * Height / 10) << "the sky";

    // Escape: the main menu, with the game to resume.
    Tap(Key::Escape);
    EXPECT_EQ(engine_->current, &menus_->mainMenu);
    EXPECT_TRUE(menus_->resumeItem->IsEnabled());
    // The game fades out behind the menu, which then takes input again.
    for (int i = 0; i < 200 && menus_->mainMenu.fade != 0.0f; ++i) Frame();
    EXPECT_EQ(menus_->mainMenu.fade, 0.0f);
    EXPECT_EQ(engine_->current, &menus_->mainMenu);
}

}  // namespace
}  // namespace zk
