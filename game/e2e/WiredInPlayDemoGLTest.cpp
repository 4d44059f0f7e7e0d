// The paths between the game's areas as a player meets them, on the program's own wiring over
// the generated data tree, driven only by SDL input through the engine's frame (the console only
// sets a case up):
// (the photograph and the area triggers are flown in the campaign's test, the reconnaissance
// mission won by input;)
// - with DEBUG typed in the console, P puts the aircraft back at the mission's start;
// - a ship at sea rises and falls on the swell with the mission clock;
// - flown into a ship, the aircraft pays for ramming it;
// - a world map that is missing or damaged starts no mission: the player is back on the main
//   menu, which says so at its foot ("mend_map_missing", "mend_map_damaged" under
//   $ZK_TEST_BINARY_DIR/pictures), and the log names the file;
// - on the air map the per-frame lists of ground patches and of the static batch stay as short
//   over many frames as after the first few.
#include "game/e2e/PilotRig.h"

#include "game/defences/Ship.h"
#include "game/mission/MissionObjects.h"
#include "game/weapons/MachineGun.h"
#include "game/world/GroundMesh.h"
#include "game/world/MeshBatch.h"
#include "game/world/World.h"
#include "game/world/interfaces/MissionRunnerInterface.h"
#include "game/world/interfaces/ShipInterface.h"

#include "engine/core/Debugger.h"
#include "engine/physics/CollisionListener.h"
#include "engine/physics/CollisionObject.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <fstream>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;
using frontendtest::Dt;

