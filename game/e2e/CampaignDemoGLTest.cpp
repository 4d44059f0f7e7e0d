// The shipped campaign played as a player plays it: each mission started from the main menu of
// the program's own code over the generated data tree, then won by reaching its goal or lost by
// its lose path, with SDL input alone. The test pilot reads where its aircraft and its quarry are,
// as a player reads the screen, and moves the mouse, presses keys and buttons; no console command
// ends a mission and no trigger is called. Whatever the run, its log holds no line saying a file
// is missing or unreadable.
//
// Set-up a player would not do: the program starts on a settings file that opens the missions up
// to the one played (a returning player's), and long waits are flown with a coarser frame step
// (0.1 s, a slow machine's).
//
// Pictures under $ZK_TEST_BINARY_DIR/pictures (NN the mission's number):
// "campaign_NN_down" and "campaign_NN_failed": the aircraft going down, and the failed end screen
//     after it, for the missions lost that way;
// "campaign_04_wingman_down": "Your wingman is down"; "campaign_04_failed": the end screen after it.
// "campaign_01_goal": the last bandit going down; "campaign_01_passed": the passed end screen, the
//     first of a new campaign; "campaign_01_next_open": the mission selection after it, the
//     second mission open and chosen.
// "campaign_03_goal": the frigate burning as it sinks; "campaign_03_passed": the passed end screen.
// "campaign_02_out_of_time": the "Out of time!" message; "campaign_02_timed_out": the failed end
//     screen after it.
// "campaign_02_goal": the first depot's blast; "campaign_02_passed": the passed end screen.
// "campaign_02_church_hit": "You hit the church!"; "campaign_02_church_failed": the end screen.
// "campaign_02_shot_down": the aircraft brought down by the village's defences, falling, with
//     "Your aircraft is down!";
//     "campaign_02_shot_down_failed": the failed end screen after it.
// "campaign_04_goal": the last raider going down; "campaign_04_passed": the passed end screen.
// "campaign_06_goal": the first dock's blast; "campaign_06_passed": the closing screen after the
//     last mission.
// "campaign_05_goal": the photograph taken, the church under the nose;
// "campaign_05_passed": the passed end screen.
#include "game/e2e/WeaponsPilot.h"

#include "game/app/SettingsFile.h"
#include "game/defences/Ship.h"
#include "game/mission/MissionObjects.h"
#include "game/world/StaticTarget.h"
#include "game/world/World.h"
#include "game/world/interfaces/MissionRunnerInterface.h"
#include "game/world/WorldObject.h"

#include "engine/core/Debugger.h"
#include "tools/datagen/World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zk {
namespace {

using frontendtest::Dt;

class Campaign : public frontendtest::WeaponsPilot {
protected:
    void SetUp() override {
        ReturningPlayer(open_);
        // Every line the log receives (information lines never reach it), from the start on.
        Debugger::SetRecorder([this](int level, std::string_view line) {
            if (level < 3) logged_.emplace_back(line);
        });
        frontendtest::FrontEndRig::SetUp();
    }
    void TearDown() override {
        frontendtest::FrontEndRig::TearDown();
        Debugger::SetRecorder(nullptr);
        // The menus, the briefing, the loading, the mission and its end asked for no file the
        // data lacks and read every one they found: the loaders' words for a file missing or
        // unreadable.
        static constexpr std::string_view fileFaults[] = {"could not be found", "not found", "cannot be decoded",
                                                          "Failed loading", "is not a valid", "is NOT a"};
        for (const std::string& line : logged_)
            for (std::string_view fault : fileFaults)
                if (line.find(fault) != std::string::npos) ADD_FAILURE() << "the log says: " << line;
    }
    // After the mission ended: its end screen, passed or not, kept as a picture.
    // After a pass, `onSelection` checks the mission selection it leads to.
    void EndScreen(bool passed, const std::string& picture, const std::function<void()>& onSelection = nullptr) {
        ASSERT_TRUE(FadeIn(menus_->endOfLevel, 400)) << "no end-of-level screen";
        EXPECT_EQ(menus_->endOfLevel.passed, passed);
        MoveTo(frontendtest::Width - 5, 5);
        Frame();
        Picture(picture);
        const int32_t mission = app_->runningMission;
        const int32_t unlocked = app_->highestUnlockedMission;
        Tap(Key::Space);
        if (passed) {
            // On to the selection with the next mission open, and the progress saved.
            ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "Space after a pass: no mission selection";
            EXPECT_EQ(app_->highestUnlockedMission, std::max(unlocked, mission + 1));
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ReadWholeFile(SettingsFilePath(), bytes));
            SettingsRecord saved;
            ASSERT_EQ(DecodeSettings(bytes, saved), SettingsCheck::Ok);
            EXPECT_EQ(saved.highestUnlockedMission, app_->highestUnlockedMission);
            if (mission + 1 < 6) EXPECT_TRUE(MissionOpen(mission + 1)) << "the next mission is not open";
            if (onSelection) onSelection();
        } else {
            // To the highscores; a failure opens nothing.
            ASSERT_TRUE(FadeIn(menus_->highscores)) << "Space after a failure: no highscores";
            EXPECT_EQ(app_->highestUnlockedMission, unlocked);
        }
        Tap(Key::Escape);
        ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Escape: no main menu";
        EXPECT_FALSE(menus_->resumeItem->IsEnabled()) << "an ended mission cannot be resumed";
    }

