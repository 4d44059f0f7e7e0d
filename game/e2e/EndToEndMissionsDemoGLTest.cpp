// Each shipped mission as a player meets it, on the program's own code over the generated data
// tree, headless, driven only by SDL events through the engine's frame and by the console:
// the main menu, Return to the mission selection (which focuses the newest open mission), Return
// to its briefing, Return to the single-player screen, Return (the first pilot) to the loading
// screen, Space into play, then flown a little with the throttle keys, the mouse and the fire
// button. How each mission ends, passed and failed, is played out in the campaign test.
//
// A mission past the first is reached as a returning player reaches it: the program starts on a
// settings file that holds the missions before it as passed. One more case flies the first
// mission after the program was started again in the same process.
//
// The pictures are written under $ZK_TEST_BINARY_DIR/pictures, per mission (NN its number):
// "mission_NN_briefing": the briefing board with the mission's lines at the left and its
//     picture at the right;
// "mission_NN_flight": play after about a second and a half of flight, the cockpit view;
// "mission_01_restarted_flight": the first mission's flight after the program started again.
#include "game/e2e/FrontEndRig.h"

#include "game/app/MissionLoadingScreen.h"
#include "game/app/SettingsFile.h"
#include "game/units/Fighter.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace zk {
namespace {

using frontendtest::Dt;
using frontendtest::Height;
using frontendtest::Luma;
using frontendtest::Width;

struct Shipped {
    int32_t index;     // the position on the mission selection
    const char* file;  // under Misc
    // Flown after the program was started again in the same process.
    bool restarted = false;
};

const Shipped ShippedMissions[] = {
    {0, "Mission01.YPM"}, {1, "Mission02.YPM"}, {2, "Mission03.YPM"},
    {3, "Mission04.YPM"}, {4, "Mission05.YPM"}, {5, "Mission06.YPM"},
};
constexpr int32_t ShippedCount = 6;

void PrintTo(const Shipped& shipped, std::ostream* out) {
    *out << shipped.file;
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class EndToEndMission : public frontendtest::FrontEndRig, public ::testing::WithParamInterface<Shipped> {
protected:
    void SetUp() override {
        if (GetParam().index > 0) ReturningPlayer(GetParam().index);
        frontendtest::FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(std::filesystem::path(SettingsFilePath()), SettingsFile());
        UseConsole();
        // Frames of a slow machine for the menus: the fades and the loading bar take fewer.
        step_ = 0.1f;
    }


    std::string Stem(const char* milestone) const {
        char name[64];
        std::snprintf(name, sizeof name, "mission_%02d_%s%s", GetParam().index + 1,
                      GetParam().restarted ? "restarted_" : "", milestone);
        return name;
    }
    // What the player sees now, kept for a reviewer; the cursor out of the way first.
    RenderFacility::PixelArray Picture(const char* milestone) {
        RenderFacility::PixelArray pixels = Capture();
        EXPECT_EQ(pixels.size(), size_t(Width) * Height) << milestone;
        testing::SavePpm("pictures", Stem(milestone), pixels, Width, Height);
        return pixels;
    }

    // From the main menu (faded in) into play with the mission `mission`, reached by Up from
    // the focus the selection gives, and the first pilot. The briefing's picture is kept when
    // asked for.
    void IntoPlay(int32_t mission, bool briefingPicture) {
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "Return on the main menu: no mission selection";
        ASSERT_GE(menus_->missionSelection.focus, mission);
        while (menus_->missionSelection.focus > mission) Tap(Key::Up);
        ASSERT_EQ(menus_->missionSelection.focus, mission);
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "Return on a mission: no briefing";
        EXPECT_EQ(app_->selectedMission, mission);
        EXPECT_EQ(menus_->missionBriefing.mission, mission);
        if (briefingPicture) {
            MoveTo(Width - 5, 5);
            Frame();
            const RenderFacility::PixelArray board = Picture("briefing");
            // The briefing lines in white from (65, 220).
            int lit = 0;
            for (int y = 220; y < 330; ++y)
                for (int x = 65; x < 400; ++x) lit += Luma(board[size_t(y) * Width + size_t(x)]) > 200 ? 1 : 0;
            EXPECT_GT(lit, 150) << "no briefing lines";
        }
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->singlePlayer)) << "Return on the briefing: no single-player screen";
        ASSERT_NO_FATAL_FAILURE(LoadAndTakeOff()) << GetParam().file;
        EXPECT_EQ(app_->runningMission, mission);
        EXPECT_EQ(app_->profile, player::Player::Profile(0));
    }

