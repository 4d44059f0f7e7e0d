// The mission selection and briefing screens over the generated data tree on the OpenGL device,
// headless, with the menu system's own items for the shipped missions. The pictures are written
// under $ZK_TEST_BINARY_DIR/pictures:
// "mission_selection": three of six missions unlocked (the other three dimmed), the second one
//     focused, the land picture in the window at (569, 219);
// "mission_briefing": that mission's briefing lines from (65, 220) and its picture centred on
//     (655, 302) over the loading frame.
#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/MissionSelectionScreen.h"
#include "game/app/ProgramServices.h"
#include "game/world/BillboardBatch.h"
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
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/MenuShared.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

constexpr int Width = 800;
constexpr int Height = 600;

class PressedKeys final : public InputFacility {
public:
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    bool KeyDown(int key) override { return pressed.count(key) != 0; }
    const CursorData* CursorPosition() const override { return &cursor; }
    std::set<int> pressed;
    CursorData cursor{400, 520};
};

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
int Luma(uint32_t p) { return (Channel(p, 16) * 299 + Channel(p, 8) * 587 + Channel(p, 0) * 114) / 1000; }

class MissionMenuPictures : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path tree = ZKDATA_TREE;
        ASSERT_TRUE(std::filesystem::exists(tree / "Menu" / "Mission.ZKT")) << "no generated data tree";
        previousDirectory_ = std::filesystem::current_path();
        config_ = std::filesystem::temp_directory_path() / ("zkmissionmenu_" + std::to_string(::getpid()));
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
        engine_->frameTime = 0.03f;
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
        // The menu system lives until process exit, as in the game (its screens keep what the
        // factories handed them).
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

    // One frame of the current state with these keys pressed; a newly entered screen is shown
    // without its fade, the screen it replaced no longer drawn.
    void Press(std::set<int> keys) {
        keys_.pressed = std::move(keys);
        MLP* state = engine_->current;
        state->HandleInput();
        state->Update();
        keys_.pressed.clear();
        engine_->current->SetFade(0.0f);
        if (engine_->previous && engine_->previous != engine_->current) engine_->previous->SetFade(1.0f);
    }

    RenderFacility::PixelArray Draw() {
        facility_->BeginScene();
        engine_->current->Render();
        facility_->EndScene();
        RenderFacility::PixelArray pixels;
        facility_->CaptureFrontBuffer(&pixels);
        return pixels;
    }
    static uint32_t At(const RenderFacility::PixelArray& p, int x, int y) { return p[size_t(y) * Width + size_t(x)] & 0xFFFFFFu; }
    // Mean of one channel over the box.
    static int Mean(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1, int shift) {
        long sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += Channel(At(p, x, y), shift);
        return int(sum / (long(x1 - x0) * long(y1 - y0)));
    }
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
    PressedKeys keys_;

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

TEST_F(MissionMenuPictures, SelectionWithLockedMissionsAndTheBriefing) {
    app::MissionSelectionScreen& selection = menus_->missionSelection;
    ASSERT_EQ(selection.MissionCount(), 6);
    ASSERT_EQ(selection.ItemCount(), 6);
    for (int32_t i = 0; i < 6; ++i) ASSERT_TRUE(selection.IsPlayable(i)) << "shipped mission " << i;

    app_->highestUnlockedMission = 2;
    engine_->Switch(&menus_->mainMenu);
    engine_->Push(&selection);
    Press({});
    EXPECT_EQ(selection.focus, 2);
    // The coastal watch: the sea picture, blue below its horizon.
    const RenderFacility::PixelArray sea = Draw();
    EXPECT_GT(Mean(sea, 580, 300, 720, 335, 0), Mean(sea, 580, 300, 720, 335, 8)) << "sea: blue over green";

    // One up: the village strike, the land picture at once.
    Press({Key::Up});
    ASSERT_EQ(selection.focus, 1);
    EXPECT_EQ(app_->selectedMission, 1);
    const RenderFacility::PixelArray land = Draw();
    testing::SavePpm("pictures", "mission_selection", land, Width, Height);
    EXPECT_GT(Mean(land, 580, 300, 720, 335, 8), Mean(land, 580, 300, 720, 335, 0)) << "land: green over blue";
    // Locked missions are dimmer than open ones: the brightest pixel of each row's label.
    auto rowPeak = [&](int32_t i) {
        int peak = 0;
        for (int y = 164 + 16 * i; y < 164 + 16 * i + 14; ++y)
            for (int x = 200; x < 400; ++x) peak = std::max(peak, Luma(At(land, x, y)));
        return peak;
    };
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(selection.Item(i)->IsEnabled(), i <= 2) << i;
    EXPECT_GT(rowPeak(0), rowPeak(4) + 40) << "open row 0 against locked row 4";

    // Return: the briefing of the village strike.
    Press({Key::Return});
    ASSERT_EQ(engine_->current, &menus_->missionBriefing);
    EXPECT_EQ(menus_->missionBriefing.mission, 1);
    const RenderFacility::PixelArray briefing = Draw();
    testing::SavePpm("pictures", "mission_briefing", briefing, Width, Height);
    EXPECT_GT(Bright(briefing, 65, 220, 400, 290, 200), 150) << "the briefing lines";
    EXPECT_EQ(Bright(briefing, 65, 300, 400, 500, 200), 0) << "the unused lines are empty";
    // The picture's frame: its amber corner at the top left of the 176 x 132 box round (655, 302).
    const uint32_t corner = At(briefing, 655 - 88 + 4, 302 - 66 + 1);
    EXPECT_GT(Channel(corner, 16), Channel(corner, 0) + 60) << "amber corner mark";
}

}  // namespace
}  // namespace zk