    // Stays at height over a point, away from everything, until the mission ends or the mission
    // clock reaches `until`: flown at the point, past it and round again.
    void Loiter(const Vector3& centre, float until, float step = 0.1f) {
        step_ = step;
        for (int i = 0; i < 4000 && InPlay() && Clock() < until; ++i) {
            Steer(centre);
            ASSERT_GT(Own()->target->GetHealth(nullptr), 0.0f) << "the aircraft went down while waiting";
            const Vector3 off = At() - centre;
            ASSERT_LT(std::sqrt(off.x * off.x + off.z * off.z), 15000.0f) << "the pilot wandered off";
        }
    }

    // The left button held while `on`, let go otherwise.
    void Guns(bool on) {
        if (on == gunsHeld_) return;
        Button(SDL_BUTTON_LEFT, on);
        gunsHeld_ = on;
    }
    // The guns on while the nose lies on the point, within `size` of it at its distance.
    void GunsOn(const Bearing& b, float size) {
        const float tolerance = std::max(0.003f, size / std::max(b.distance, 1.0f));
        Guns(std::fabs(b.right) < tolerance && std::fabs(b.up) < tolerance);
    }

    // Strafing runs at a thing on the ground or the sea until `done`: a shallow dive at it with
    // the guns on while the nose lies on it, level and away once near, round high and in again.
    // `fire` is called each frame of the dive with the bearing, for another weapon. False when it
    // was not done within `frames`.
    bool Strafe(const std::function<Vector3()>& where, float size, const std::function<bool()>& done, int frames,
                const std::function<void(const Bearing&)>& fire = nullptr) {
        units::Fighter* own = Own();
        bool away = false;
        for (int i = 0; i < frames && InPlay() && Alive(own); ++i) {
            if (done()) break;
            const Vector3 p = where();
            const Vector3 from = At();
            const float flat = std::sqrt((p.x - from.x) * (p.x - from.x) + (p.z - from.z) * (p.z - from.z));
            const Bearing b = BearingOf(*own, p);
            if (!away && (flat < 600.0f || from.y - p.y < 200.0f)) away = true;
            // Round again only so far out that the run in starts below the shallow dive's slope
            // (0.3, Approach): from steeper, the approach's aim 2500 ahead at its height sinks too
            // slowly to ever reach it, and the pass flies over with the nose above the thing.
            if (away && flat > std::max(4000.0f, 5.0f * (from.y - p.y))) away = false;
            const bool ahead = std::fabs(b.right) < 0.5f && b.up < 0.3f;
            if (away || !ahead) {
                // Out and round, never low.
                Guns(false);
                step_ = 0.1f;
                const float floor = p.y + 1100.0f;
                if (from.y < floor - 300.0f || away)
                    Steer(AheadAt(*own, 3000.0f, floor + 300.0f));
                else
                    Steer(Vector3(p.x, floor, p.z));
                continue;
            }
            step_ = std::fabs(b.right) < 0.2f && std::fabs(b.up) < 0.2f ? Dt : 0.1f;
            GunsOn(b, size);
            if (fire) fire(b);
            Steer(Approach(*own, p, 600.0f));
        }
        Guns(false);
        return done();
    }

