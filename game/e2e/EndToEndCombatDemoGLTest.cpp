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
// a bomb dropped from level flight. Then from the start again, three times: a dive at the nearest gun
// turret and an unguided rocket that destroys it, and the same dive with the guns; then a bomb
// from level flight over it.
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
// "combat_land_bomb": the view from above a moment after the bomb left the aircraft;
// "combat_land_turret_rocket": the unguided rocket leaving in the dive at a gun turret under the
//     crosshair's lock mark;
// "combat_land_turret_guns": the guns firing in the dive at the turret, tracers ahead;
// "combat_land_turret_gunned": the frame the guns destroyed it: its blast under the crosshair;
// "combat_land_turret_bomb": the view from above a moment after a bomb left over the turret;
// "combat_land_turret_bombed": the same view when the bomb's blast destroyed it.
#include "game/e2e/WeaponsPilot.h"

#include "game/app/Settings.h"
#include "game/app/SettingsFile.h"
#include "game/defences/GunTurret.h"
#include "game/player/Player.h"
#include "game/player/PlayerCamera.h"
#include "game/defences/SamSite.h"
#include "game/defences/Ship.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/units/FighterType.h"
#include "game/weapons/BombManager.h"
#include "game/weapons/Crosshair.h"
#include "game/weapons/RocketManager.h"
#include "game/weapons/SamRocketManager.h"
#include "game/weapons/TracerManager.h"
#include "game/world/FlareEmitter.h"
#include "game/world/SmokeTrail.h"
#include "game/world/World.h"
#include "game/world/interfaces/MissionRunnerInterface.h"

#include "engine/ui/TextEditItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace zk {
namespace {

using frontendtest::Dt;
using frontendtest::Height;
using frontendtest::Width;

// Frames of a dive run at the gun turret nearest the start, which lies some way off over the
// hills.
constexpr int TurretRunFrames = 1200;

class EndToEndCombat : public frontendtest::WeaponsPilot {
protected:
    player::PlayerCamera& Camera() { return *dynamic_cast<player::Player&>(*app_->profile).camera; }
    void SetUp() override {
        ReturningPlayer(5);
        frontendtest::FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        UseConsole();
        step_ = 0.1f;
    }
    RenderFacility::PixelArray Picture(const std::string& name) { return PilotRig::Picture("combat_" + name); }
    static float MissionClock() { return Globals().missionRunner->GetTime(); }
    defences::GunTurret* IntoLandZoneAtATurret();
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
    // From the start east of the frigate's course the run in takes a minute or so.
    for (int i = 0; i < 900 && hull->target->GetHealth(nullptr) >= hullHealth; ++i) {
        Vector3 ship;
        hull->GetPosition(ship);
        Vector3 aim = Approach(*own, ship, 500.0f);
        const Vector3 from = BodyPosition(*own->target);
        // The nose stays on the ship while the rocket flies, unless the sea comes too near.
        if (from.y < 300.0f) aim = AheadAt(*own, 3000.0f, 1000.0f);
        // The program's own frames while the ship lies near the nose, where the seeker looks.
        const Bearing onShip = BearingOf(*own, ship);
        step_ = std::fabs(onShip.right) < 0.25f && std::fabs(onShip.up) < 0.25f ? Dt : 0.1f;
        Steer(aim);
        if (!fired && own->seeker->IsLocked() && Target::FromObject(own->seeker->GetTarget()) == hull->target.get() &&
            own->rocketLauncher->IsReady()) {
            EXPECT_TRUE(weapons::Crosshair::PlayerSeekerLocked());
            Picture("sea_lock");
            FireSelected(aim);
            fired = RocketOfKindInFlight(1);
            EXPECT_TRUE(fired) << "no guided rocket in flight";
        }
    }
    step_ = 0.1f;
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

    // Tab twice: the rockets made for aircraft (weapon 2), three on the rack.
    Tap(Key::Tab);
    Tap(Key::Tab);
    EXPECT_EQ(SelectedWeapon(), 2);
    const int32_t racked = own->rockets[2];
    EXPECT_EQ(racked, 3) << "the F16 carries three rockets that home on aircraft";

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

