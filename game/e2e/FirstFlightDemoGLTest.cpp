// A new player's first flight over the generated data tree on the OpenGL device, headless: the
// program's own services, sound device and pilot roster, every step driven by SDL events through
// the engine's frame as the game loop runs it. Return opens the mission selection, Return on the
// first mission its briefing, Return there the single-player screen, Return there (the first
// profile, in the F16) the loading screen; it runs out, Space starts play, F2 takes the chase
// view, then about five seconds of flight with the mouse turning and the left button held
// (guns); one moment held and drawn with and without the work that cannot change a pixel, in
// clear sky and inside a cloud, the same picture; and Escape back to the main menu. The picture is written under
// $ZK_TEST_BINARY_DIR/pictures:
// "first_flight": 1.5 s into the flight, the F16 from behind and above at the bottom centre,
//     banked right over the air zone's cloud deck, sky and clouds above, the bandits ahead and
//     the mission's message at the top.
#include "game/e2e/FrontEndRig.h"

#include "game/app/MissionLoadingScreen.h"
#include "game/units/Fighter.h"
#include "game/weapons/TracerManager.h"
#include "game/world/CloudField.h"
#include "game/world/interfaces/FighterManagerInterface.h"

#include "engine/core/Viewport.h"
#include "engine/render/Camera.h"
#include "engine/render/HiddenWork.h"
#include "engine/ui/LinkItem.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zk {
namespace {

using frontendtest::Channel;
using frontendtest::Height;
using frontendtest::Luma;
using frontendtest::Width;
using frontendtest::Dt;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class FirstFlight : public frontendtest::FrontEndRig {};

TEST_F(FirstFlight, FromTheMainMenuIntoTheAirAndBack) {
    app::GameScreen& screen = *menus_->gameScreen;
    app::MissionLoadingScreen& loader = app_->missionLoadingScreen;
    // The menus and the loading screen at the frames of a slow machine (their fades and bar
    // take fewer of them), the flight at the game's usual step.
    step_ = 0.1f;
    engine_->Switch(&menus_->mainMenu);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
    EXPECT_FALSE(menus_->resumeItem->IsEnabled()) << "nothing to resume yet";

    // Return on the first item: the mission selection; Return on the first mission: its
    // briefing; Return: the single-player screen; Return: the loading screen, the pilot the first
    // profile.
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "no mission selection";
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "no briefing";
    EXPECT_EQ(app_->selectedMission, 0);
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->singlePlayer)) << "no single-player screen";
    EXPECT_EQ(menus_->singlePlayer.profileIndex, 0);
    Tap(Key::Return);
    ASSERT_EQ(engine_->current, &loader);
    ASSERT_NE(player::Player::Profile(0), nullptr);
    ASSERT_EQ(app_->profile, player::Player::Profile(0));

    // The loading screen runs out, waited out as the test pilot does; Space plays.
    WaitOutLoadingBar();
    ASSERT_TRUE(screen.IsInitialised()) << "the air mission did not start";
    ASSERT_EQ(screen.player, player::Player::Profile(0));
    ASSERT_EQ(engine_->current, &loader);
    step_ = Dt;
    Tap(Key::Space);
    ASSERT_EQ(engine_->current, &screen);

    // F2: the chase view from behind, so the picture shows the aircraft.
    Tap(Key::F2);
    ASSERT_EQ(screen.player->GetViewMode(), 1);

    units::Fighter* fighter = dynamic_cast<units::Fighter*>(Globals().fighterManager->GetPlayerFighter());
    ASSERT_NE(fighter, nullptr);
    const Vector3 start = fighter->position;
    const int32_t ammoBefore = fighter->gunAmmo[0];
    ASSERT_GT(ammoBefore, 40) << "a magazine for five seconds of fire";

    // The cockpit display off (Scroll Lock), so the picture below holds the aircraft over the sky.
    Tap(Key::ScrollLock);
    ASSERT_FALSE(screen.world.crosshairEnabled);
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
        if (i == int(1.5f / Dt)) {
            // Early in the turn, banked with the horizon in view: a second and a half in.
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
    // The held button fires all along: the guns take turns, a round leaving the magazine every
    // few frames (more than one each 0.2 s), each one shown as a tracer.
    EXPECT_GT(ammoBefore - fighter->gunAmmo[0], int32_t(5.0f / 0.2f)) << "rounds spent while the button was held";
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

    // The drawing work left out because it cannot change a pixel (tiles outside the view, the
    // texture level of magnified sky and puffs, the depth test of an empty depth buffer) changes
    // none: one moment, time held, drawn both ways in clear sky and inside the nearest cloud.
    const float timeScalar = engine_->timeScalar;
    engine_->timeScalar = 0.0f;
    auto heldBothWays = [&](const char* where) {
        std::array<RenderFacility::PixelArray, 2> shots;
        for (int skip = 0; skip < 2; ++skip) {
            SetSkipHiddenWork(skip == 1);
            Frame();
            Frame();
            shots[size_t(skip)] = Capture();
        }
        SetSkipHiddenWork(true);
        ASSERT_EQ(shots[0].size(), shots[1].size()) << where;
        size_t differing = 0;
        for (size_t i = 0; i < shots[0].size(); ++i) differing += shots[0][i] != shots[1][i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << where;
    };
    heldBothWays("in clear sky");
    // Set-up, not the player's doing: the aircraft moved into the cloud nearest to it.
    const CloudField* clouds = Globals().cloudField.get();
    ASSERT_NE(clouds, nullptr);
    const Vector3* inCloud = nullptr;
    float nearest = 0.0f;
    for (const CloudQuadrant& quadrant : clouds->quadrants)
        for (const Cloud& cloud : quadrant.clouds) {
            const Vector3 d = cloud.position - fighter->position;
            if (inCloud == nullptr || d.Dot(d) < nearest) inCloud = &cloud.position, nearest = d.Dot(d);
        }
    ASSERT_NE(inCloud, nullptr);
    fighter->GetTargetBody()->SetPosition(*inCloud);
    heldBothWays("inside a cloud");
    engine_->timeScalar = timeScalar;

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
