// The end of a level and the highscore tables over the generated data tree on the OpenGL
// device, headless. The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "end_of_level_passed": mission 3 passed: the green tick, "Mission accomplished" 128 pixels
//     above the centre, the next step (mission 4) under it;
// "end_of_level_failed": the same mission failed: the red cross and "Mission failed";
// "end_of_level_last": the last mission passed: the golden campaign picture and its text;
// "highscores_new_entry": the table after the failure, the new third place in (64, 128, 160);
// "mp_highscores": a match's table, kills minus deaths, the own (third) row red.
#include "game/app/EndOfLevelScreen.h"
#include "game/app/GameApp.h"
#include "game/app/HighscoresScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/ProgramServices.h"
#include "game/app/Settings.h"
#include "game/world/GameServices.h"

#include "engine/base/Engine.h"
#include "engine/base/Font.h"
#include "engine/core/LanguageSet.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/ui/MenuShared.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
    std::set<int> pressed;
};

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
int Luma(uint32_t p) { return (Channel(p, 16) * 299 + Channel(p, 8) * 587 + Channel(p, 0) * 114) / 1000; }

class ResultPictures : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path tree = ZKDATA_TREE;
        ASSERT_TRUE(std::filesystem::exists(tree / "Menu" / "Highscores.ZKT")) << "no generated data tree";
        previousDirectory_ = std::filesystem::current_path();
        config_ = std::filesystem::temp_directory_path() / ("zkresult_" + std::to_string(::getpid()));
        std::filesystem::create_directories(config_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) oldConfig_ = old;
        hadConfig_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        std::filesystem::current_path(tree);

        for (const char* folder : {"Textures", "Menu", "."}) {
            textures_.directories.emplace_back(folder);
            sprites_.directories.emplace_back(folder);
        }
        previousTextures_ = TextureFactory::instance;
        previousSprites_ = SpriteFactory::instance;
        TextureFactory::instance = &textures_;
        SpriteFactory::instance = &sprites_;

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
        app_->savingEnabled = false;
    }

    void TearDown() override {
        // As in the game, the menu system and what the menus share live until process exit.
        static MenuSystem* kept = nullptr;
        kept = menus_.release();
        EXPECT_NE(kept, nullptr);
        ResetGameGlobals();
        InstallGameServices(GameServices{});
        app_.reset();
        language_.reset();
        textures_.loaded.clear();
        sprites_.loaded.clear();
        TextureFactory::instance = previousTextures_;
        SpriteFactory::instance = previousSprites_;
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

    RenderFacility::PixelArray Draw(MLP* state, const char* picture) {
        facility_->BeginScene();
        state->Render();
        facility_->EndScene();
        RenderFacility::PixelArray pixels;
        facility_->CaptureFrontBuffer(&pixels);
        testing::SavePpm("pictures", picture, pixels, Width, Height);
        return pixels;
    }
    static uint32_t At(const RenderFacility::PixelArray& p, int x, int y) {
        return p[size_t(y) * Width + size_t(x)] & 0xFFFFFFu;
    }
    template <typename Test>
    static int Count(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1, Test test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += test(At(p, x, y)) ? 1 : 0;
        return n;
    }
    static int Bright(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1) {
        return Count(p, x0, y0, x1, y1, [](uint32_t c) { return Luma(c) > 200; });
    }

    // The end screen as the level's end shows it, faded in, alone.
    RenderFacility::PixelArray ShowEnd(bool passed, int32_t running, const char* picture) {
        app_->runningMission = running;
        app_->highestUnlockedMission = running;
        app::EndOfLevelScreen& end = menus_->endOfLevel;
        end.SetPassed(passed);
        end.SetFade(1.0f);
        end.OnEnter();
        engine_->stack = {&menus_->mainMenu};
        engine_->Switch(&end);
        end.SetFade(0.0f);
        engine_->previous = nullptr;
        return Draw(&end, picture);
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
    TextureFactory* previousTextures_ = nullptr;
    SpriteFactory* previousSprites_ = nullptr;
    std::filesystem::path previousDirectory_;
    std::filesystem::path config_;
    std::string oldConfig_;
    bool hadConfig_ = false;
};

bool Green(uint32_t c) { return Channel(c, 8) > Channel(c, 16) + 50 && Channel(c, 8) > 120; }
bool Red(uint32_t c) { return Channel(c, 16) > Channel(c, 8) + 80 && Channel(c, 16) > 150; }
bool Gold(uint32_t c) { return Channel(c, 16) > 180 && Channel(c, 8) > 110 && Channel(c, 0) < Channel(c, 8) - 40; }
bool Highlight(uint32_t c) {
    return Channel(c, 0) > Channel(c, 16) + 50 && Channel(c, 8) > Channel(c, 16) + 30 && Channel(c, 0) > 110;
}

TEST_F(ResultPictures, EndOfLevelPassedFailedAndLastThenTheHighscores) {
    const int32_t missions = menus_->missionSelection.MissionCount();
    ASSERT_EQ(missions, 6);
    struct Case {
        const char* picture;
        bool passed;
        int32_t running;
        bool (*mark)(uint32_t);
        int32_t textKey;
    };
    const Case cases[] = {
        {"end_of_level_passed", true, 2, Green, app::EndOfLevelScreen::TextPassed},
        {"end_of_level_last", true, missions - 1, Gold, app::EndOfLevelScreen::TextLastPassed},
        {"end_of_level_failed", false, 2, Red, app::EndOfLevelScreen::TextFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const RenderFacility::PixelArray pixels = ShowEnd(c.passed, c.running, c.picture);
        EXPECT_GT(Count(pixels, 360, 260, 440, 340, c.mark), 300) << "the result mark at the centre";
        const int width = int(app_->fonts[7]->GetTextWidth(engine_->language.GetText(c.textKey)));
        const int left = 400 - width / 2;
        EXPECT_GT(Bright(pixels, left, 172, left + width, 172 + 35), 200) << "the result text at y -128";
        EXPECT_EQ(Bright(pixels, 130, 172, left - 6, 172 + 35), 0) << "centred";
        EXPECT_GT(Bright(pixels, 200, 384, 600, 420), 100) << "the next-step lines";
    }

    // The failure leads to the highscores over the main menu, with the score just made.
    PlayerNameSetting::Instance().Set(SharedString("Vega"));
    app_->killCount = 33;
    ASSERT_EQ(app::RecordHighscore(*app_, SharedString("F16")), 2);
    keys_.pressed = {Key::Space};
    menus_->endOfLevel.HandleInput();
    keys_.pressed.clear();
    ASSERT_EQ(engine_->current, &menus_->highscores);
    ASSERT_EQ(engine_->stack, MLPStack{&menus_->mainMenu});
    menus_->highscores.SetFade(0.0f);
    const RenderFacility::PixelArray table = Draw(&menus_->highscores, "highscores_new_entry");
    const auto row = [](int i) { return int(app::HighscoresScreen::RowY(i)); };
    EXPECT_GT(Count(table, 209, row(2), 400, row(2) + 16, Highlight), 20) << "the new entry's row";
    EXPECT_EQ(Count(table, 209, row(3), 400, row(3) + 16, Highlight), 0) << "the next row is white";
    EXPECT_GT(Bright(table, 209, row(3), 400, row(3) + 16), 20);
    EXPECT_GT(Bright(table, 139, 150, 400, 166), 20) << "the column heads";

    // A match's table.
    app::MPHighscoresScreen& match = menus_->mpHighscores;
    match.scores = {{9, 1}, {6, 2}, {5, 4}, {2, 6}};
    match.names = {SharedString("Ravenna"), SharedString("Halvik"), SharedString("Vega"), SharedString("Novak")};
    match.fighterTypes = {SharedString("F14"), SharedString("TORNADO"), SharedString("F16"), SharedString("F14")};
    match.highlighted = 2;
    match.SetFade(0.0f);
    engine_->Switch(&match);
    const RenderFacility::PixelArray mp = Draw(&match, "mp_highscores");
    EXPECT_GT(Count(mp, 180, row(2), 400, row(2) + 16, Red), 20) << "the own row";
    EXPECT_EQ(Count(mp, 180, row(1), 400, row(1) + 16, Red), 0);
    EXPECT_GT(Bright(mp, 580, row(3), 620, row(3) + 16), 5) << "-4 in the last column";
}

}  // namespace
}  // namespace zk
