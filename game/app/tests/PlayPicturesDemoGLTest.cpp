// The single-player start over the generated data tree on the OpenGL device, headless, with the
// program's own services (the units' fighter manager, the mission runner) and its stand-in pilot
// with the fixed view: the loading screen half loaded, its prompt once the mission has started,
// and the first frame of the air mission with a mission message. The pictures are written under
// $ZK_TEST_BINARY_DIR/pictures:
// "mission_loading_half": the loading picture, the briefing and the caption, the bar clipped at
//     half its width from (42, -15);
// "mission_loading_ready": the same with the continue prompt centred at y -60 instead of the bar;
// "air_mission_first_frame": the player's fighter from behind and above over the air zone's
//     clouds and sky, the message "Bandits reported to the east" at (-50, 10) from the top centre.
#include "game/app/FixedViewPlayer.h"
#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/app/ProgramServices.h"
#include "game/mission/MissionHooks.h"
#include "game/mission/MissionRunner.h"
#include "game/world/BillboardBatch.h"
#include "game/world/FighterManager.h"
#include "game/world/FireTrail.h"
#include "game/world/GameServices.h"
#include "game/world/MeshBatch.h"
#include "game/world/SkyBox.h"
#include "game/world/WaypointSet.h"
#include "game/world/tests/KeptTextures.h"

#include "engine/base/Engine.h"
#include "engine/base/Font.h"
#include "engine/core/LanguageSet.h"
#include "engine/core/Random.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Sprite.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/ui/MenuShared.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

constexpr int Width = 800;
constexpr int Height = 600;
constexpr float Dt = 0.03f;

std::string Upper(const SharedString& text) {
    std::string out(text.View());
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

class HeldKeys final : public InputFacility {
public:
    bool KeyDown(int key) override { return down.count(key) != 0; }
    bool KeyPressed(int) override { return false; }
    std::set<int> down;
};

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
int Luma(uint32_t p) { return (Channel(p, 16) * 299 + Channel(p, 8) * 587 + Channel(p, 0) * 114) / 1000; }

class PlayPictures : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path tree = ZKDATA_TREE;
        ASSERT_TRUE(std::filesystem::exists(tree / "Misc" / "Mission01.YPM")) << "no generated data tree";
        previousDirectory_ = std::filesystem::current_path();
        config_ = std::filesystem::temp_directory_path() / ("zkplay_" + std::to_string(::getpid()));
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

        engine_ = std::make_unique<Engine>();
        std::unique_ptr<D3D8RenderFacility> owned;
        const ::testing::AssertionResult started = testing::StartOnGL(owned, Width, Height);
        facility_ = owned.get();
        engine_->renderFacility = std::move(owned);
        ASSERT_TRUE(started);
        engine_->renderReady = true;
        engine_->frameTime = Dt;
        engine_->input = &keys_;
        language_ = std::make_unique<LanguageSet>(SharedString("Misc\\Default.ZKL"), &engine_->textTable);
        engine_->defaultFont.reset(CreateFont(CharsAll, SharedString("Arial"), 15, true, false));
        Menus().defaultFont = engine_->defaultFont.get();

        app_ = std::make_unique<GameApp>();
        ResetGameGlobals();
        InstallProgramServices(*app_);
        menus_ = std::make_unique<MenuSystem>();
    }

    void TearDown() override {
        // The menu system and what the menus share live until process exit, as in the game (its
        // screens keep what the factories handed them).
        static MenuSystem* kept = nullptr;
        kept = menus_.release();
        EXPECT_NE(kept, nullptr);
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
            engine_->DeleteFacilities();
        }
        engine_.reset();
        std::error_code ec;
        std::filesystem::current_path(previousDirectory_, ec);
        if (hadConfig_) {
            ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::remove_all(config_, ec);
    }

    // The state's frame as the engine runs it, and the picture of it.
    RenderFacility::PixelArray Draw(MLP* state) {
        facility_->BeginScene();
        state->Render();
        facility_->EndScene();
        RenderFacility::PixelArray pixels;
        facility_->CaptureFrontBuffer(&pixels);
        return pixels;
    }
    static uint32_t At(const RenderFacility::PixelArray& p, int x, int y) {
        return p[size_t(y) * Width + size_t(x)] & 0xFFFFFFu;
    }
    // Pixels of the box brighter than the luma.
    static int Bright(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1, int luma) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Luma(At(p, x, y)) > luma ? 1 : 0;
        return n;
    }

    std::unique_ptr<Engine> engine_;
    D3D8RenderFacility* facility_ = nullptr;
    std::unique_ptr<LanguageSet> language_;
    std::unique_ptr<GameApp> app_;
    std::unique_ptr<MenuSystem> menus_;
    HeldKeys keys_;
    // The program's stand-in pilot with the fixed view.
    app::FixedViewPlayer pilot_;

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

