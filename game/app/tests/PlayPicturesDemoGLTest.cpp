// The single-player start over the generated data tree on the OpenGL device, headless, with the
// program's own services (the units' fighter manager, the mission runner) and its stand-in pilot
// with the fixed view: the loading screen half loaded, its prompt once the mission has started,
// and the first frame of the air mission with a mission message. The pictures are written under
// $ZK_TEST_BINARY_DIR/pictures:
// "mission_loading_half": the loading picture, the briefing and the caption, the bar clipped at
//     half its width from (42, -15);
// "mission_loading_ready": the same with the continue prompt centred at y -60 instead of the bar;
// "air_mission_first_frame": the player's fighter from behind and above over the air zone's
//     clouds and sky, the message "Bandits reported to the east" at (-50, 10) from the top centre;
// "message_over_white": a two-line message over a white cloud deck, each glyph rimmed in dark;
// "message_in_network_game": the same in a network game of four: below the score table's rows.
#include "game/app/testing/FixedViewPlayer.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/app/tests/ScreenPictureRig.h"
#include "game/world/GameAppServices.h"
#include "game/mission/MissionRunner.h"
#include "game/world/interfaces/FighterManagerInterface.h"

#include "engine/base/SpriteRenderer.h"
#include "engine/core/Mutex.h"
#include "engine/net/NetClient.h"
#include "engine/platform/InputFacility.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace zk {
namespace {

// The rig, its picture size and its pixel helpers.
using namespace apptest;

constexpr float Dt = 0.03f;

std::string Upper(const SharedString& text) {
    std::string out(text.View());
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

class HeldKeys final : public InputFacility {
public:
    bool KeyDown(int key) override { return down.count(key) != 0; }
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    std::set<int> down;
    std::set<int> pressed;
};

class PlayPictures : public ScreenPictureRig {
protected:
    PlayPictures()
        : ScreenPictureRig({.marker = "Misc/Mission01.YPM", .configName = "zkplay_", .input = &keys_, .frameTime = Dt}) {}

    HeldKeys keys_;
    // The program's stand-in pilot with the fixed view.
    app::FixedViewPlayer pilot_;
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
    const RenderFacility::PixelArray half = Capture(&loader);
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
    const RenderFacility::PixelArray ready = Capture(&loader);
    testing::SavePpm("pictures", "mission_loading_ready", ready, Width, Height);
    const SharedString prompt = engine_->language.GetText(app::MissionLoadingScreen::TextContinue);
    const int width = int(engine_->defaultFont->GetTextWidth(prompt));
    const int left = 400 - width / 2;
    const int top = Height - 60;
    EXPECT_GT(Bright(ready, left, top, left + width, top + 20, 180), 60) << "the prompt";
    EXPECT_EQ(Bright(ready, 0, top, left - 8, top + 20, 200), 0) << "centred: nothing bright left of it";
    EXPECT_EQ(Bright(ready, barEnd - 40, barTop, barEnd, Height - 15, 150), 0) << "no bar";

    // Space pressed: play. One frame of the game with a message from the mission.
    keys_.down = {app::MissionLoadingScreen::KeySpace};
    keys_.pressed = {app::MissionLoadingScreen::KeySpace};
    loader.HandleInput();
    ASSERT_EQ(engine_->current, &screen);
    keys_.down.clear();
    keys_.pressed.clear();
    mission::MissionRunner::ShowMessages({SharedString("Bandits reported to the east")}, 4.0f);
    screen.HandleInput();
    screen.Update();
    const RenderFacility::PixelArray play = Capture(&screen);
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
    GameAppServices& services = *InstalledGameServices().app;
    EXPECT_EQ(services.GetPlayerFighterType(), SharedString("F16"));
    services.EndLevel(true);
    EXPECT_EQ(engine_->current, &menus_->endOfLevel);
    EXPECT_TRUE(menus_->endOfLevel.passed);
}

// A white cloud deck filling the screen, and the mission's messages over it.
class WhiteDeck final : public MLP {
public:
    void Render() override {
        SpriteRenderer* sprites = Engine::Instance()->renderFacility->spriteRenderer;
        const FloatRect all{0.0f, 0.0f, float(Width), float(Height)};
        const uint8_t white[4] = {255, 250, 252, 255};
        sprites->FillRectAligned(&all, 9, white);
        mission::MissionRunner::Active()->RenderMessages();
    }
};

TEST_F(PlayPictures, MissionMessagesReadOverAWhiteDeckAndBelowTheScoreTable) {
    app::GameScreen& screen = *menus_->gameScreen;
    ASSERT_NE(mission::MissionRunner::Active(), nullptr);
    WhiteDeck deck;
    const std::vector<SharedString> lines = {SharedString("Two bandits closing from either side!"),
                                             SharedString("Engage and shoot them down.")};
    struct Case {
        const char* picture;
        int players;  // 0: single player
        int top;      // where the first line's glyphs start
    };
    const Case cases[] = {{"message_over_white", 0, 10}, {"message_in_network_game", 4, 30 + 15 * 4 + 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        if (c.players > 0) {
            screen.netClient = std::make_shared<NetClient>();
            MutexLock lock(screen.netClient->mutex);
            for (int i = 0; i < c.players; ++i) screen.netClient->players.push_back({uint32_t(i + 1), SharedString("P"), {}});
        }
        mission::MissionRunner::ShowMessages(lines, 6.0f);
        const RenderFacility::PixelArray p = Capture(&deck);
        testing::SavePpm("pictures", c.picture, p, Width, Height);
        screen.netClient.reset();
        // The lines' band: white glyphs with a dark rim round them, not a pale grey shadow.
        int dark = 0;
        for (int y = c.top - 2; y < c.top + 32; ++y)
            for (int x = 340; x < 620; ++x) dark += Luma(At(p, x, y)) < 80 ? 1 : 0;
        EXPECT_GT(dark, 300) << "the rim that sets white text off white";
        // Nothing drawn above the lines: in a network game the score table's rows keep the top.
        int above = 0;
        for (int y = 0; y < c.top - 3; ++y)
            for (int x = 340; x < 800; ++x) above += Luma(At(p, x, y)) < 200 ? 1 : 0;
        EXPECT_EQ(above, 0) << "the message starts at y " << c.top;
    }
}

}  // namespace
}  // namespace zk
