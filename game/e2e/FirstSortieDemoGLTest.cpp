// The opening of a new player's first sortie in each shipped mission, by input only, in fixed
// frames of 1/30 s (what the program gives in cloud or low over land on two rasteriser threads):
// the stick is left alone while the player reads the message and looks for the marker, and the
// aircraft must still fly, unhurt and unthreatened, twenty seconds in.
//
// The rig prints the seed each run plays with; CORVANE2_SEED plays one again.
//
// Pictures under $ZK_TEST_BINARY_DIR/pictures (NN the mission's number):
// "sortie_NN_opening_T": the view T seconds (2, 5, 10) after take-off, hands off.
#include "game/e2e/WeaponsPilot.h"

#include "game/defences/GunTurret.h"
#include "game/defences/Ship.h"
#include "game/world/World.h"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace zk {
namespace {

constexpr float Frame30 = 1.0f / 30.0f;
constexpr int PerSecond = 30;

class FirstSortie : public frontendtest::WeaponsPilot, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override {
        ReturningPlayer(6);
        frontendtest::FrontEndRig::SetUp();
    }

    int32_t Mission() const { return GetParam(); }
    bool InPlay() const { return engine_->current == menus_->gameScreen.get(); }
    Vector3 At() { return BodyPosition(*Own()->target); }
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
    step_ = Frame30;
    flaresOnLock_ = false;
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

std::string MissionName(const ::testing::TestParamInfo<int32_t>& info) {
    static const char* const names[] = {"AirPatrol", "VillageStrike", "CoastalWatch",
                                        "Escort",    "Reconnaissance", "HarbourRaid"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Shipped, FirstSortie, ::testing::Values(0, 1, 2, 3, 4, 5), MissionName);

}  // namespace
}  // namespace zk
