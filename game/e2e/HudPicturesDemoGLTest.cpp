// Pictures of the cockpit display over the demo world on the OpenGL device, headless. Play is
// entered as a player enters it, by keys through the front end into a mission (as a returning
// player to whom the land mission is open), and the display is the one the program installs;
// but the moments pictured are set up, not flown to: the test places the aircraft at each pose
// and holds it there every frame, spawns the wingman and the bandit of the first picture, sets
// the fuel, mends and refuels the aircraft for the arrow, and sets the landing flag for the
// letterbox. How a player reaches these moments is for the flying tests; this one checks what
// the display draws once there. Each picture is one frame of the in-game screen (the world, then
// the display), written under $ZK_TEST_BINARY_DIR/pictures:
// "hud_land_level":    level flight over the land zone in the nose view: horizon, panel with
//     the three bars and the weapon icons, the altitude tape on the right, the radar at the bottom
//     right with the land map, a green wingman and a red bandit (both spawned by the test).
// "hud_land_low_banked": held banked low between the village's SAM sites, a rocket homing: the
//     too-low and fuel warnings (the tank set just above the warning's level), the damage warning
//     from the rockets and shots that struck, and the missile-lock message.
// "hud_land_arrow":    the landing arrow where the approach starts (5600 below the demo world's
//     seabed: the world has no airfield there), seen from behind it.
// "hud_land_letterbox": the same frame with the landing flag set by the test, as the landing
//     autopilot sets it: two black bars.
// "hud_air_clouds":    placed low over the air zone, in the cloud layer near its floor;
// "hud_air_no_clouds": the same frame drawn without the cloud layer, to tell the puffs from the sky.
#include "game/player/CockpitHud.h"
#include "game/e2e/FrontEndRig.h"

#include "game/app/MissionLoadingScreen.h"
#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/units/FighterManager.h"
#include "game/weapons/SamRocketManager.h"
#include "game/world/CloudField.h"
#include "game/world/GameServices.h"
#include "game/world/MapKind.h"
#include "tools/datagen/World.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zk {
namespace {

using frontendtest::Channel;
using frontendtest::Dt;
using frontendtest::Height;
using frontendtest::Width;

class HudPictures : public frontendtest::FrontEndRig {
protected:
    void SetUp() override
    {
        // A returning player who has passed the first mission: the land mission is open.
        ReturningPlayer(2);
        frontendtest::FrontEndRig::SetUp();
    }

    // Through the menus into mission `index`: chosen on the selection with the arrow keys, its
    // briefing, the single-player screen, the loading screen, then Space into play.
    void Play(int32_t index)
    {
        app::GameScreen& screen = *menus_->gameScreen;
        app::MissionLoadingScreen& loader = app_->missionLoadingScreen;
        // Frames of a slow machine for the menus and the loading bar: the fades and the bar
        // take fewer of them.
        step_ = 0.1f;
        engine_->Switch(&menus_->mainMenu);
        ASSERT_TRUE(FadeIn(menus_->mainMenu));
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionSelection));
        ASSERT_TRUE(MissionOpen(index));
        while (menus_->missionSelection.focus > index) Tap(Key::Up);
        while (menus_->missionSelection.focus < index) Tap(Key::Down);
        ASSERT_EQ(menus_->missionSelection.focus, index);
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionBriefing));
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->singlePlayer));
        Tap(Key::Return);
        ASSERT_EQ(engine_->current, &loader);
        WaitOutLoadingBar();
        ASSERT_TRUE(screen.IsInitialised());
        step_ = Dt;
        Tap(Key::Space);
        ASSERT_EQ(engine_->current, &screen);
        ASSERT_EQ(app_->runningMission, index);
        fighter_ = dynamic_cast<units::Fighter*>(Globals().fighterManager->GetPlayerFighter());
        pilot_ = dynamic_cast<player::Player*>(screen.player);
        ASSERT_NE(fighter_, nullptr);
        ASSERT_NE(pilot_, nullptr);
    }

    // The aircraft put at the pose (set-up: a player flies there).
    void Place(const Vector3& at, const Quaternion& q)
    {
        fighter_->SetPose(at, q);
        fighter_->position = at;
        fighter_->position.changed = 1;
        fighter_->orientation = q;
        fighter_->orientation.changed = 1;
    }

    // Held at the pose for `frames` frames of a slow machine (a 0.1 s step), then placed there once
    // more for the picture. The nose view turns smoothly and has come round to a new heading
    // after about a second and a half; the longer frames take fewer of them.
    void Hold(const Vector3& at, const Quaternion& q, int frames)
    {
        step_ = 0.1f;
        for (int i = 0; i < frames; ++i) {
            Place(at, q);
            Frame();
        }
        step_ = Dt;
        Place(at, q);
    }

    // One more frame of the in-game screen drawn as the engine draws it, without an update.
    RenderFacility::PixelArray Draw()
    {
        facility_->BeginScene();
        menus_->gameScreen->Render();
        facility_->EndScene();
        return Capture();
    }

    // Pixels of the HUD's green (green well above red and blue) in the rectangle.
    static int Green(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t c = p[size_t(y) * Width + size_t(x)];
                n += Channel(c, 8) > Channel(c, 16) + 60 && Channel(c, 8) > Channel(c, 0) + 40 ? 1 : 0;
            }
        return n;
    }
    // Pixels of the warnings' amber (red high, blue low).
    static int Amber(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t c = p[size_t(y) * Width + size_t(x)];
                n += Channel(c, 16) > 180 && Channel(c, 0) < 110 && Channel(c, 16) > Channel(c, 8) + 30 ? 1 : 0;
            }
        return n;
    }

    void Save(const char* name, const RenderFacility::PixelArray& p)
    {
        ASSERT_EQ(p.size(), size_t(Width) * Height);
        testing::SavePpm("pictures", name, p, Width, Height);
    }

    units::Fighter* fighter_ = nullptr;
    player::Player* pilot_ = nullptr;
};

