// The opening of a new player's first sortie in each shipped mission, by input only, in fixed
// frames of 1/30 s (what the program gives in cloud or low over land on two rasteriser threads):
// the stick is left alone while the player reads the message and looks for the marker, and the
// aircraft must still fly, unhurt and unthreatened, twenty seconds in.
//
// Then each mission won by a pilot with a person's limits (pilot/PersonPilot.h), built apart from
// the game: the eye (Eye.h) records what each frame drew and hands the pilot each record a fifth
// of a second late; the pilot answers only by the mouse, its buttons and the keys. A win counts
// only when the player's own fire brought the foes down: the score holds every raider and both
// bandits of Air patrol as the player's kills, and where the targets are on the ground nobody
// else flies on the player's side.
//
// The rig prints the seed each run plays with; CORVANE2_SEED plays one again.
//
// Pictures under the data tree's pictures folder (NN the mission's number):
// "sortie_NN_opening_T": the view T seconds (2, 5, 10) after take-off, hands off;
// "person_MISSION_end": the end screen after the person's win.
#include "game/e2e/Eye.h"
#include "game/e2e/WeaponsPilot.h"
#include "game/e2e/pilot/PersonPilot.h"

#include "game/defences/GunTurret.h"
#include "game/defences/Ship.h"
#include "game/world/World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

class FirstSortie : public frontendtest::WeaponsPilot, public ::testing::WithParamInterface<int32_t> {
protected:
    static constexpr int PerSecond = 30;
    void SetUp() override {
        ReturningPlayer(6);
        frontendtest::FrontEndRig::SetUp();
    }

    int32_t Mission() const { return GetParam(); }
    static float Health(units::Fighter* f) { return f->target->GetHealth(nullptr); }

    std::string Stem(const char* what) const {
        char name[64];
        std::snprintf(name, sizeof name, "sortie_%02d_%s", Mission() + 1, what);
        return name;
    }

    // The ground defences' and the ships' positions.
    std::vector<Vector3> Defences() {
        std::vector<Vector3> out;
        World& world = menus_->gameScreen->world;
        for (const auto& unit : world.samSites)
            if (auto* site = dynamic_cast<defences::SamSite*>(unit.get())) out.push_back(BodyPosition(*site->target));
        for (const auto& unit : world.gunTurrets)
            if (auto* gun = dynamic_cast<defences::GunTurret*>(unit.get())) out.push_back(BodyPosition(*gun->target));
        for (zk::Ship* ship : world.ships) {
            Vector3 p;
            ship->GetTargetBody()->GetPosition(p);
            out.push_back(p);
        }
        return out;
    }
};

// The first twenty seconds, hands off (the player reads the message and looks for the marker):
// after ten the aircraft still flies clear of the ground, and nothing fires at it all that time:
// no ground defence or ship is within its 8000 of it, no missile-lock warning sounds and the
// aircraft keeps every point of its health. Pictures at 2, 5
// and 10 s show what a new player sees meanwhile.
TEST_P(FirstSortie, TheOpeningLeavesTwentySecondsToReadAndTurn) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(Mission(), nullptr));
    step_ = frontendtest::ProgramFrame;
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    const float full = Health(own);
    float nearest = 1e30f;
    int lockedFrames = 0;
    for (int frame = 0; frame < 20 * PerSecond && InPlay(); ++frame) {
        if (frame == 2 * PerSecond || frame == 5 * PerSecond || frame == 10 * PerSecond) {
            char what[32];
            std::snprintf(what, sizeof what, "opening_%d", frame / PerSecond);
            Picture(Stem(what));
        }
        for (const Vector3& d : Defences()) {
            const Vector3 v = At() - d;
            nearest = std::min(nearest, std::sqrt(v.Dot(v)));
        }
        if (own->IsMissileLocked()) ++lockedFrames;
        Frame();
        if (frame == 10 * PerSecond - 1) {
            ASSERT_GT(Health(own), 0.0f) << "down within ten seconds, hands off";
            ASSERT_GT(At().y - GroundBelow(), 500.0f) << "ten seconds hands off: no longer flying clear";
        }
    }
    ASSERT_TRUE(InPlay()) << "the mission ended within twenty seconds";
    std::printf("nearest ground defence or ship within 20 s: %.0f; height over the ground %.0f\n", double(nearest),
                double(At().y - GroundBelow()));
    EXPECT_GT(nearest, 8000.0f) << "a defence had the aircraft within its reach";
    EXPECT_EQ(lockedFrames, 0) << "a missile-lock warning within twenty seconds";
    EXPECT_EQ(Health(own), full) << "hit within twenty seconds";
}

// Nobody but the player flies on the player's side: the ground and sea targets keep no record of
// who hit them, and the enemy's weapons hunt only that side.
void AloneOnItsSide(const char* mission) {
    using frontendtest::PilotRig;
    for (units::Fighter* f : PilotRig::Fighters().sides.side[0])
        EXPECT_EQ(f, PilotRig::Own()) << mission << ": " << f->name.CStr() << " flies on the player's side";
}

// ---- won by a person --------------------------------------------------------------------------

// Each mission won by the person pilot: ten seconds hands off, then only what the screen showed,
// in frames of 1/30 s throughout. The suite plays each with one seed (printed); CORVANE2_SEED
// plays others. What the test itself reads of the game (the end screen, the score, who flies on
// which side, the truth printed beside the pilot's account) the pilot never sees.
class FirstSortieWon : public frontendtest::EyeRig {
protected:
    void SetUp() override {
        ReturningPlayer(6);
        frontendtest::FrontEndRig::SetUp();
    }