    // Down into the ground or the sea: the aircraft lost, as when shot down.
    void Crash(const std::string& picture) {
        units::Fighter* own = Own();
        step_ = 0.1f;
        // Under every zone's ground and sea, the land zone's lowest of them.
        const float under = datagen::world::kSeaLevel - 3000.0f;
        for (int i = 0; i < 600 && own->target->GetHealth(nullptr) > 0.0f; ++i) Steer(AheadAt(*own, 1500.0f, under));
        ASSERT_LE(own->target->GetHealth(nullptr), 0.0f) << "the aircraft never went down";
        Picture(picture);
    }

    // The nearest live fighter of the side other than the player's.
    units::Fighter* Nearest(int32_t side) {
        units::Fighter* nearest = nullptr;
        float best = 1e30f;
        for (units::Fighter* f : Fighters().sides.side[size_t(side)]) {
            if (f == Own() || !Alive(f)) continue;
            const float d = BearingOf(*Own(), BodyPosition(*f->target)).distance;
            if (d < best) {
                best = d;
                nearest = f;
            }
        }
        return nearest;
    }
    // After the fighter with a rocket that homes on aircraft: the nose on it, the rocket once
    // the seeker holds it, the next when one has gone wide; until it is down.
    bool RocketDown(units::Fighter* prey, int frames) {
        units::Fighter* own = Own();
        for (int i = 0; i < frames && InPlay() && Alive(prey) && Alive(own); ++i) {
            const Vector3 p = BodyPosition(*prey->target);
            const bool locked =
                own->seeker->IsLocked() && Target::FromObject(own->seeker->GetTarget()) == prey->target.get();
            if (locked && own->rockets[2] > 0 && !RocketOfKindInFlight(2) && own->rocketLauncher->IsReady()) {
                step_ = Dt;
                FireSelected(p);
                continue;
            }
            // The rocket homes by itself: the pilot turns off the bandit's course meanwhile, which
            // a collision would leave neither flying nor down.
            if (RocketOfKindInFlight(2)) {
                step_ = Dt;
                Steer(AheadAt(*own, 3000.0f, At().y + 300.0f) + Vector3(1500.0f, 0.0f, 0.0f));
                continue;
            }
            const Bearing b = BearingOf(*own, p);
            step_ = std::fabs(b.right) < 0.25f && std::fabs(b.up) < 0.25f ? Dt : 0.1f;
            Steer(p);
        }
        return !Alive(prey);
    }

    // After the fighter with the guns, the nose on it and the button held while it lies within
    // `size` of the nose at its distance (within 2500; farther, 10), until it is down; false when
    // it still flies after `frames`. Too near the ground, the pilot climbs first.
    bool GunDown(units::Fighter* prey, int frames, float floor, float size = 10.0f) {
        units::Fighter* own = Own();
        for (int i = 0; i < frames && InPlay() && Alive(prey) && Alive(own); ++i) {
            const Vector3 p = BodyPosition(*prey->target);
            if (At().y < floor) {
                Guns(false);
                step_ = 0.1f;
                Steer(AheadAt(*own, 3000.0f, floor + 1500.0f));
                continue;
            }
            const Bearing b = BearingOf(*own, p);
            step_ = std::fabs(b.right) < 0.25f && std::fabs(b.up) < 0.25f ? Dt : 0.1f;
            GunsOn(b, b.distance < 2500.0f ? size : 10.0f);
            Steer(p);
        }
        Guns(false);
        return !Alive(prey);
    }