    // About two seconds in the air: throttle 9, the mouse swinging right and pulling, the fire
    // button held; the aircraft moves under its own power and the guns fire.
    void Fly() {
        app::GameScreen& screen = *menus_->gameScreen;
        step_ = Dt;
        auto* fighter = dynamic_cast<units::Fighter*>(Globals().fighterManager->GetPlayerFighter());
        ASSERT_NE(fighter, nullptr) << "no aircraft for the player";
        const Vector3 start = fighter->position;
        const int32_t roundsBefore = fighter->gunAmmo[0];
        Tap(Key::Digit9);
        EXPECT_EQ(fighter->throttle, 9.0f) << "the 9 key sets the throttle";
        Quaternion before;
        fighter->GetOrientation(&before);
        Button(SDL_BUTTON_LEFT, true);
        const int frames = int(2.0f / Dt);
        for (int i = 0; i < frames; ++i) {
            Motion(4, i < frames / 2 ? 2 : -2);
            Frame();
            ASSERT_EQ(engine_->current, &screen)
                << "frame " << i << ": " << engine_->current->name.CStr() << ", passed " << menus_->endOfLevel.passed
                << ", health " << fighter->GetHealth(false);
            ASSERT_TRUE(Finite(fighter->position)) << "frame " << i;
            if (i == frames * 3 / 4) Picture("flight");
        }
        Button(SDL_BUTTON_LEFT, false);
        Frame();
        EXPECT_EQ(Globals().fighterManager->GetPlayerFighter(), fighter) << "the same aircraft";
        const Vector3 moved = fighter->position - start;
        EXPECT_GT(std::sqrt(moved.Dot(moved)), 150.0f) << "two seconds of flight";
        Quaternion after;
        fighter->GetOrientation(&after);
        const float turned = std::fabs(before.x * after.x + before.y * after.y + before.z * after.z + before.w * after.w);
        EXPECT_LT(turned, 0.9999f) << "the mouse turned the aircraft";
        // One round every 0.15 s while the button is held: some thirteen in the two seconds.
        EXPECT_GE(roundsBefore - fighter->gunAmmo[0], 10) << "the held button fires rounds";
        step_ = 0.1f;
    }
};

TEST_P(EndToEndMission, FlownFromTheMenusIntoPlay) {
    const Shipped& shipped = GetParam();
    const std::filesystem::path file = std::filesystem::path("Misc") / shipped.file;
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const int32_t count = menus_->missionSelection.MissionCount();
    ASSERT_EQ(count, ShippedCount) << "the shipped missions";
    ASSERT_TRUE(menus_->missionSelection.IsPlayable(shipped.index));
    engine_->Switch(&menus_->mainMenu);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
    EXPECT_EQ(app_->highestUnlockedMission, shipped.index);
    ASSERT_NO_FATAL_FAILURE(IntoPlay(shipped.index, true));
    ASSERT_NO_FATAL_FAILURE(Fly());
}

// The program started again before play (a new game application and menus in the same process,
// over the settings file the first ones saved), then the first mission flown from the new menus
// a little: the aircraft flies in the world the new menus made, and its sounds play in the new
// application's groups.
class EndToEndRestarted : public EndToEndMission {};

TEST_P(EndToEndRestarted, FlownAfterTheProgramStartedAgain) {
    ASSERT_EQ(GetParam().index, 0);
    engine_->Switch(&menus_->mainMenu);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
    Restart();
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the restarted program's main menu";
    ASSERT_NO_FATAL_FAILURE(IntoPlay(0, false));
    GameAppServices* services = InstalledGameServices().app;
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->GetEffectsGroup(), &app_->effectsGroup)
        << "play sounds in the new application's groups";
    ASSERT_NO_FATAL_FAILURE(Fly());
}

INSTANTIATE_TEST_SUITE_P(Restarted, EndToEndRestarted, ::testing::Values(Shipped{0, "Mission01.YPM", true}),
                         [](const ::testing::TestParamInfo<Shipped>&) { return std::string("Mission01"); });

INSTANTIATE_TEST_SUITE_P(Shipped, EndToEndMission, ::testing::ValuesIn(ShippedMissions),
                         [](const ::testing::TestParamInfo<Shipped>& info) {
                             const std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace zk