    // Into play, ten seconds hands off, still flying clear of the ground; then the throttle at 6.
    void Start(int32_t mission) {
        ASSERT_NO_FATAL_FAILURE(IntoPlay(mission, nullptr));
        ASSERT_NE(Own(), nullptr);
        person_ = std::make_unique<pilot::PersonPilot>(*this);
        person_->HandsOff();
        ASSERT_TRUE(InPlay()) << "the mission ended within ten seconds, hands off";
        ASSERT_TRUE(Alive(Own())) << "down within ten seconds, hands off";
        ASSERT_GT(At().y - frontendtest::WeaponsPilot::GroundBelow(), 300.0f)
            << "ten seconds hands off: no longer flying clear";
        person_->Throttle(6);
    }
    // Who brought the mission's targets down must be the player. The score counts only the
    // player's own kills of aircraft: a wingman's kill, a collision or a crash counts nothing
    // there. The ground and sea targets keep no record of who hit them; on those missions
    // nobody flies on the player's side, and the enemy's weapons hunt only that side.
    void OwnKills(const char* mission, int least, int aircraft) {
        std::printf("%s: the player's kills %d of the %d aircraft to bring down\n", mission, int(app_->killCount),
                    aircraft);
        EXPECT_GE(app_->killCount, least) << mission << ": too few foes brought down by the player's own fire";
        EXPECT_LE(app_->killCount, aircraft) << mission;
    }
    // The pilot flies on until the end screen; it says the mission was passed.
    void Passed(const char* mission, bool done) {
        std::printf("%s: the pilot believes it %s what was asked, at clock %.1f\n", mission,
                    done ? "did" : "did not do", double(Clock()));
        person_->OnToTheEnd();
        ASSERT_TRUE(FadeIn(menus_->endOfLevel, 400)) << "no end-of-level screen";
        Frame();
        char name[64];
        std::snprintf(name, sizeof name, "person_%s_end", mission);
        Picture(name);
        EXPECT_TRUE(menus_->endOfLevel.passed) << mission << " not passed";
        std::printf("%s ended after %.1f s of flight, %d flares\n", mission,
                    double(person_->Frames()) / pilot::PersonPilot::PerSecond, person_->Flares());
    }

    std::unique_ptr<pilot::PersonPilot> person_;
};

// Air patrol: both bandits down, by the rockets that home on aircraft and the guns.
TEST_F(FirstSortieWon, AirPatrol) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    const bool done = person_->AirPatrol();
    ASSERT_NO_FATAL_FAILURE(Passed("air_patrol", done));
    // Nobody else flies on the player's side, and the score holds the player's own kills.
    AloneOnItsSide("air_patrol");
    OwnKills("air_patrol", 2, 2);
}

// Escort: the three raiders down while the wingman flies.
TEST_F(FirstSortieWon, Escort) {
    ASSERT_NO_FATAL_FAILURE(Start(3));
    units::Fighter* wingman = nullptr;
    for (units::Fighter* f : Fighters().sides.side[0])
        if (f != Own() && Alive(f)) wingman = f;
    ASSERT_NE(wingman, nullptr) << "no wingman";
    const bool done = person_->Escort();
    ASSERT_TRUE(Alive(wingman)) << "the wingman went down by clock " << Clock();
    ASSERT_NO_FATAL_FAILURE(Passed("escort", done));
    OwnKills("escort", 3, 3);
}

// Harbour raid: both docks by gun runs.
TEST_F(FirstSortieWon, HarbourRaid) {
    ASSERT_NO_FATAL_FAILURE(Start(5));
    const bool done = person_->HarbourRaid();
    AloneOnItsSide("harbour_raid");
    ASSERT_NO_FATAL_FAILURE(Passed("harbour_raid", done));
}

// Coastal watch: the frigate sunk by gun runs and guided rockets.
TEST_F(FirstSortieWon, CoastalWatch) {
    ASSERT_NO_FATAL_FAILURE(Start(2));
    const bool done = person_->CoastalWatch();
    AloneOnItsSide("coastal_watch");
    ASSERT_NO_FATAL_FAILURE(Passed("coastal_watch", done));
}

// Reconnaissance: the church photographed, then home to the area the radar shows.
TEST_F(FirstSortieWon, Reconnaissance) {
    ASSERT_NO_FATAL_FAILURE(Start(4));
    const bool done = person_->Reconnaissance();
    ASSERT_NO_FATAL_FAILURE(Passed("reconnaissance", done));
}

// Village strike: both depots, by guided rockets from afar and then the guns, sparing the church.
TEST_F(FirstSortieWon, VillageStrike) {
    ASSERT_NO_FATAL_FAILURE(Start(1));
    const bool done = person_->VillageStrike();
    AloneOnItsSide("village_strike");
    ASSERT_NO_FATAL_FAILURE(Passed("village_strike", done));
}

std::string MissionName(const ::testing::TestParamInfo<int32_t>& info) {
    static const char* const names[] = {"AirPatrol", "VillageStrike", "CoastalWatch",
                                        "Escort",    "Reconnaissance", "HarbourRaid"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Shipped, FirstSortie, ::testing::Values(0, 1, 2, 3, 4, 5), MissionName);

}  // namespace
}  // namespace zk