class WiredInPlay : public frontendtest::PilotRig {
protected:
    void SetUp() override {
        ReturningPlayer(6);
        frontendtest::FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        UseConsole();
        Debugger::SetRecorder([this](int, std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        Debugger::SetRecorder(nullptr);
        frontendtest::FrontEndRig::TearDown();
    }
    bool Logged(const std::string& line) const { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); }

    std::vector<std::string> lines_;
};

TEST_F(WiredInPlay, DebugThenPPutsTheAircraftBackAtTheStart) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(0, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    const Vector3 start = BodyPosition(*own->target);
    Tap(Key::Digit6);
    step_ = 0.1f;
    for (int i = 0; i < 100; ++i) Steer(AheadAt(*own, 3000.0f, start.y + 1000.0f));
    const Vector3 away = BodyPosition(*own->target) - start;
    ASSERT_GT(away.Dot(away), 2000.0f * 2000.0f) << "the aircraft did not get away from the start";

    // P does nothing until DEBUG is on.
    Tap(Key::P);
    Vector3 d = BodyPosition(*own->target) - start;
    EXPECT_GT(d.Dot(d), 1000.0f * 1000.0f) << "P without DEBUG";
    Console("DEBUG");
    step_ = Dt;
    Tap(Key::P);
    d = BodyPosition(*own->target) - start;
    EXPECT_LT(d.Dot(d), 100.0f * 100.0f) << "P with DEBUG on: back at the mission's start";
}

TEST_F(WiredInPlay, TheFrigateRidesTheSwell) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(2, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    World& world = menus_->gameScreen->world;
    step_ = 0.1f;
    const auto clock = [] { return Globals().missionRunner->GetTime(); };
    for (int i = 0; i < 40 && world.ships.empty(); ++i) Steer(AheadAt(*own, 3000.0f, 1500.0f));
    ASSERT_FALSE(world.ships.empty()) << "no ship set sail";
    // A rise and fall of 20 either way every ten seconds of mission clock: over any six seconds
    // the ship moves by 20 at least. The aircraft turns away from its guns meanwhile.
    float lowest = 1e30f;
    float highest = -1e30f;
    const float from = clock();
    for (int i = 0; i < 200 && clock() < from + 6.0f; ++i) {
        Vector3 ship;
        world.ships.front()->GetTargetBody()->GetPosition(ship);
        lowest = std::min(lowest, ship.y);
        highest = std::max(highest, ship.y);
        const Vector3 at = BodyPosition(*own->target);
        Steer(Vector3(2.0f * at.x - ship.x, 1500.0f, 2.0f * at.z - ship.z));
    }
    ASSERT_GE(clock(), from + 6.0f) << "the mission clock stands";
    EXPECT_GT(highest - lowest, 15.0f) << "the ship does not rise and fall on the swell";
}

// The points of contact of the aircraft's body on the ship's box in a physics step, as the
// ship's own listener hears of them.
struct ContactPoints final : CollisionListener {
    explicit ContactPoints(const Target* aircraft) : aircraft_(aircraft) { mask = MaskOnContact; }
    bool OnContact(CollisionObject*, CollisionObject* other, Vector3*, Vector3*, float*) override {
        if (other != nullptr && other->GetRigidBody() != nullptr && Target::FromBody(other->GetRigidBody()) == aircraft_)
            ++points;
        return true;
    }
    int points = 0;

private:
    const Target* aircraft_;
};

// Flown into the frigate, the aircraft pays in the frame of the contact once for its own touch,
// as the ship does, and again for ramming the ship at each point where the two meet, whatever
// type the aircraft is. The ship's guns fire at it meanwhile; their shots are told apart by their
// size.
TEST_F(WiredInPlay, RammingTheFrigateCostsTheAircraftMoreThanTheShip) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(2, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    World& world = menus_->gameScreen->world;
    step_ = 0.1f;
    for (int i = 0; i < 40 && world.ships.empty(); ++i) Steer(AheadAt(*own, 3000.0f, 1500.0f));
    ASSERT_FALSE(world.ships.empty()) << "no ship set sail";
    Ship* ship = world.ships.front();
    Target* hull = Target::FromBody(ship->GetTargetBody());
    ASSERT_NE(hull, nullptr);
    auto* frigate = dynamic_cast<defences::Ship*>(ship);
    ASSERT_NE(frigate, nullptr);
    ASSERT_NE(frigate->collisionBox, nullptr);
    ContactPoints contact(own->target.get());
    frigate->collisionBox->AddListener(&contact);

    float playerDrop = 0.0f;
    float shipDrop = 0.0f;
    // Out along the start's heading and down to 1000 over the sea, round onto the hull there,
    // then a long, flat run at it, down to a few tens over the water: the stick overshoots a
    // steep dive into the water, and a turn low over it loses the height it has.
    enum { Out, Round, Run } phase = Out;
    for (int i = 0; i < 3000 && shipDrop <= 0.0f && own->target->GetHealth(nullptr) > 0.0f; ++i) {
        Vector3 at;
        ship->GetTargetBody()->GetPosition(at);
        const Vector3 from = BodyPosition(*own->target);
        const Bearing onHull = BearingOf(*own, at);
        const float d = onHull.distance;
        step_ = d > 1500.0f && from.y > at.y + 150.0f ? 0.1f : Dt;
        const float playerBefore = own->target->GetHealth(nullptr);
        const float shipBefore = hull->GetHealth(nullptr);
        contact.points = 0;
        Vector3 flat(at.x - from.x, 0.0f, at.z - from.z);
        const Vector3 towards = from + flat * (1500.0f / std::max(1.0f, std::sqrt(flat.Dot(flat))));
        Vector3 aim = at + Vector3(0.0f, 40.0f, 0.0f);
        if (phase == Out && from.y < at.y + 1100.0f && d > 9000.0f) phase = Round;
        if (phase == Round && std::fabs(onHull.right) < 0.15f) phase = Run;
        if (phase == Out) {
            aim = AheadAt(*own, 1500.0f, std::max(at.y + 1000.0f, from.y - 200.0f));
        } else if (phase == Round) {
            aim = towards;
            aim.y = at.y + 1000.0f;
        } else if (d > 600.0f) {
            aim = towards;
            // Turning loses height: a turn is flown well above the water.
            aim.y = std::max(at.y + (std::fabs(onHull.right) > 0.3f ? 250.0f : 100.0f), from.y - 150.0f);
        }
        Steer(aim);
        shipDrop = shipBefore - hull->GetHealth(nullptr);
        playerDrop = playerBefore - own->target->GetHealth(nullptr);
    }
    auto& listeners = frigate->collisionBox->listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), &contact), listeners.end());
    Vector3 shipAt;
    ship->GetTargetBody()->GetPosition(shipAt);
    const Vector3 ownAt = BodyPosition(*own->target);
    ASSERT_GT(shipDrop, 0.0f) << "the aircraft never touched the ship: health " << own->target->GetHealth(nullptr)
                              << " at " << ownAt.x << "," << ownAt.y << "," << ownAt.z << " ship at " << shipAt.x
                              << "," << shipAt.y << "," << shipAt.z << " ship health " << hull->GetHealth(nullptr);
    // The ship's guns may strike in the same frame, each shot a gun round's damage: what the
    // aircraft lost beyond the ship's loss and a ram for each point of contact is so many shots
    // and nothing else. Without the ram it would be a touch (100) a point less, which is no whole
    // number of shots (150) for one or two points (a box meets a box at up to four).
    std::printf("in the frame of the contact the aircraft lost %.0f, the ship %.0f, at %d points of contact\n",
                playerDrop, shipDrop, contact.points);
    EXPECT_GE(contact.points, 1) << "the ship heard of no contact with the aircraft";
    const float rest = playerDrop - shipDrop - defences::Ship::RamDamage * float(contact.points);
    const float shot = weapons::MachineGun::DefaultDamage;
    EXPECT_GE(rest, 0.0f) << "the aircraft lost " << playerDrop << ", the ship " << shipDrop;
    EXPECT_NEAR(rest, shot * std::round(rest / shot), 0.01f)
        << "the aircraft lost " << playerDrop << ", the ship " << shipDrop << " at " << contact.points
        << " points of contact: not the touch, a ram a point and so many shots";
}