TEST_F(HudPictures, LandZone)
{
    Play(1);
    ASSERT_EQ(units::CurrentMapKind(), MapLand);
    ASSERT_EQ(pilot_->GetViewMode(), 0) << "the nose view";

    // Placed in level flight north over the valley; a wingman to the west and a bandit ahead,
    // spawned by the test (the land mission has neither there).
    const Vector3 cruise(-2500.0f, datagen::world::kSeaLevel + 2200.0f, -12000.0f);
    Place(cruise, Quaternion(Vector3(0.0f, 1.0f, 0.0f), 3.14159265f));
    auto* manager = dynamic_cast<units::FighterManager*>(Globals().fighterManager.get());
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->SpawnFriend(SharedString("F16"), cruise + Vector3(6000.0f, 0.0f, -2000.0f), MapLand), nullptr);
    ASSERT_NE(manager->SpawnEnemy(SharedString("F14"), cruise + Vector3(-3000.0f, 500.0f, 9000.0f), MapLand), nullptr);
    Frames(3);
    RenderFacility::PixelArray level = Draw();
    Save("hud_land_level", level);
    EXPECT_GT(Green(level, Width - 128, Height - 128, Width, Height), 300) << "the radar's frame";
    EXPECT_GT(Green(level, 180, Height - 70, 460, Height), 600) << "the bars";
    EXPECT_GT(Green(level, Width - 100, Height / 2 - 130, Width - 20, Height / 2 + 130), 200) << "the altitude tape";

    // Low and banked between the two SAM sites by the village. The pose is set up (a player
    // cannot stop in the air): the aircraft is held there at rest while the sites launch at it
    // and the turrets shoot; a rocket homing on it sounds the missile-lock tone and shows its
    // message, and the rockets and shots that strike wear it down under the damage warning's
    // level. One value is set up as a player could not: the tank just above the fuel warning (a
    // full one lasts about twenty minutes at full throttle), which the engine's own burn then
    // takes under. Held in the game's usual short frames, in which the rockets strike what they
    // home on. Facing north over the village towards the sea, so that the messages stand on the
    // sky.
    Quaternion banked;
    banked.RotateZ(0.6f);
    const Vector3 low(-2480.0f, datagen::world::kSeaLevel + 650.0f, -18385.0f);
    Tap(Key::Digit9);
    fighter_->fuel = fighter_->fullFuel / 7.0f + 5.0f;
    const float full = player::Player::FullHealth;
    ASSERT_EQ(fighter_->target->GetHealth(nullptr), full);
    step_ = Dt;
    float lowest = full;
    bool onlyHits = true;
    const auto hold = [&] {
        Place(low, banked);
        fighter_->target->body.SetLinearVelocity(Vector3(0.0f, 0.0f, 0.0f));
        const float before = fighter_->target->GetHealth(nullptr);
        Frame();
        const float lost = before - fighter_->target->GetHealth(nullptr);
        // Only losses: a SAM rocket's 700s and a turret shot's 15s.
        const float rest = std::fmod(lost, 700.0f);
        onlyHits = onlyHits && lost >= 0.0f && std::fabs(rest - 15.0f * std::round(rest / 15.0f)) < 0.01f;
        lowest = std::min(lowest, fighter_->target->GetHealth(nullptr));
    };
    const auto allWarned = [&] {
        return pilot_->missileTonePlaying && pilot_->warnings[player::Player::WarningFuel].active &&
               pilot_->warnings[player::Player::WarningDamage].active;
    };
    for (int i = 0; i < 1000 && !allWarned() && fighter_->target->GetHealth(nullptr) > 0.0f; ++i) hold();
    EXPECT_NE(pilot_->missileTonePlaying, 0) << "no SAM rocket homed on the aircraft";
    EXPECT_LT(fighter_->fuel, fighter_->fullFuel / 7.0f) << "the engine's burn";
    EXPECT_LT(fighter_->target->GetHealth(nullptr), 0.4f * full) << "the hits never wore it down";
    EXPECT_GT(fighter_->target->GetHealth(nullptr), 0.0f) << "shot down while held";
    EXPECT_TRUE(onlyHits) << "a loss that was no rocket's or shot's";
    // The picture when the lock message's blink is bright.
    for (int i = 0; i < 40 && pilot_->lockBlinkTimer < 0.7f; ++i) hold();
    Place(low, banked);
    RenderFacility::PixelArray warned = Draw();
    Save("hud_land_low_banked", warned);
    EXPECT_NE(pilot_->warnings[player::Player::WarningTooLow].active, 0) << "too low over the ground";
    EXPECT_NE(pilot_->warnings[player::Player::WarningFuel].active, 0);
    EXPECT_NE(pilot_->warnings[player::Player::WarningDamage].active, 0);
    EXPECT_GT(Amber(warned, 0, Height - 160, 220, Height - 100), 100) << "the fuel warning and the lock message";

    // Behind the landing arrow, looking along the approach (west), mended and refuelled (set-up
    // for the picture).
    fighter_->target->SetHealth(5000.0f, nullptr, false);
    fighter_->fuel = fighter_->fullFuel;
    const Vector3 behind(16045.0f + 1000.0f, -5847.4f + 150.0f, -23861.5f);
    // Out of the sites' reach, held there until the last of their rockets has burnt out.
    weapons::SamRocketManager* sams = weapons::SamRocketManager::Installed();
    ASSERT_NE(sams, nullptr);
    for (int i = 0; i < 8 && !sams->active.empty(); ++i)
        Hold(behind, Quaternion(Vector3(0.0f, 1.0f, 0.0f), 1.5707963f), 10);
    EXPECT_TRUE(sams->active.empty());
    Hold(behind, Quaternion(Vector3(0.0f, 1.0f, 0.0f), 1.5707963f), 10);
    RenderFacility::PixelArray arrow = Draw();
    Save("hud_land_arrow", arrow);
    int cyan = 0;
    for (int y = 100; y < Height - 150; ++y)
        for (int x = 100; x < Width - 100; ++x) {
            const uint32_t c = arrow[size_t(y) * Width + size_t(x)];
            cyan += Channel(c, 0) > 200 && Channel(c, 8) > 200 && Channel(c, 16) < 200 ? 1 : 0;
        }
    EXPECT_GT(cyan, 500) << "the arrow ahead";

    // The landing flag set by the test, as the landing autopilot sets it: only the letterbox.
    fighter_->landing = 1;
    RenderFacility::PixelArray letterbox = Draw();
    fighter_->landing = 0;
    Save("hud_land_letterbox", letterbox);
    int black = 0;
    for (int y : {0, Height / 8 - 1, Height - Height / 8, Height - 1})
        for (int x = 0; x < Width; ++x)
            black += (letterbox[size_t(y) * Width + size_t(x)] & 0xFFFFFFu) == 0 ? 1 : 0;
    EXPECT_EQ(black, 4 * Width) << "the bars, each H/8 high";
    EXPECT_EQ(Green(letterbox, Width - 128, Height - 128, Width, Height), 0) << "no radar";
}

