// Landing on the airfield as a player does: the land mission "Village strike" started from the
// main menu, the aircraft flown by SDL input to the landing arrow that hangs east of the runway
// on the table mountain, lined up with the runway, then taken down by the landing autopilot,
// serviced on the runway and sent off again along the approach; the pilot flies on. A first pass
// through the arrow across the runway's line leaves the aircraft flying. The test pilot reads
// where the arrow and the runway are, as a player reads the screen.
//
// Set-up a player would not do: the program starts on a settings file with the second mission
// open (a returning player's); the aircraft's fuel is lowered, its health taken down and its
// ammunition emptied at the start, as a long sortie would have left them (burning the tank down
// by flying would take twenty minutes); the cruise is flown in a slow machine's 0.1 s frames,
// the line-up and the landing in 1/30 s ones.
//
// Pictures under $ZK_TEST_BINARY_DIR/pictures: "landing_arrow": the arrow ahead on the line-up,
// the runway on the table mountain behind it; "landing_approach": the aircraft on its way down
// to the runway seen from the landing view beside the runway, the cockpit display gone for the
// letterbox; "landing_on_runway": the aircraft sitting on the runway while it is serviced, no
// flame behind it;
// "landing_takeoff": the aircraft leaving along the approach; "landing_flying_on": the cockpit
// view again, flying on after the take-off.
#include "game/e2e/PilotRig.h"

#include "game/world/FireTrail.h"
#include "game/world/Target.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace zk {
namespace {

using frontendtest::Dt;

class Landing : public frontendtest::PilotRig {
protected:
    void SetUp() override {
        ReturningPlayer(1);
        frontendtest::FrontEndRig::SetUp();
    }
    static float Distance(const Vector3& a, const Vector3& b) {
        const Vector3 d = a - b;
        return std::sqrt(d.Dot(d));
    }
    static float Health() { return Own()->target->GetHealth(nullptr); }
    // Fuel, health and every kind of ammunition as a fresh aircraft of the type carries them.
    static bool Restocked(units::Fighter& f) {
        return f.fuel == units::Fighter::FullFuel && f.target->GetHealth(nullptr) == 5000.0f &&
               f.gunAmmo[0] == f.capacities[0] && f.gunAmmo[1] == f.capacities[1] && f.bombs == f.capacities[2] &&
               f.rockets[0] == f.capacities[3] && f.rockets[1] == f.capacities[4] && f.rockets[2] == f.capacities[5];
    }
};

TEST_F(Landing, LinedUpAtTheArrowTheAircraftLandsIsServicedAndTakesOffAgain) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(1, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->landingPath.size(), 3u);
    // The arrow hangs at the first point; the runway runs from the second to the third.
    const Vector3 arrow = own->landingPath[0];
    const Vector3 threshold = own->landingPath[1];
    const Vector3 runwayEnd = own->landingPath[2];
    const int cockpitView = dynamic_cast<player::Player&>(*app_->profile).GetViewMode();

    // The aircraft as a long sortie leaves it: a fifth of its fuel, three fifths of its health,
    // no ammunition.
    own->fuel = 400.0f;
    own->target->SetHealth(3000.0f, nullptr, true);
    own->gunAmmo = {0, 0};
    own->rockets = {0, 0, 0};
    own->bombs = 0;
    ASSERT_GT(own->capacities[0], 0);

    // First through the arrow heading south, across the runway's line: no landing. The way
    // there keeps east of the farm by the coast, whose gun reaches 8000.
    step_ = 0.1f;
    const Vector3 east(arrow.x + 3500.0f, arrow.y + 200.0f, arrow.z + 2800.0f);
    for (int i = 0; i < 600 && Distance(At(), east) > 1200.0f; ++i) Steer(east);
    ASSERT_LT(Distance(At(), east), 1200.0f) << "never reached the coast east of the arrow";
    float closest = 1e9f;
    bool through = false;
    for (int i = 0; i < 600 && !through; ++i) {
        const float d = Distance(At(), arrow);
        closest = std::min(closest, d);
        if (d > 1500.0f && closest < 1500.0f) through = true;
        // Hands off for the last stretch, as a pilot who has the arrow in the middle of the view.
        if (d < 1500.0f)
            Frame();
        else
            Steer(arrow);
        ASSERT_EQ(own->landing, 0) << "a pass through the arrow across the runway's line started a landing";
    }
    ASSERT_LT(closest, 800.0f) << "the pass across the line missed the arrow";
    std::printf("across the line: closest %.0f to the arrow, no landing\n", closest);

    // Out east along the approach's line, then round onto it and down it: the nose on a point of
    // the line from the runway's far end out through the arrow, 2500 on from abreast of the
    // aircraft. Steered at the far end itself from wherever the turn round ended, the aircraft
    // came in across the line, its nose too far off the runway's heading for a landing at the
    // arrow, and flew on into the table mountain's cliff.
    const Vector3 away = arrow - runwayEnd;
    const Vector3 out = arrow + away * (8000.0f / std::sqrt(away.Dot(away)));
    for (int i = 0; i < 1500 && std::hypot(At().x - out.x, At().z - out.z) > 1500.0f; ++i) Steer(out);
    ASSERT_LT(std::hypot(At().x - out.x, At().z - out.z), 1500.0f) << "never reached the start of the line-up";
    ASSERT_GT(Health(), 0.0f);

