// Combat as a player meets it, on the program's own code over the generated data tree, headless,
// driven only by SDL events through the engine's frame: an autopilot in the test reads where the
// aircraft and its quarry are and moves the mouse to steer, and presses the weapon keys (Tab for
// the next weapon, the right button to fire it, Space for a flare). The missions are reached from
// the main menu as a returning player reaches them.
//
// Sea zone (the coastal watch): the pilot's name typed on the single-player screen, a flare, the
// seeker held on the frigate and a guided rocket into it, then the aircraft flown into the sea:
// the mission is lost, and the failed end screen leads to the highscores.
// Air patrol: the pilot's name typed, the seeker held on a bandit and a rocket made for aircraft
// (the F16 carries two) after it; the bandit goes down and the kill counts. Then the aircraft
// flown into the ground: the mission is lost, and the score of one enters the highscores under
// the typed name.
// Land zone (the village strike): over the village at height, the gun turrets fire and a SAM
// rocket comes up at the player, who answers with a flare; an unguided rocket on the way in, then
// a bomb dropped from level flight.
//
// The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "combat_sea_lock": the frigate under the crosshair's lock mark, the radar-lock warning;
// "combat_sea_hit": the frigate just after the guided rocket struck, one rocket fewer on the
//     panel;
// "combat_sea_ditched": the moment the aircraft hits the sea;
// "combat_air_lock": the bandit under the crosshair's lock mark;
// "combat_air_kill": just after the rocket struck: the bandit gone from the sights, one rocket
//     fewer on the panel;
// "combat_air_highscores": the highscores with the typed name, F16 and 1 at the top;
// "combat_land_sam": the moment a SAM rocket is seen homing on the player;
// "combat_land_rocket": the unguided rocket leaving, its trail ahead;
// "combat_land_bomb": the view from above a moment after the bomb left the aircraft.
#include "game/player/tests/FrontEndRig.h"

#include "game/app/Settings.h"
#include "game/app/SettingsFile.h"
#include "game/defences/GunTurret.h"
#include "game/defences/SamSite.h"
#include "game/defences/Ship.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/units/FighterType.h"
#include "game/weapons/BombManager.h"
#include "game/weapons/Crosshair.h"
#include "game/weapons/RocketManager.h"
#include "game/weapons/SamRocketManager.h"
#include "game/world/FlareEmitter.h"
#include "game/world/SmokeTrail.h"
#include "game/world/World.h"

#include "engine/ui/TextEditItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace zk {
namespace {

using frontendtest::Dt;
using frontendtest::Height;
using frontendtest::Width;

float Clamp1(float v) { return std::max(-1.0f, std::min(1.0f, v)); }

class EndToEndCombat : public frontendtest::FrontEndRig {
protected:
    void SetUp() override {
        ReturningPlayer(5);
        frontendtest::FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        UseConsole();
        step_ = 0.1f;
    }


    RenderFacility::PixelArray Picture(const std::string& name) {
        RenderFacility::PixelArray pixels = Capture();
        EXPECT_EQ(pixels.size(), size_t(Width) * Height) << name;
        testing::SavePpm("pictures", "combat_" + name, pixels, Width, Height);
        return pixels;
    }