TEST_F(HudPictures, AirZoneCloudLayer)
{
    Play(0);
    ASSERT_EQ(units::CurrentMapKind(), MapAir);
    // Placed and held low in the cloud layer for a few frames.
    const Vector3 low(90000.0f, 600.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        Place(low, Quaternion());
        Frame();
    }
    Place(low, Quaternion());
    RenderFacility::PixelArray clouds = Draw();
    Save("hud_air_clouds", clouds);
    // The same frame drawn without the cloud layer: the puffs are what differs, over a good part
    // of the view above the cockpit display.
    std::unique_ptr<CloudField> layer = std::move(Globals().cloudField);
    RenderFacility::PixelArray clear = Draw();
    Globals().cloudField = std::move(layer);
    Save("hud_air_no_clouds", clear);
    int clouded = 0;
    for (int y = 0; y < Height - 130; ++y)
        for (int x = 0; x < Width; ++x) {
            const size_t i = size_t(y) * Width + size_t(x);
            int change = 0;
            for (int shift : {0, 8, 16}) change += std::abs(int(Channel(clouds[i], shift)) - int(Channel(clear[i], shift)));
            clouded += change > 24 ? 1 : 0;
        }
    std::printf("pixels the cloud layer changes: %d of %d\n", clouded, Width * (Height - 130));
    EXPECT_GT(clouded, Width * (Height - 130) / 10) << "no cloud in view";
    EXPECT_GT(Green(clouds, Width - 128, Height - 128, Width, Height), 200) << "the radar over the clouds";
}

}  // namespace
}  // namespace zk