    const Vector3 down = (runwayEnd - arrow) * (1.0f / Distance(runwayEnd, arrow));
    step_ = Dt;
    bool arrowPictured = false;
    for (int i = 0; i < 2000 && !own->landing; ++i) {
        Steer(arrow + down * ((At() - arrow).Dot(down) + 2500.0f), 1.2f);
        const float d = Distance(At(), arrow);
        if (!arrowPictured && d < 2600.0f) {
            const RenderFacility::PixelArray seen = Picture("landing_arrow");
            arrowPictured = true;
            // The arrow's pale cyan chevrons, which nothing else in the view shows.
            int cyan = 0;
            for (const uint32_t p : seen) {
                const uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, bl = p & 0xff;
                if (g > 200 && bl > 200 && r < 210) ++cyan;
            }
            EXPECT_GT(cyan, 1500) << "the landing arrow is not in view";
            const Bearing end = BearingOf(*own, runwayEnd);
            std::printf("the arrow %.0f ahead (%d pixels), the runway's end %.2f right and %.2f up of the nose\n", d,
                        cyan, end.right, end.up);
        }
        ASSERT_LT(Distance(At(), runwayEnd), Distance(out, runwayEnd) + 2000.0f) << "the line-up went astray";
        ASSERT_GT(Health(), 0.0f);
    }
    ASSERT_TRUE(own->landing) << "lined up through the arrow, the landing did not start";
    EXPECT_TRUE(own->approaching);
    EXPECT_LT(Distance(At(), arrow), 800.0f);
    Frame();
    EXPECT_EQ(dynamic_cast<player::Player&>(*app_->profile).GetViewMode(), 16) << "not the landing view";

    // Hands off from here: the autopilot flies.
    int frames = 0;
    for (; frames < 600 && own->approaching; ++frames) {
        Frame();
        if (frames == 45) Picture("landing_approach");
    }
    ASSERT_TRUE(own->servicing) << "the approach did not end on the runway";
    const Vector3 landed = At();
    std::printf("down after %d frames at (%.0f, %.1f, %.0f), %.0f short of the runway's end\n", frames, landed.x,
                landed.y, landed.z, Distance(landed, runwayEnd));
    EXPECT_LT(Distance(landed, runwayEnd), 60.0f);
    // The tank as the flight left it, less what the way here burnt: only the service fills it,
    // from its first frame on, never falling meanwhile.
    const float touchdownFuel = own->fuel;
    EXPECT_LT(touchdownFuel, 400.0f) << "filled before the service";
    EXPECT_GT(touchdownFuel, 0.0f);
    float lastFuel = touchdownFuel;
    int falling = 0, flamesParked = 0;
    std::set<const Particle*> flamesBefore;
    for (const Particle* flame : FireTrail::Emitter()->GetActive())
        if (Distance(flame->position, At()) < 300.0f) flamesBefore.insert(flame);
    float firstFill = 0.0f;
    for (frames = 0; frames < 600 && own->servicing; ++frames) {
        Frame();
        if (frames == 150) Picture("landing_on_runway");
        // Sitting still on the runway.
        ASSERT_LT(Distance(At(), landed), 1.0f);
        if (frames == 0) firstFill = own->fuel - touchdownFuel;
        falling += own->fuel < lastFuel ? 1 : 0;
        lastFuel = own->fuel;
        // Parked, its engine lays no flames: none by the aircraft that was not there the frame
        // before.
        std::set<const Particle*> now;
        for (const Particle* flame : FireTrail::Emitter()->GetActive())
            if (Distance(flame->position, At()) < 300.0f) now.insert(flame);
        if (own->servicing)
            for (const Particle* flame : now) flamesParked += flamesBefore.count(flame) ? 0 : 1;
        flamesBefore = std::move(now);
    }
    EXPECT_GT(firstFill, 0.0f) << "the service's first frame put no fuel in";
    EXPECT_EQ(falling, 0) << "the tank ran down during the service";
    std::printf("flames laid by the parked aircraft: %d\n", flamesParked);
    EXPECT_EQ(flamesParked, 0) << "the parked aircraft's engine trail burns";
    ASSERT_TRUE(own->takingOff) << "the service did not end in a take-off";
    EXPECT_TRUE(Restocked(*own)) << "fuel " << own->fuel << ", health " << Health() << ", guns " << own->gunAmmo[0]
                                 << "/" << own->capacities[0] << ", rockets " << own->rockets[0] << ", bombs "
                                 << own->bombs;
    for (frames = 0; frames < 600 && own->landing; ++frames) {
        Frame();
        if (frames == 20) Picture("landing_takeoff");
    }
    ASSERT_FALSE(own->landing) << "the take-off never ended";
    EXPECT_EQ(dynamic_cast<player::Player&>(*app_->profile).GetViewMode(), cockpitView) << "the view did not return";
    // Handed back near the arrow, as the take-off ends within 500 of it.
    EXPECT_LT(Distance(At(), arrow), 800.0f);

    // Flying on, east along the approach away from the runway, the stick in the pilot's hand again.
    const Vector3 start = At();
    const Vector3 onward = arrow + away * (20000.0f / std::sqrt(away.Dot(away)));
    for (int i = 0; i < 150; ++i) {
        Steer(onward);
        ASSERT_GT(Health(), 0.0f) << "went down after the take-off";
        ASSERT_FALSE(own->landing) << "landed again heading away from the runway";
    }
    Picture("landing_flying_on");
    EXPECT_GT(Distance(At(), start), 2000.0f) << "not flying on after the take-off";
    EXPECT_GT(At().y, threshold.y) << "sank below the runway after the take-off";
}

}  // namespace
}  // namespace zk