    // From the main menu into play with the mission, the pilot's name typed on the single-player
    // screen first when one is given.
    void IntoPlay(int32_t mission, const char* pilotName) {
        engine_->Switch(&menus_->mainMenu);
        ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "Return on the main menu: no mission selection";
        while (menus_->missionSelection.focus > mission) Tap(Key::Up);
        ASSERT_EQ(menus_->missionSelection.focus, mission);
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "Return on a mission: no briefing";
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->singlePlayer)) << "Return on the briefing: no single-player screen";
        if (pilotName != nullptr) {
            TextEditItem* name = NameItem();
            ASSERT_NE(name, nullptr) << "no player-name item";
            MoveTo(name->widgetRect.left + name->textOffset.x + 8, name->widgetRect.top + name->textOffset.y + 6);
            Click();
            ASSERT_TRUE(name->IsEditing()) << "a click on the name edits it";
            for (int i = 0; i < 12; ++i) Tap(Key::Backspace);
            Type(pilotName);
            Tap(Key::Return);
            ASSERT_FALSE(name->IsEditing()) << "Return commits the name";
            ASSERT_EQ(std::string(PlayerNameSetting::Instance().Get().View()), pilotName);
        }
        ASSERT_NO_FATAL_FAILURE(LoadAndTakeOff());
        EXPECT_EQ(app_->runningMission, mission);
        step_ = Dt;
    }
    TextEditItem* NameItem() {
        for (auto& item : menus_->singlePlayer.items) {
            auto* text = dynamic_cast<TextEditItem*>(item.get());
            if (text && text->handler == &PlayerNameSetting::Instance()) return text;
        }
        return nullptr;
    }

    static units::Fighter* Own() {
        return dynamic_cast<units::Fighter*>(Globals().fighterManager->GetPlayerFighter());
    }
    static Vector3 BodyPosition(Target& t) {
        Vector3 p;
        t.body.GetPosition(p);
        return p;
    }

    // Where the point lies from the aircraft's nose: the angles right and up (radians), and the
    // distance.
    struct Bearing {
        float right = 0.0f;
        float up = 0.0f;
        float distance = 0.0f;
    };
    static Bearing BearingOf(units::Fighter& f, const Vector3& point) {
        Quaternion q;
        f.GetOrientation(&q);
        Matrix m;
        q.ToMatrix(m);
        const Vector3 right(m.m[0][0], m.m[0][1], m.m[0][2]);
        const Vector3 up(m.m[1][0], m.m[1][1], m.m[1][2]);
        const Vector3 nose(-m.m[2][0], -m.m[2][1], -m.m[2][2]);
        const Vector3 d = point - BodyPosition(*f.target);
        Bearing b;
        b.distance = std::sqrt(d.Dot(d));
        b.right = std::atan2(d.Dot(right), d.Dot(nose));
        b.up = std::atan2(d.Dot(up), d.Dot(nose));
        return b;
    }

    player::PlayerController& Stick() { return *dynamic_cast<player::Player&>(*app_->profile).controller; }
    int32_t SelectedWeapon() { return dynamic_cast<player::Player&>(*app_->profile).selectedWeapon; }

    // One frame of the autopilot: the mouse moves the stick towards the deflections that turn
    // the nose onto the point, damped by how fast the bearing already changes. Mouse motion to
    // the right yaws and banks the nose towards the world's -x, which the view shows as a turn
    // to the right.
    Bearing Steer(const Vector3& point, float gain = 2.0f) {
        units::Fighter* f = Own();
        const Bearing b = BearingOf(*f, point);
        player::PlayerController& stick = Stick();
        const auto rate = [this](float now, float before) {
            const float change = now - before;
            return std::fabs(change) < 1.0f ? change / step_ : 0.0f;
        };
        float right = b.right + 0.3f * rate(b.right, last_.right);
        float up = b.up + 0.3f * rate(b.up, last_.up);
        // A point behind is turned towards level, not dived at.
        if (std::fabs(b.right) > 1.2f) up = std::max(0.0f, up);
        last_ = b;
        // The stick moves only so far a frame: small deflections keep the nose from overshooting.
        const auto shaped = [](float angle, float k) {
            const float v = Clamp1(angle * k);
            return std::copysign(std::min(0.9f, std::sqrt(std::fabs(v))), v);
        };
        // The nose comes up more slowly than it turns: more stick for the same error.
        const float wantX = -shaped(right, gain);
        const float wantY = shaped(up, 2.5f * gain) * (stick.invert ? 1.0f : -1.0f);
        // The motion pushed before the last frame reaches the stick in the next one.
        const int dx = int(std::lround(std::max(-89.0f, std::min(89.0f, (wantX - stick.stickX - pendingX_) * 300.0f))));
        const int dy = int(std::lround(std::max(-59.0f, std::min(59.0f, (wantY - stick.stickY - pendingY_) * 300.0f))));
        if (dx != 0 || dy != 0) Motion(dx, dy);
        pendingX_ = float(dx) / 300.0f;
        pendingY_ = float(dy) / 300.0f;
        Frame();
        return b;
    }
    // The right button: the selected weapon, steering on for its two frames.
    void FireSelected(const Vector3& point) {
        Button(SDL_BUTTON_RIGHT, true);
        Steer(point);
        Button(SDL_BUTTON_RIGHT, false);
        Steer(point);
    }
    // A point `ahead` along the nose's heading, at the height.
    static Vector3 AheadAt(units::Fighter& f, float ahead, float height) {
        Quaternion q;
        f.GetOrientation(&q);
        Matrix m;
        q.ToMatrix(m);
        Vector3 nose(-m.m[2][0], 0.0f, -m.m[2][2]);
        const float len = std::sqrt(nose.Dot(nose));
        nose = len > 1e-3f ? nose * (1.0f / len) : Vector3(0, 0, -1);
        Vector3 at = BodyPosition(*f.target) + nose * ahead;
        at.y = height;
        return at;
    }
    // Where to steer to attack a unit on the ground or the sea: straight at it once the dive is
    // shallow, otherwise a point 2500 on towards it at `above` over it.
    static Vector3 Approach(units::Fighter& f, const Vector3& unit, float above) {
        const Vector3 from = BodyPosition(*f.target);
        Vector3 flat(unit.x - from.x, 0.0f, unit.z - from.z);
        const float length = std::sqrt(flat.Dot(flat));
        if (length > 1.0f && (from.y - unit.y) / length < 0.3f) return unit;
        flat = length > 1.0f ? flat * (1.0f / length) : Vector3(0, 0, -1);
        Vector3 at = from + flat * 2500.0f;
        at.y = unit.y + above;
        return at;
    }
    // Space held until a flare is out (one may follow only 2 s after the last has ended).
    void DropFlare() {
        Key(Key::Space, true);
        for (int i = 0; i < 40 && Own()->flareTimer <= 0.0f; ++i) Frame();
        Key(Key::Space, false);
        Frame();
        EXPECT_GT(Own()->flareTimer, 0.0f) << "Space drops a flare";
        EXPECT_FALSE(Globals().flareEmitter->GetActive().empty()) << "no flare in the air";
    }
    static weapons::RocketManager& Rockets() { return *weapons::RocketManager::Installed(); }
    static bool RocketOfKindInFlight(int32_t kind) {
        for (const auto& r : Rockets().active)
            if (r->active && r->kind == kind) return true;
        return false;
    }
    // A SAM rocket that homes on the unit.
    static bool SamAt(const Target* unit) {
        weapons::SamRocketManager* sams = weapons::SamRocketManager::Installed();
        if (!sams) return false;
        for (const auto& r : sams->active)
            if (r->active && r->targetUnit == unit) return true;
        return false;
    }

    // After the player's aircraft went down: the failed end screen, Space, the highscores with
    // the new entry at the top.
    void ToHighscores() {
        ASSERT_TRUE(FadeIn(menus_->endOfLevel, 400)) << "no end-of-level screen after the aircraft went down";
        EXPECT_FALSE(menus_->endOfLevel.passed);
        Tap(Key::Space);
        ASSERT_TRUE(FadeIn(menus_->highscores)) << "Space after a failure: no highscores";
    }

    Bearing last_;
    float pendingX_ = 0.0f;
    float pendingY_ = 0.0f;
};