    // Gun runs at a thing on the ground or the sea until `done`, each from the north: out to a
    // point `out` north of it at `above` over it, round onto it level, a dive straight at it once
    // it lies 20 degrees below with the guns on while the nose lies within `size` of it, a
    // pull-up while the ground is still far enough below for the sink, and round again. `fire` is
    // called each frame of the dive with the bearing, for another weapon; `watch` every frame.
    // False when it was not done within `passes`.
    bool GunRuns(const std::function<Vector3()>& where, float size, const std::function<bool()>& done, int passes,
                 const std::function<void(const Bearing&)>& fire = nullptr,
                 const std::function<void()>& watch = nullptr, float above = 2500.0f, float out = 9000.0f) {
        units::Fighter* own = Own();
        for (int pass = 0; pass < passes && !done() && InPlay() && Alive(own); ++pass) {
            const Vector3 unit = where();
            // Out and up, in coarse steps.
            step_ = 0.1f;
            const Vector3 start(unit.x, unit.y + above, unit.z + out);
            for (int i = 0; i < 900 && Flat(At(), start) > 1000.0f && InPlay() && Alive(own); ++i) {
                Steer(Toward(start, start.y));
                if (watch) watch();
            }
            // Round onto it level until it lies 20 degrees below the horizon, ahead.
            const Vector3 over(unit.x, unit.y + above, unit.z);
            // Finer steps: coarse ones let the nose swing up and down by hundreds.
            step_ = 0.05f;
            for (int i = 0; i < 1200 && InPlay() && Alive(own); ++i) {
                const Vector3 from = At();
                const Bearing b = BearingOf(*own, unit);
                if (std::fabs(b.right) < 0.15f && from.y - unit.y > 0.36f * Flat(from, unit)) break;
                Steer(Toward(unit, over.y));
                if (watch) watch();
            }
            // The dive: at it, the guns on while the nose lies on it.
            for (int i = 0; i < 600 && InPlay() && Alive(own) && !done(); ++i) {
                const Vector3 from = At();
                const float sink = std::max(0.0f, -own->target->body.GetLinearVelocity().y);
                if (from.y - std::max(GroundBelow(), unit.y) < 400.0f + 0.8f * sink || Flat(from, unit) < 300.0f) break;
                const Bearing b = BearingOf(*own, unit);
                step_ = std::fabs(b.right) < 0.2f && std::fabs(b.up) < 0.2f ? Dt : 0.1f;
                GunsOn(b, size);
                if (fire) fire(b);
                Steer(unit);
                if (watch) watch();
            }
            Guns(false);
            // The pull-up, straight on, until climbing well over the ground.
            step_ = Dt;
            for (int i = 0; i < 300 && InPlay() && Alive(own); ++i) {
                if (own->target->body.GetLinearVelocity().y > 50.0f && At().y > GroundBelow() + 600.0f) break;
                Steer(AheadAt(*own, 3000.0f, unit.y + above));
                if (watch) watch();
            }
        }
        Guns(false);
        return done();
    }

    // Throttle 6 and, Tab twice, the rockets that home on aircraft; level flight until an
    // enemy fighter shows (the Escort's raiders come some twenty seconds after the start).
    void AirRocketsAtTheBandits() {
        Tap(Key::Digit6);
        Tap(Key::Tab);
        Tap(Key::Tab);
        ASSERT_EQ(SelectedWeapon(), 2);
        for (int i = 0; i < 1000 && Nearest(1) == nullptr; ++i) Steer(AheadAt(*Own(), 3000.0f, At().y));
    }

    bool gunsHeld_ = false;
    // The lines the log received, in order (the recorder runs under the log's own lock).
    std::vector<std::string> logged_;
    // The missions the settings file opens before the start (all six: a returning player's).
    int32_t open_ = 6;
};

// A first campaign: only the first mission open.
class CampaignFromTheStart : public Campaign {
protected:
    CampaignFromTheStart() { open_ = 0; }
};

std::string Stem(int32_t mission, const char* what) {
    char name[64];
    std::snprintf(name, sizeof name, "campaign_%02d_%s", mission + 1, what);
    return name;
}

// The missions whose lose path is the aircraft lost: flown into the ground or the sea.
class CampaignCrash : public Campaign, public ::testing::WithParamInterface<int32_t> {};

TEST_P(CampaignCrash, LostWhenTheAircraftGoesDown) {
    const int32_t mission = GetParam();
    ASSERT_NO_FATAL_FAILURE(IntoPlay(mission, nullptr));
    ASSERT_NE(Own(), nullptr);
    Tap(Key::Digit6);
    Frames(20);
    ASSERT_NO_FATAL_FAILURE(Crash(Stem(mission, "down")));
    ASSERT_NO_FATAL_FAILURE(EndScreen(false, Stem(mission, "failed")));
}