// The frame lists of the land's ground and static batch: how long they are together, and how
// many of their entries file something already filed in the same list.
struct FrameLists {
    size_t length = 0;
    size_t repeats = 0;
};
FrameLists ListsOf(World& world) {
    FrameLists lists;
    std::set<const void*> seen;
    const auto file = [&](const void* what) {
        ++lists.length;
        if (!seen.insert(what).second) ++lists.repeats;
    };
    for (const auto& group : world.ground.groups)
        for (const auto& entry : group->visible) file(entry.patch);
    for (WorldObject* object : MeshBatch::opaqueList) file(object);
    for (const auto& entry : MeshBatch::transparentList) file(entry.object);
    return lists;
}

// A returning player who set the view distance to its far end.
class FarSighted : public WiredInPlay {
protected:
    void SetUp() override {
        ReturningPlayer(6, 1.0f);
        frontendtest::FrontEndRig::SetUp();
    }
};

TEST_F(FarSighted, TheAirMapKeepsItsFrameListsShortWithTheLandInView) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(0, nullptr));
    units::Fighter* own = Own();
    ASSERT_NE(own, nullptr);
    World& world = menus_->gameScreen->world;
    Tap(Key::Digit6);
    step_ = 0.1f;
    // West, towards the land zone's edge, until the land lies within the view distance.
    const auto west = [&] {
        const Vector3 at = BodyPosition(*own->target);
        Steer(Vector3(at.x - 5000.0f, 3000.0f, at.z * 0.9f));
        ASSERT_GT(own->target->GetHealth(nullptr), 0.0f) << "the aircraft went down";
    };
    for (int i = 0; i < 1200 && BodyPosition(*own->target).x > 70000.0f; ++i) ASSERT_NO_FATAL_FAILURE(west());
    ASSERT_LT(BodyPosition(*own->target).x, 70000.0f) << "never near the land";
    // Each patch and each batched object is filed at most once a frame.
    size_t longest = 0;
    size_t repeats = 0;
    for (int i = 0; i < 150; ++i) {
        ASSERT_NO_FATAL_FAILURE(west());
        const FrameLists lists = ListsOf(world);
        longest = std::max(longest, lists.length);
        repeats = std::max(repeats, lists.repeats);
    }
    EXPECT_GT(longest, 0u) << "the land never came into view";
    EXPECT_EQ(repeats, 0u) << "the lists keep what earlier frames filed (longest " << longest << ")";
}