TEST_F(EndToEndCombat, SeaZoneGuidedRocketOnTheFrigateAndTheDitch) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(2, "Rivka"));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(app_->killCount, 0);
    Tap(Key::Digit6);
    step_ = 0.1f;

    // The frigate: a guided rocket (weapon 1) once the seeker holds it, a flare on the way.
    World& world = menus_->gameScreen->world;
    Ship* frigate = nullptr;
    for (int i = 0; i < 40 && frigate == nullptr; ++i) {
        for (auto& [name, ship] : world.shipsByName)
            if (name == SharedString("Frigate1")) frigate = ship;
        if (frigate == nullptr) Steer(AheadAt(*own, 3000.0f, 1500.0f));
    }
    ASSERT_NE(frigate, nullptr) << "no frigate";
    auto* hull = dynamic_cast<defences::Ship*>(frigate);
    ASSERT_NE(hull, nullptr);
    const float hullHealth = hull->target->GetHealth(nullptr);
    Tap(Key::Tab);
    EXPECT_EQ(SelectedWeapon(), 1);
    DropFlare();
    bool fired = false;
    for (int i = 0; i < 200 && hull->target->GetHealth(nullptr) >= hullHealth; ++i) {
        Vector3 ship;
        hull->GetPosition(ship);
        Vector3 aim = Approach(*own, ship, 500.0f);
        const Vector3 from = BodyPosition(*own->target);
        // The nose stays on the ship while the rocket flies, unless the sea comes too near.
        if (from.y < 300.0f) aim = AheadAt(*own, 3000.0f, 1000.0f);
        Steer(aim);
        if (!fired && own->seeker->IsLocked() && Target::FromObject(own->seeker->GetTarget()) == hull->target.get()) {
            EXPECT_TRUE(weapons::Crosshair::PlayerSeekerLocked());
            Picture("sea_lock");
            FireSelected(aim);
            fired = RocketOfKindInFlight(1);
            EXPECT_TRUE(fired) << "no guided rocket in flight";
        }
    }
    ASSERT_TRUE(fired) << "the seeker never held the frigate";
    EXPECT_LT(hull->target->GetHealth(nullptr), hullHealth) << "the rocket did not hit the frigate";
    Frames(2);
    Picture("sea_hit");


    // Down into the sea: the ditched aircraft burns on the water, the mission is lost and the
    // failed end screen leads to the highscores. No kill was scored, so nothing enters the table.
    for (int i = 0; i < 200 && own->target->GetHealth(nullptr) >= 0.0f; ++i)
        Steer(AheadAt(*own, 1500.0f, -2000.0f));
    ASSERT_LT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft never went down";
    EXPECT_FALSE(Globals().smokeTrail->sources.empty()) << "no smoke over the wreck";
    Picture("sea_ditched");
    ASSERT_NO_FATAL_FAILURE(ToHighscores());
    EXPECT_EQ(menus_->highscores.newEntryRank, -1);
    EXPECT_EQ(app_->killCount, 0);
    // The name typed before the start is kept.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(SettingsFilePath(), bytes));
    SettingsRecord saved;
    ASSERT_EQ(DecodeSettings(bytes, saved), SettingsCheck::Ok);
    EXPECT_EQ(std::string(saved.playerName.View()), "Rivka");
}