TEST_F(PlayPictures, LoadingScreenAndTheFirstFrameOfAnAirMission) {
    app::GameScreen& screen = *menus_->gameScreen;
    app::MissionLoadingScreen& loader = app_->missionLoadingScreen;
    // The loading music is the data root's, never a play track.
    EXPECT_TRUE(std::filesystem::exists("mission.ogg"));
    EXPECT_FALSE(app_->playlist.empty());
    for (const SharedString& track : app_->playlist) EXPECT_NE(Upper(track), "MISSION.OGG");
    engine_->Switch(&menus_->mainMenu);
    // The first mission (the air patrol) with the stand-in pilot.
    app_->selectedMission = 0;
    app_->StartSinglePlayerGame(&pilot_, 0);
    ASSERT_EQ(engine_->current, &loader);
    std::vector<SharedString> briefing;
    for (int32_t key = 31001; key < 31005; ++key) briefing.push_back(engine_->language.GetText(key));
    loader.SetBriefing(briefing, SharedString());

    // Half loaded: the bar, clipped at half its width, from (42, -15).
    for (int frame = 0; frame < 5000 && loader.shown < 0.5f; ++frame) loader.Update();
    ASSERT_FALSE(screen.IsInitialised());
    loader.shown = 0.5f;
    const RenderFacility::PixelArray half = Draw(&loader);
    testing::SavePpm("pictures", "mission_loading_half", half, Width, Height);
    ASSERT_NE(loader.bar, nullptr);
    const int barEnd = 42 + loader.bar->width / 2;
    const int barTop = Height - 15 - loader.bar->height;
    EXPECT_GT(Bright(half, barEnd - 40, barTop, barEnd, Height - 15, 150), 20) << "the bar's bright head at its clip";
    EXPECT_EQ(Bright(half, barEnd + 4, barTop, barEnd + 60, Height - 15, 150), 0) << "nothing past the clip";
    EXPECT_GT(Bright(half, 300, 94, 760, 180, 180), 100) << "the briefing lines";

    // The mission starts; the bar runs out and the prompt takes its place.
    for (int frame = 0; frame < 5000 && (!screen.IsInitialised() || loader.shown < 1.0f); ++frame) loader.Update();
    ASSERT_TRUE(screen.IsInitialised()) << "the air mission did not start";
    const RenderFacility::PixelArray ready = Draw(&loader);
    testing::SavePpm("pictures", "mission_loading_ready", ready, Width, Height);
    const SharedString prompt = engine_->language.GetText(app::MissionLoadingScreen::TextContinue);
    const int width = int(engine_->defaultFont->GetTextWidth(prompt));
    const int left = 400 - width / 2;
    const int top = Height - 60;
    EXPECT_GT(Bright(ready, left, top, left + width, top + 20, 180), 60) << "the prompt";
    EXPECT_EQ(Bright(ready, 0, top, left - 8, top + 20, 200), 0) << "centred: nothing bright left of it";
    EXPECT_EQ(Bright(ready, barEnd - 40, barTop, barEnd, Height - 15, 150), 0) << "no bar";

    // Space: play. One frame of the game with a message from the mission.
    keys_.down = {app::MissionLoadingScreen::KeySpace};
    loader.HandleInput();
    ASSERT_EQ(engine_->current, &screen);
    keys_.down.clear();
    mission::MissionRunner::ShowMessages({SharedString("Bandits reported to the east")}, 4.0f);
    screen.HandleInput();
    screen.Update();
    const RenderFacility::PixelArray play = Draw(&screen);
    testing::SavePpm("pictures", "air_mission_first_frame", play, facility_->currentMode.width,
                     facility_->currentMode.height);
    ASSERT_EQ(facility_->currentMode.width, Width);
    EXPECT_GT(Bright(play, 350, 10, 600, 26, 200), 40) << "the message at (-50, 10) from the top centre";
    // The player's fighter is in front of the camera, near the middle of the picture.
    zk::Fighter* fighter = Globals().fighterManager->GetPlayerFighter();
    ASSERT_NE(fighter, nullptr);
    EXPECT_EQ(app::RunningMapKind(), 0);
    int differing = 0;
    const uint32_t sky = At(play, 400, 60);
    for (int y = 280; y < 420; ++y)
        for (int x = 330; x < 470; ++x) differing += std::abs(Luma(At(play, x, y)) - Luma(sky)) > 30 ? 1 : 0;
    EXPECT_GT(differing, 100) << "the aircraft ahead of the camera";

    // The runner asks the program for the pilot's aircraft and ends the level through the
    // in-game screen.
    EXPECT_EQ(mission::InstalledMissionHooks().playerFighterType(), SharedString("F16"));
    mission::InstalledMissionHooks().endLevel(true);
    EXPECT_EQ(engine_->current, &menus_->endOfLevel);
    EXPECT_TRUE(menus_->endOfLevel.passed);
}

}  // namespace
}  // namespace zk