// A data tree beside the generated one, sharing its folders but for its own Maps folder: without
// the world map (false) or with a damaged one (true).
class WithoutTheMap : public WiredInPlay, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        scratch_ = fs::temp_directory_path() / ("zkmapless_" + std::to_string(::getpid()));
        fs::remove_all(scratch_);
        fs::create_directories(scratch_ / "Maps");
        for (const fs::directory_entry& e : fs::directory_iterator(ZKDATA_TREE)) {
            const std::string name = e.path().filename().string();
            if (name == "Maps" || name == "zkConsole.log") continue;
            fs::create_symlink(e.path(), scratch_ / name);
        }
        if (GetParam()) std::ofstream(scratch_ / "Maps" / "World.NQW", std::ios::binary) << "QM \x01garbage";
        tree_ = scratch_;
        WiredInPlay::SetUp();
    }
    void TearDown() override {
        WiredInPlay::TearDown();
        std::error_code ec;
        fs::remove_all(scratch_, ec);
    }
    fs::path scratch_;
};

TEST_P(WithoutTheMap, NoMissionStartsAndThePlayerIsBackOnTheMainMenu) {
    engine_->Switch(&menus_->mainMenu);
    ASSERT_TRUE(FadeIn(menus_->mainMenu));
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionSelection));
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionBriefing));
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->singlePlayer));
    Tap(Key::Return);
    ASSERT_EQ(engine_->current, &app_->missionLoadingScreen);
    for (int i = 0; i < 2000 && engine_->current == &app_->missionLoadingScreen; ++i) Frame();
    EXPECT_TRUE(FadeIn(menus_->mainMenu)) << "not back on the main menu";
    EXPECT_TRUE(menus_->gameScreen->StartFailed());
    EXPECT_TRUE(Logged("No mission starts: the world map Maps\\World.NQW did not load"));
    // The console is closed: the main menu says it, in amber at the foot of the screen.
    Frame();
    const RenderFacility::PixelArray told = Capture();
    ASSERT_EQ(told.size(), size_t(frontendtest::Width) * frontendtest::Height);
    testing::SavePpm("pictures", GetParam() ? "mend_map_damaged" : "mend_map_missing", told, frontendtest::Width,
                     frontendtest::Height);
    int amber = 0;
    for (int y = frontendtest::Height - 90; y < frontendtest::Height - 40; ++y)
        for (int x = 100; x < frontendtest::Width - 100; ++x) {
            const uint32_t c = told[size_t(y) * frontendtest::Width + size_t(x)];
            amber += frontendtest::Channel(c, 16) > 180 && frontendtest::Channel(c, 8) > 120 && frontendtest::Channel(c, 0) < 120;
        }
    EXPECT_GT(amber, 100) << "the player is not told why no mission started";
    EXPECT_EQ(std::string(menus_->mainMenu.Notice().View()),
              std::string(engine_->language.GetText(MenuSystem::KeyMapFailed).View()));
    EXPECT_EQ(Globals().fighterManager->GetPlayerFighter(), nullptr) << "nobody flies";
}

INSTANTIATE_TEST_SUITE_P(Map, WithoutTheMap, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Damaged" : "Missing"; });

}  // namespace
}  // namespace zk