TEST_F(EndToEndCombat, AirPatrolGuidedRocketKillEntersTheHighscores) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(0, "Zorya"));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->type, nullptr);
    EXPECT_EQ(std::string(own->type->typeName.View()), "F16");
    EXPECT_EQ(app_->killCount, 0);
    auto* fighters = dynamic_cast<units::FighterManager*>(Globals().fighterManager.get());
    ASSERT_NE(fighters, nullptr);
    Tap(Key::Digit6);
    step_ = 0.1f;

    // Tab twice: the rockets made for aircraft (weapon 2), two on the rack.
    Tap(Key::Tab);
    Tap(Key::Tab);
    EXPECT_EQ(SelectedWeapon(), 2);
    const int32_t racked = own->rockets[2];
    EXPECT_EQ(racked, 2) << "the F16 carries two rockets that home on aircraft";

    // The bandits come at the player: the nose on the nearest live one, a rocket once the seeker
    // holds it, another if the first misses.
    const auto bandit = [&]() -> units::Fighter* {
        units::Fighter* nearest = nullptr;
        float best = 1e30f;
        for (units::Fighter* enemy : fighters->sides.side[1]) {
            if (enemy == nullptr || enemy->target->GetHealth(nullptr) <= 0.0f) continue;
            const float d = BearingOf(*own, BodyPosition(*enemy->target)).distance;
            if (d < best) {
                best = d;
                nearest = enemy;
            }
        }
        return nearest;
    };
    int32_t fired = 0;
    bool lockSeen = false;
    units::Fighter* quarry = nullptr;
    for (int i = 0; i < 900 && app_->killCount == 0; ++i) {
        units::Fighter* prey = bandit();
        if (prey == nullptr) {
            Steer(AheadAt(*own, 3000.0f, 3000.0f));
            continue;
        }
        const Vector3 aim = BodyPosition(*prey->target);
        const bool locked =
            own->seeker->IsLocked() && Target::FromObject(own->seeker->GetTarget()) == prey->target.get();
        if (locked && !lockSeen) {
            lockSeen = true;
            EXPECT_TRUE(weapons::Crosshair::PlayerSeekerLocked());
            Picture("air_lock");
        }
        if (locked && own->rockets[2] > 0 && !RocketOfKindInFlight(2) && own->rocketLauncher->IsReady()) {
            const int32_t before = own->rockets[2];
            FireSelected(aim);
            if (own->rockets[2] == before - 1) {
                ++fired;
                quarry = prey;
                EXPECT_TRUE(RocketOfKindInFlight(2)) << "no rocket after the bandit";
            }
            continue;
        }
        // Near the nose the stick is moved in finer steps, which the narrow seeker needs.
        const Bearing now = BearingOf(*own, aim);
        step_ = std::fabs(now.right) < 0.25f && std::fabs(now.up) < 0.25f ? Dt : 0.1f;
        Steer(aim);
    }
    step_ = 0.1f;
    EXPECT_TRUE(lockSeen) << "the seeker never held a bandit";
    ASSERT_GT(fired, 0) << "no rocket left the rack";
    ASSERT_EQ(app_->killCount, 1) << "the bandit was not brought down by the rocket";
    ASSERT_NE(quarry, nullptr);
    EXPECT_LE(quarry->target->GetHealth(nullptr), 0.0f) << "the bandit the rocket went after is down";
    EXPECT_EQ(own->rockets[2], racked - fired);
    Frames(2);
    Picture("air_kill");

    // Into the ground: the mission is lost, and the kill enters the table under the typed name.
    for (int i = 0; i < 400 && own->target->GetHealth(nullptr) >= 0.0f; ++i)
        Steer(AheadAt(*own, 1500.0f, -3000.0f));
    ASSERT_LT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft never went down";
    ASSERT_NO_FATAL_FAILURE(ToHighscores());
    Frames(3);
    Picture("air_highscores");
    EXPECT_EQ(menus_->highscores.newEntryRank, 0);
    EXPECT_EQ(app_->killCount, 0) << "the score went into the table";
    EXPECT_EQ(std::string(app_->highscores[0].name.View()), "Zorya");
    EXPECT_EQ(std::string(app_->highscores[0].score.View()), "1");
    EXPECT_EQ(std::string(app_->highscores[0].aircraft.View()), "F16");
    // The table is saved with the entry.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(SettingsFilePath(), bytes));
    SettingsRecord saved;
    ASSERT_EQ(DecodeSettings(bytes, saved), SettingsCheck::Ok);
    EXPECT_EQ(std::string(saved.playerName.View()), "Zorya");
    EXPECT_EQ(std::string(saved.highscores[0].name.View()), "Zorya");
    EXPECT_EQ(std::string(saved.highscores[0].score.View()), "1");
}