std::string MissionName(const ::testing::TestParamInfo<int32_t>& info) {
    static const char* const names[] = {"AirPatrol", "VillageStrike", "CoastalWatch",
                                        "Escort",    "Reconnaissance", "HarbourRaid"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Shipped, CampaignCrash, ::testing::Values(0, 2, 4, 5), MissionName);

// Air patrol, the first flight of a new campaign: both bandits brought down by the F16's two
// rockets that home on aircraft, each let go once the seeker holds its bandit; the pass opens the
// second mission, and only it, on the mission selection.
TEST_F(CampaignFromTheStart, AirPatrolWonByBothBanditsDownOpensTheNext) {
    ASSERT_EQ(app_->highestUnlockedMission, 0) << "the settings file opens only the first mission";
    ASSERT_NO_FATAL_FAILURE(IntoPlay(0, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    ASSERT_NO_FATAL_FAILURE(AirRocketsAtTheBandits());
    for (int n = 0; n < 2; ++n) {
        units::Fighter* bandit = Nearest(1);
        ASSERT_NE(bandit, nullptr) << "no bandit left to shoot, " << n << " down";
        ASSERT_TRUE(RocketDown(bandit, 900)) << "bandit " << n << " still flies at clock " << Clock();
    }
    // The last bandit down: the mission ends with it.
    Picture("campaign_01_goal");
    step_ = 0.1f;
    for (int i = 0; i < 400 && InPlay(); ++i) Steer(AheadAt(*own, 3000.0f, 3000.0f));
    ASSERT_NO_FATAL_FAILURE(EndScreen(true, "campaign_01_passed", [&] {
        EXPECT_TRUE(MissionOpen(0));
        EXPECT_FALSE(MissionOpen(2)) << "the pass opened more than the next mission";
        EXPECT_EQ(menus_->missionSelection.focus, 1) << "the selection offers the newly opened mission";
        Frames(5);
        Picture("campaign_01_next_open");
    }));
}

// Coastal watch: the frigate sunk in a shallow dive from the north: the two guided rockets let go
// once the seeker holds it, the guns on while the nose lies on its hull.
TEST_F(Campaign, CoastalWatchWonBySinkingTheFrigate) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(2, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    Tap(Key::Digit6);
    World& world = menus_->gameScreen->world;
    defences::Ship* frigate = nullptr;
    for (int i = 0; i < 60 && frigate == nullptr; ++i) {
        for (auto& [name, ship] : world.shipsByName)
            if (name == SharedString("Frigate1")) frigate = dynamic_cast<defences::Ship*>(ship);
        if (frigate == nullptr) Steer(AheadAt(*own, 3000.0f, At().y));
    }
    ASSERT_NE(frigate, nullptr) << "no frigate";
    const auto hull = [&] {
        Vector3 p;
        frigate->GetPosition(p);
        return p + Vector3(0.0f, 15.0f, 0.0f);
    };
    // Tab: the guided rockets, let go once the seeker holds the frigate; the guns with them.
    Tap(Key::Tab);
    ASSERT_EQ(SelectedWeapon(), 1);
    const auto rocket = [&](const Bearing&) {
        if (own->rockets[1] > 0 && own->seeker->IsLocked() && own->rocketLauncher->IsReady() &&
            Target::FromObject(own->seeker->GetTarget()) == frigate->target.get())
            FireSelected(hull());
    };
    ASSERT_TRUE(Strafe(hull, 30.0f, [&] { return frigate->target->GetHealth(nullptr) <= 0.0f; }, 2500, rocket))
        << "the frigate still floats at clock " << Clock() << " with health " << frigate->target->GetHealth(nullptr)
        << ", the aircraft's " << own->target->GetHealth(nullptr);
    // The frigate sinking: the mission ends with it.
    Picture("campaign_03_goal");
    step_ = 0.1f;
    for (int i = 0; i < 400 && InPlay(); ++i) Steer(AheadAt(*own, 3000.0f, 1500.0f));
    ASSERT_NO_FATAL_FAILURE(EndScreen(true, "campaign_03_passed"));
}

// Escort: the three raiders brought down while the wingman still flies: the rockets that home
// on aircraft for each, the nearest first, each let go once the seeker holds its raider; the guns
// for whichever is left once the rack is empty (a rocket gone wide), the nose kept on it and the
// button held whenever it lies within a few lengths of the nose, as a player sprays at a bandit
// that twists away. Each rocket kill is counted as the player's. A gun kill is not: the wingman
// fires at the same raider, and whose shot is the last the game leaves to the chases' chances,
// which no player can make sure of. The test holds the player to firing at it until it is down,
// and prints whose kill it was.
TEST_F(Campaign, EscortWonByTheRaidersDown) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(3, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    ASSERT_NO_FATAL_FAILURE(AirRocketsAtTheBandits());
    units::Fighter* wingman = Nearest(0);
    ASSERT_NE(wingman, nullptr) << "no wingman";
    int gunKills = 0;
    for (int n = 0; n < 3; ++n) {
        units::Fighter* raider = Nearest(1);
        ASSERT_NE(raider, nullptr) << "no raider left to shoot, " << n << " down";
        const bool guns = own->rockets[2] == 0;
        const int32_t kills = app_->killCount;
        const int32_t rounds = own->gunAmmo[0] + own->gunAmmo[1];
        const bool down = guns ? GunDown(raider, 2500, 1000.0f, 40.0f) : RocketDown(raider, 900);
        ASSERT_TRUE(down) << "raider " << n << " still flies at clock " << Clock() << ", rockets left " << own->rockets[2];
        ASSERT_TRUE(Alive(wingman)) << "the wingman went down";
        if (!guns) {
            // A rocket's kill is the player's, not the wingman's: it enters the player's score.
            EXPECT_EQ(app_->killCount, kills + 1) << "raider " << n << " was not the player's kill";
            continue;
        }
        EXPECT_LT(own->gunAmmo[0] + own->gunAmmo[1], rounds) << "no round left the guns";
        // The wingman fires at the same raider, and the chase goes as the play's seed draws it:
        // now and then his shot is the last one. Not a check, so as not to fail on his luck.
        if (app_->killCount == kills + 1) ++gunKills;
    }
    std::printf("raiders down under the player's guns (such a kill may be the wingman's): %d\n", gunKills);
    // The last raider down: the mission ends with it.
    Picture("campaign_04_goal");
    step_ = 0.1f;
    for (int i = 0; i < 400 && InPlay(); ++i) Steer(AheadAt(*own, 3000.0f, 3000.0f));
    ASSERT_NO_FATAL_FAILURE(EndScreen(true, "campaign_04_passed"));
}

// Escort, lost: the player's own guns bring the wingman down, the button held whenever he lies
// within a few lengths of the nose: fired only on the nose's tip, each head-on pass scored a hit
// or two and the chase took some 1400 frames.
TEST_F(Campaign, EscortLostWhenTheWingmanIsDown) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(3, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    Tap(Key::Digit9);
    units::Fighter* wingman = Nearest(0);
    ASSERT_NE(wingman, nullptr) << "no wingman";
    ASSERT_TRUE(GunDown(wingman, 1500, 1000.0f, 40.0f)) << "the wingman still flies at clock " << Clock();
    Frames(5);
    ASSERT_TRUE(InPlay());
    Picture("campaign_04_wingman_down");
    step_ = 0.1f;
    for (int i = 0; i < 400 && InPlay(); ++i) Steer(AheadAt(*own, 3000.0f, 3000.0f));
    ASSERT_NO_FATAL_FAILURE(EndScreen(false, "campaign_04_failed"));
}

// Village strike, lost by time: the pilot circles north of the village at the zone's ceiling
// (it steers for a point above it), out of the defences' reach: a gun turret fires at an aircraft
// within 8000 of it, and the hills' turrets stand a few thousand from the start. Until the limit
// the briefing names runs out: 5 min 0 s of the player's, 435 s of the mission clock.
TEST_F(Campaign, VillageStrikeLostWhenTheTimeRunsOut) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(1, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    Tap(Key::Digit6);
    const Vector3 start = At();
    const Vector3 north(start.x, 10500.0f, start.z + 2500.0f);
    // The wait flies a slow machine's frames: a third fewer of them. In 0.2 s frames the stick,
    // which moves only so far a frame, turns the aircraft too wide and it wanders off.
    ASSERT_NO_FATAL_FAILURE(Loiter(north, 434.5f, 0.15f));
    ASSERT_TRUE(InPlay()) << "the mission ended before its time limit";
    step_ = Dt;
    for (int i = 0; i < 120 && Clock() < 436.0f; ++i) Steer(north);
    ASSERT_TRUE(InPlay()) << "the end came at once, without a word";
    Picture("campaign_02_out_of_time");
    ASSERT_NO_FATAL_FAILURE(Loiter(north, 1e9f));
    EXPECT_GE(Clock(), 438.5f) << "the end came before the message was read";
    ASSERT_NO_FATAL_FAILURE(EndScreen(false, "campaign_02_timed_out"));
}

// Village strike, lost by being shot down: the pilot circles over a SAM site by the village and
// answers no missile-lock warning with a flare, until the ground fire has brought it down in the
// air; then "Your aircraft is down!" and the failed end screen.
TEST_F(Campaign, VillageStrikeLostWhenShotDownByTheDefences) {
    flaresOnLock_ = false;
    ASSERT_NO_FATAL_FAILURE(IntoPlay(1, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    Tap(Key::Digit6);
    // Seen from the far chase, so the hits show on the aircraft.
    Tap(Key::F4);
    defences::SamSite* sam = NearestSamSite();
    ASSERT_NE(sam, nullptr) << "no SAM site on the land map";
    const Vector3 site = BodyPosition(*sam->target);
    float lowest = 1e30f;
    for (int i = 0; i < 4000 && InPlay() && own->target->GetHealth(nullptr) > 0.0f; ++i) {
        // Over the site in twice the game's step: the circles hold as well and the fire still
        // brings the aircraft down, a few seconds later, in some 60% of the frames (at 0.1 s it
        // sinks within 800 of the ground first).
        step_ = Flat(At(), site) < 9000.0f ? 0.06f : 0.1f;
        // Anticlockwise circles 1500 round the site, 2000 over it.
        Steer(Circling(*own, site, 1500.0f, 2000.0f));
        if (Flat(At(), site) < 9000.0f) lowest = std::min(lowest, At().y - GroundBelow());
    }
    ASSERT_LE(own->target->GetHealth(nullptr), 0.0f) << "still flying at clock " << Clock();
    EXPECT_GT(lowest, 800.0f) << "it came down near the ground, not in the air";
    // The aircraft falls with the message over it before the end screen.
    step_ = Dt;
    Frames(20);
    ASSERT_TRUE(InPlay()) << "the end screen came before the aircraft was seen going down";
    Picture("campaign_02_shot_down");
    step_ = 0.1f;
    for (int i = 0; i < 400 && InPlay(); ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(EndScreen(false, "campaign_02_shot_down_failed"));
}

// The missions won by destroying two targets on the ground or the sea (the depots of Village
// strike, the docks of Harbour raid): gun runs from the north at each in turn.
struct TargetPair {
    int32_t mission;
    const char* first;
    const char* second;
    const char* name;
};

void PrintTo(const TargetPair& pair, std::ostream* out) { *out << pair.name; }

class CampaignTargets : public Campaign, public ::testing::WithParamInterface<TargetPair> {};

TEST_P(CampaignTargets, WonByBothDestroyed) {
    const TargetPair& pair = GetParam();
    ASSERT_NO_FATAL_FAILURE(IntoPlay(pair.mission, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    Tap(Key::Digit6);
    StaticTarget* targets[2] = {nullptr, nullptr};
    for (int i = 0; i < 60 && (targets[0] == nullptr || targets[1] == nullptr); ++i) {
        targets[0] = StaticTarget::Find(SharedString(pair.first));
        targets[1] = StaticTarget::Find(SharedString(pair.second));
        Steer(AheadAt(*own, 3000.0f, At().y));
    }
    ASSERT_NE(targets[0], nullptr) << "no " << pair.first;
    ASSERT_NE(targets[1], nullptr) << "no " << pair.second;
    // The first target's blast a moment after it went up, seen as the pull-up begins (the
    // mission ends with the second at once).
    int after = -1;
    const auto watch = [&] {
        if (after < 0 && targets[0]->destroyed) after = 0;
        if (after >= 0 && after++ == 6) Picture(Stem(pair.mission, "goal"));
    };
    for (StaticTarget* target : targets) {
        const Vector3 at = target->position + target->boundCentre;
        ASSERT_TRUE(GunRuns([&] { return at; }, 12.0f, [&] { return target->destroyed; }, 4, nullptr, watch))
            << target->name.View() << " still stands at clock " << Clock() << " with health "
            << target->GetTarget()->GetHealth(nullptr) << ", the aircraft's " << own->target->GetHealth(nullptr);
    }
    EXPECT_GT(after, 6) << "no picture of the first target's blast";
    step_ = 0.1f;
    for (int i = 0; i < 400 && InPlay(); ++i) Steer(AheadAt(*own, 3000.0f, 2500.0f));
    ASSERT_NO_FATAL_FAILURE(EndScreen(true, Stem(pair.mission, "passed")));
}

INSTANTIATE_TEST_SUITE_P(Shipped, CampaignTargets,
                         ::testing::Values(TargetPair{1, "Depot1", "Depot2", "VillageStrike"},
                                           TargetPair{5, "Dock1", "Dock2", "HarbourRaid"}),
                         [](const ::testing::TestParamInfo<TargetPair>& info) { return std::string(info.param.name); });

// Village strike, lost by hitting the church: dives at its tower with the unguided rockets (and
// the guns) until it falls, then the message, then the failed end screen.
TEST_F(Campaign, VillageStrikeLostWhenTheChurchIsHit) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(1, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    Tap(Key::Digit6);
    WorldObject* tower = nullptr;
    for (const auto& object : menus_->gameScreen->world.meshBatch.objects)
        if (object->name.View() == "CHURCHTOWER") tower = object.get();
    ASSERT_NE(tower, nullptr) << "no church tower";
    const Vector3 at = tower->position + Vector3(0.0f, 13.5f, 0.0f);
    // The unguided rockets (the weapon selected at the start) once the nose is on the tower
    // within 3000: the blast where one strikes brings it down.
    ASSERT_EQ(SelectedWeapon(), 0);
    const auto rocket = [&](const Bearing& b) {
        if (own->rockets[0] > 0 && own->rocketLauncher->IsReady() && !RocketOfKindInFlight(0) && b.distance < 3000.0f &&
            std::fabs(b.right) < 0.005f && std::fabs(b.up) < 0.005f)
            FireSelected(at);
    };
    // The message with the tower's fall behind it, a moment after, as the pull-up begins.
    int after = -1;
    const auto watch = [&] {
        if (after < 0 && tower->destroyed) after = 0;
        if (after >= 0 && after++ == 6) {
            EXPECT_TRUE(InPlay()) << "the end came at once, without a word";
            Picture("campaign_02_church_hit");
        }
    };
    ASSERT_TRUE(GunRuns([&] { return at; }, 2.5f, [&] { return tower->destroyed; }, 4, rocket, watch))
        << "the tower still stands at clock " << Clock() << " with strength " << tower->strength;
    step_ = Dt;
    for (int i = 0; i < 10 && InPlay(); ++i) {
        Steer(AheadAt(*own, 3000.0f, at.y + 2500.0f));
        watch();
    }
    EXPECT_GT(after, 6) << "no picture of the message";
    step_ = 0.1f;
    for (int i = 0; i < 400 && InPlay(); ++i) Steer(AheadAt(*own, 3000.0f, at.y + 2500.0f));
    ASSERT_NO_FATAL_FAILURE(EndScreen(false, "campaign_02_church_failed"));
}

// Reconnaissance: T with the nose on the church, from within a camera's reach of it, takes the
// photograph the mission wants; flying back into the start area, which listens only once the
// photograph is taken, ends it as passed.
TEST_F(Campaign, ReconnaissanceWonByThePhotographAndTheWayHome) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(4, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    const Vector3 home = At();
    // The church the photograph must show, as the running mission holds it.
    Vector3 church;
    int photoTriggers = 0;
    mission::PhotoTrigger::Listeners().Walk([&](mission::MissionObject* entry) {
        church = static_cast<mission::PhotoTrigger*>(entry)->centre;
        ++photoTriggers;
    });
    ASSERT_EQ(photoTriggers, 1) << "the mission waits for one photograph";
    Tap(Key::Digit6);

    bool taken = false;
    int presses = 0;
    for (int i = 0; i < 1500 && !taken; ++i) {
        const Bearing b = BearingOf(*own, church);
        step_ = std::fabs(b.right) < 0.2f && std::fabs(b.up) < 0.2f ? Dt : 0.1f;
        if (b.distance < 1900.0f && std::fabs(b.right) < 0.015f && std::fabs(b.up) < 0.015f) {
            Tap(Key::T);
            ++presses;
        } else {
            Steer(church);
        }
        int listening = 0;
        mission::PhotoTrigger::Listeners().Walk([&](mission::MissionObject*) { ++listening; });
        taken = listening == 0;
        ASSERT_GT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft went down on the way";
    }
    ASSERT_TRUE(taken) << "no photograph of the church after " << presses << " presses of T";
    Picture("campaign_05_goal");

    step_ = 0.1f;
    for (int i = 0; i < 2500 && InPlay(); ++i) {
        const Vector3 at = At();
        // Towards the area and up over the hills on the way: a damaged aircraft climbs slowly,
        // so the height is won while the nose already points home.
        const float far = std::hypot(home.x - at.x, home.z - at.z);
        Steer(far > 3000.0f ? Toward(home, home.y + 200.0f) : home);
    }
    ASSERT_NO_FATAL_FAILURE(EndScreen(true, "campaign_05_passed"));
}

}  // namespace
}  // namespace zk
