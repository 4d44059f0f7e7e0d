// The end of a level and the highscore tables over the generated data tree on the OpenGL
// device, headless. The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "end_of_level_passed": mission 3 passed: the green tick, "Mission accomplished" 128 pixels
//     above the centre, the next step (mission 4) under it;
// "end_of_level_failed": the same mission failed: the red cross and "Mission failed";
// "end_of_level_last": the last mission passed: the golden campaign picture and its text;
// "highscores_new_entry": the table after the failure, the new third place in (64, 128, 160);
// "mp_highscores": a match's table, kills minus deaths, the own (third) row red.
#include "game/app/EndOfLevelScreen.h"
#include "game/app/HighscoresScreen.h"
#include "game/app/Settings.h"
#include "game/app/tests/ScreenPictureRig.h"

#include "game/mission/Mission.h"
#include "game/mission/MissionObjects.h"

#include "engine/core/ClassRegistry.h"
#include "engine/core/FileReadArchive.h"
#include "engine/core/ObjectIdMap.h"
#include "engine/core/FileStream.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/Texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace zk {
namespace {

// The rig, its picture size and its pixel helpers.
using namespace apptest;

class PressedKeys final : public InputFacility {
public:
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    std::set<int> pressed;
};

class ResultPictures : public ScreenPictureRig {
protected:
    // The result screens draw no world: neither meshes nor the random sequence.
    ResultPictures()
        : ScreenPictureRig({.marker = "Menu/Highscores.ZKT",
                            .configName = "zkresult_",
                            .input = &keys_,
                            .seedRandom = false,
                            .world = false}) {}

    void SetUp() override {
        ScreenPictureRig::SetUp();
        if (HasFatalFailure()) return;
        app_->savingEnabled = false;
    }

    RenderFacility::PixelArray Draw(MLP* state, const char* picture) {
        const RenderFacility::PixelArray pixels = Capture(state);
        testing::SavePpm("pictures", picture, pixels, Width, Height);
        return pixels;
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

    PressedKeys keys_;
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
    app_->killCount = 6;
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

// The enemy fighters the shipped missions spawn, all missions together: the most kills a first
// campaign can score.
int EnemyFightersOfTheCampaign() {
    int enemies = 0;
    for (const SharedString& name : ListFiles(SharedString("Misc\\*.YPM"), true)) {
        ObjectIdMap ids;
        ids.Bind(0, nullptr);
        ClassRegistry classes;
        mission::RegisterMissionClasses(classes);
        SharedString path;
        SharedString::Format(path, "Misc\\%s", name.CStr());
        FileReadArchive archive(path, ids, classes);
        Serializable* settings = archive.ReadObject();
        if (settings) settings->AddRef();
        Serializable* root = archive.ReadObject();
        if (root) root->AddRef();
        EXPECT_FALSE(archive.Failed()) << name.CStr();
        for (Serializable* o : archive.CreatedObjects()) {
            const auto* spawn = dynamic_cast<mission::SpawnFighterAction*>(o);
            if (spawn && spawn->side != 0) ++enemies;
        }
        if (root) root->Release();
        if (settings) settings->Release();
        mission::ReleaseMissionGraphs();
    }
    return enemies;
}

TEST_F(ResultPictures, TheDefaultHighscoresAreWithinAFirstCampaignsReach) {
    const int enemies = EnemyFightersOfTheCampaign();
    ASSERT_GT(enemies, 0);
    const auto& rows = app_->highscores;
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(std::atoi(rows[i].score.CStr()), std::atoi(rows[i - 1].score.CStr())) << "best first, row " << i;
    // Every enemy of the campaign down tops the table; a single kill already enters it.
    EXPECT_EQ(app::FindHighscoreRank(rows, enemies), 0) << "the top row " << rows[0].score.CStr() << " of "
                                                       << enemies << " enemy fighters";
    EXPECT_LT(app::FindHighscoreRank(rows, 1), 10);
}

}  // namespace
}  // namespace zk