TEST_F(EndToEndCombat, LandZoneDefencesRocketsBombsAndFlares) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(1, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    World& world = menus_->gameScreen->world;
    ASSERT_FALSE(world.gunTurrets.empty()) << "no gun turrets";
    ASSERT_FALSE(world.samSites.empty()) << "no SAM sites";
    Tap(Key::Digit6);
    step_ = 0.1f;

    bool turretFired = false;
    bool samSeen = false;
    bool flareDropped = false;
    // The defences engage whoever of the player's side comes near; a flare answers a SAM rocket.
    const auto watch = [&] {
        for (const auto& unit : world.gunTurrets) {
            auto* turret = dynamic_cast<defences::GunTurret*>(unit.get());
            if (turret && turret->gun->shotTimer < defences::GunTurret::ShotInterval) turretFired = true;
        }
        if (!samSeen && SamAt(own->target.get())) {
            samSeen = true;
            Picture("land_sam");
        }
        if (samSeen && !flareDropped) {
            DropFlare();
            flareDropped = true;
        }
    };
    // Towards the SAM site nearest ahead at 1800 above it, with an unguided rocket (weapon 0) on
    // the way in, until the defences have engaged.
    Target* quarry = nullptr;
    float best = 1e30f;
    for (const auto& unit : world.samSites) {
        auto* site = dynamic_cast<defences::SamSite*>(unit.get());
        if (!site) continue;
        const Bearing b = BearingOf(*own, BodyPosition(*site->target));
        const float score = b.distance * (1.0f + 4.0f * std::fabs(b.right));
        if (score < best) {
            best = score;
            quarry = site->target.get();
        }
    }
    ASSERT_NE(quarry, nullptr);
    const Vector3 quarryAt = BodyPosition(*quarry);
    EXPECT_EQ(SelectedWeapon(), 0);
    weapons::BombManager* bombManager = weapons::BombManager::Installed();
    ASSERT_NE(bombManager, nullptr);
    const int32_t unguided = own->rockets[0];
    const int32_t bombs = own->bombs;
    bool rocketFired = false;
    for (int i = 0; i < 220 && !(rocketFired && samSeen && flareDropped); ++i) {
        watch();
        const Vector3 from = BodyPosition(*own->target);
        Vector3 towards(quarryAt.x - from.x, 0.0f, quarryAt.z - from.z);
        const float flat = std::sqrt(towards.Dot(towards));
        Vector3 aim = flat > 500.0f ? from + towards * (2500.0f / flat) : AheadAt(*own, 3000.0f, 0.0f);
        aim.y = quarryAt.y + 1800.0f;
        if (!rocketFired && flat < 3000.0f) {
            FireSelected(aim);
            rocketFired = true;
            EXPECT_EQ(own->rockets[0], unguided - 1) << "the rocket left the rack";
            EXPECT_TRUE(RocketOfKindInFlight(0)) << "no rocket in flight";
            Picture("land_rocket");
            continue;
        }
        Steer(aim);
    }
    EXPECT_TRUE(rocketFired) << "never near the SAM site";
    EXPECT_TRUE(turretFired) << "no gun turret fired at the player";
    EXPECT_TRUE(samSeen) << "no SAM rocket was launched at the player";
    EXPECT_TRUE(flareDropped);

    // Straight and level, high above the hills: the bomb (Tab three times from weapon 0) as soon
    // as the rack lets it go (8 s into the flight).
    for (int t = 0; t < 3; ++t) Tap(Key::Tab);
    EXPECT_EQ(SelectedWeapon(), 3);
    const Vector3 level = AheadAt(*own, 3000.0f, quarryAt.y + 2500.0f);
    for (int i = 0; i < 100 && own->bombLauncher->reloadTimer <= own->bombLauncher->reloadInterval; ++i)
        Steer(AheadAt(*own, 3000.0f, level.y));
    FireSelected(AheadAt(*own, 3000.0f, level.y));
    EXPECT_EQ(own->bombs, bombs - 1) << "the bomb left the rack";
    EXPECT_FALSE(bombManager->activeBombs.empty()) << "no bomb falling";
    // The view from above (F5), looking down past the aircraft at the falling bomb.
    Tap(Key::F5);
    Frames(3);
    EXPECT_FALSE(bombManager->activeBombs.empty()) << "the bomb is falling";
    Picture("land_bomb");
    EXPECT_GT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft came through";
}

}  // namespace
}  // namespace zk