    // The bandit falls and blows up at its crash time, at most ten seconds of mission clock after
    // it went down.
    const float downAt = MissionClock();
    for (int i = 0; i < 150 && !quarry->wrecked; ++i) Steer(AheadAt(*own, 3000.0f, BodyPosition(*own->target).y));
    EXPECT_TRUE(quarry->wrecked) << "the downed bandit never exploded";
    EXPECT_GE(MissionClock(), quarry->crashTime) << "it exploded at its crash time, not before";
    EXPECT_LE(quarry->crashTime - downAt, 10.5f);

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

// What the weapons do when they strike is shown by the turret kills below and by the defences
// test; this flight shows the defences opening fire and each weapon leaving the aircraft.
TEST_F(EndToEndCombat, LandZoneDefencesEngageAndRocketFlareAndBombLeaveTheAircraft) {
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
    // The turrets' fire timers at the last look: one that went down since restarted, it fired.
    std::map<const defences::GunTurret*, float> timers;
    const auto watch = [&] {
        // A turret that fired in this frame (its timer restarted, a tracer left its gun) at the
        // player's aircraft: the point it aimed at is where the aircraft was this frame.
        const Vector3 ownAt = BodyPosition(*own->target);
        for (const auto& unit : world.gunTurrets) {
            auto* turret = dynamic_cast<defences::GunTurret*>(unit.get());
            if (turret == nullptr)
                continue;
            const auto last = timers.find(turret);
            const bool restarted = last != timers.end() && turret->fireTimer < last->second;
            timers[turret] = turret->fireTimer;
            if (!restarted || !(turret->gun->shotTimer < defences::GunTurret::ShotInterval))
                continue;
            const Vector3 off = turret->targetPosition - ownAt;
            if (std::sqrt(off.Dot(off)) < 300.0f) turretFired = true;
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
    // Towards the SAM site with a gun turret nearest it, so that both kinds reach the aircraft
    // over it, at 1800 above it, with an unguided rocket (weapon 0) on the way in, until the
    // defences have engaged.
    Target* quarry = nullptr;
    float pair = 1e30f;
    for (const auto& unit : world.samSites) {
        auto* site = dynamic_cast<defences::SamSite*>(unit.get());
        if (!site) continue;
        for (const auto& gun : world.gunTurrets)
            if (auto* turret = dynamic_cast<defences::GunTurret*>(gun.get())) {
                const float d = Flat(BodyPosition(*site->target), BodyPosition(*turret->target));
                if (d < pair) {
                    pair = d;
                    quarry = site->target.get();
                }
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
    // From the start over the hills east of every defence the run in takes a minute or two.
    for (int i = 0; i < 1200 && !(rocketFired && samSeen && flareDropped && turretFired); ++i) {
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
    EXPECT_EQ(Camera().GetMode(), uint32_t(player::PlayerCamera::Above)) << "F5 is the view from above";
    EXPECT_FALSE(bombManager->activeBombs.empty()) << "the bomb is falling";
    Picture("land_bomb");
    EXPECT_GT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft came through";
}

// Into the land zone at throttle 6 (at full throttle the dives sank too fast to pull out of over
// the hills); the gun turret nearest the start.
defences::GunTurret* EndToEndCombat::IntoLandZoneAtATurret() {
    IntoPlay(1, nullptr);
    if (HasFatalFailure()) return nullptr;
    Tap(Key::Digit6);
    step_ = 0.1f;
    defences::GunTurret* turret = nullptr;
    float best = 1e30f;
    for (const auto& unit : menus_->gameScreen->world.gunTurrets) {
        auto* gun = dynamic_cast<defences::GunTurret*>(unit.get());
        if (!gun) continue;
        const float d = BearingOf(*Own(), BodyPosition(*gun->target)).distance;
        if (d < best) {
            best = d;
            turret = gun;
        }
    }
    return turret;
}

TEST_F(EndToEndCombat, LandZoneUnguidedRocketDestroysAGunTurret) {
    // Round to the turret at 3000 over it, a dive straight at it and an unguided rocket (weapon
    // 0) once the nose is on it within 3000. The rocket flies on through the pull-up and
    // strikes; the turret blows up.
    defences::GunTurret* turret = IntoLandZoneAtATurret();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(turret, nullptr) << "no gun turret";
    units::Fighter* own = Own();
    EXPECT_EQ(SelectedWeapon(), 0);
    const int32_t unguided = own->rockets[0];
    bool rocketSeen = false;
    ASSERT_TRUE(DiveRun(BodyPosition(*turret->target), 3000.0f, TurretRunFrames,
                        [&](const Bearing& b, const Vector3& aim) { return FireWhenOn(b, aim); },
                        [&] {
                            if (!rocketSeen && RocketOfKindInFlight(0)) {
                                rocketSeen = true;
                                Picture("land_turret_rocket");
                            }
                        }))
        << "the nose never came on the turret";
    EXPECT_EQ(own->rockets[0], unguided - 1) << "the rocket left the rack";
    EXPECT_TRUE(rocketSeen) << "no rocket in flight";
    EXPECT_TRUE(turret->destroyed) << "the rocket did not destroy the turret";
    EXPECT_LT(turret->target->GetHealth(nullptr), 0.0f);
    EXPECT_GT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft came through";
}

TEST_F(EndToEndCombat, LandZoneGunsDestroyAGunTurret) {
    // The same dive at the turret with the guns (the left button), held while the nose is on
    // it: each round that strikes wears it down until it blows up.
    defences::GunTurret* turret = IntoLandZoneAtATurret();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(turret, nullptr) << "no gun turret";
    units::Fighter* own = Own();
    const int32_t rounds = own->gunAmmo[0];
    auto* tracers = dynamic_cast<weapons::TracerManager*>(Globals().tracerManager.get());
    ASSERT_NE(tracers, nullptr);
    size_t mostTracers = 0;
    bool held = false;
    bool shown = false;
    bool blownUp = false;
    EXPECT_TRUE(DiveRun(BodyPosition(*turret->target), 3000.0f, TurretRunFrames,
                        [&](const Bearing& b, const Vector3&) {
                            return GunsWhileOn(b, 40.0f, held, [&] { return turret->destroyed; });
                        },
                        [&] {
                            mostTracers = std::max(mostTracers, tracers->active.size());
                            if (held && !shown && own->gunAmmo[0] < rounds - 1) {
                                shown = true;
                                Picture("land_turret_guns");
                            }
                            if (!blownUp && turret->destroyed) {
                                blownUp = true;
                                Picture("land_turret_gunned");
                            }
                        }))
        << "the guns did not destroy the turret";
    if (held) Button(SDL_BUTTON_LEFT, false);
    EXPECT_TRUE(turret->destroyed);
    EXPECT_LT(turret->target->GetHealth(nullptr), 0.0f);
    EXPECT_LT(own->gunAmmo[0], rounds) << "no round left the guns";
    EXPECT_GT(mostTracers, size_t(0)) << "no tracers";
    EXPECT_GT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft came through";
}

TEST_F(EndToEndCombat, LandZoneBombDestroysAGunTurret) {
    // Round to the turret and over it in level flight at 2500, a bomb (Tab three times from
    // weapon 0) let go where it comes down on it; its blast destroys the turret.
    defences::GunTurret* turret = IntoLandZoneAtATurret();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(turret, nullptr) << "no gun turret";
    units::Fighter* own = Own();
    for (int t = 0; t < 3; ++t) Tap(Key::Tab);
    EXPECT_EQ(SelectedWeapon(), 3);
    weapons::BombManager* bombManager = weapons::BombManager::Installed();
    ASSERT_NE(bombManager, nullptr);
    const int32_t bombs = own->bombs;
    const Vector3 at = BodyPosition(*turret->target);
    // On ahead for a while first: the rack lets the first bomb go 8 s into the flight.
    for (int i = 0; i < 30; ++i) Steer(AheadAt(*own, 3000.0f, at.y + 3000.0f));
    ASSERT_TRUE(BombRun(at, 3000.0f, 300)) << "never over the turret; health " << own->target->GetHealth(nullptr)
                                           << ", " << BearingOf(*own, at).distance << " from it";
    EXPECT_EQ(own->bombs, bombs - 1) << "the bomb left the rack";
    EXPECT_FALSE(bombManager->activeBombs.empty()) << "no bomb falling";
    // The view from above (F5), looking down past the aircraft at the falling bomb.
    Tap(Key::F5);
    Frames(3);
    EXPECT_EQ(Camera().GetMode(), uint32_t(player::PlayerCamera::Above)) << "F5 is the view from above";
    Picture("land_turret_bomb");
    step_ = Dt;
    for (int i = 0; i < 300 && !turret->destroyed; ++i) Steer(AheadAt(*own, 3000.0f, at.y + 2500.0f));
    Frames(2);
    Picture("land_turret_bombed");
    step_ = 0.1f;
    EXPECT_TRUE(turret->destroyed) << "the bomb did not destroy the turret";
    EXPECT_LT(turret->target->GetHealth(nullptr), 0.0f);
    EXPECT_GT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft came through";
}

}  // namespace
}  // namespace zk
