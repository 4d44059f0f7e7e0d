// Two AI teams hunting each other over the generated demo land zone, through the World's update
// with real physics (the map's ground needs the OpenGL device, headless). Eight friends and eight
// enemies start 20000 apart; the player's own aircraft (member 0 of team 0, which the teams leave
// to the player) is flown by a pilot of the test that hunts as the team would. The pictures are
// written under $ZK_TEST_BINARY_DIR/pictures:
// "hunt": the fight over the hills, at the first moment from 30 s after the start at which a
// friend has an enemy close ahead of its nose, from above and behind the friend nearest to one,
// looking past it at its prey; more of the fight beyond.
// "tracks": a chart seen from above of every fighter's track over 60 s over the land and the sea,
// friends blue, enemies red, each track starting in a white dot.
#include "game/units/AIPilot.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/units/Team.h"
#include "game/world/FireTrail.h"
#include "game/world/tests/WorldDemoSupport.h"

#include "engine/core/Viewport.h"
#include "engine/render/tests/GLTestSupport.h"
#include "tools/datagen/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

using namespace worlddemo;

constexpr int Width = 800;
constexpr int Height = 600;
constexpr float Dt = 1.0f / 30.0f;
constexpr int Side = 8;
// The friends start north over the hills, the enemies south over the sea, both heading for the
// other, level and at the speed the pilots hold.
constexpr float StartAltitude = datagen::world::kSeaLevel + 3000.0f;
// West of the village, away from the airfield's table mountain in the east, whose cliffs rise
// nearly to the start height.
constexpr float CentreX = -8500.0f;
constexpr float FriendZ = -5000.0f;
constexpr float EnemyZ = -25000.0f;
// Where the game turns an aircraft back: this far from the zone's centre (a frame's flight more
// is allowed for). With the land zone's sea 9150 under the origin nothing damps the hunters'
// climbs, and a long chase may take a pair past the zone's edge (45000) out over the sea.
constexpr float AreaLimit = 50000.0f + 100.0f;
constexpr float Abreast = 600.0f;
constexpr float StartSpeed = 800.0f;
constexpr float CloseIn = 3000.0f;
constexpr float Unbreakable = 1.0e9f;

float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Suite {
    DemoRig rig;
    units::FighterManager* manager = nullptr;
    std::unique_ptr<datagen::world::Terrain> terrain;
};
Suite* suite = nullptr;
std::string setUpFailure;

class HuntInTheDemoWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        suite = new Suite;
        setUpFailure = suite->rig.Start(ZKDATA_TREE, Width, Height, false);
        if (!setUpFailure.empty())
            return;
        if (!suite->rig.LoadAll()) {
            setUpFailure = "the demo map did not load";
            return;
        }
        // The game's manager in place of the rig's stand-in: the types of the tree's "Fighters".
        auto made = std::make_unique<units::FighterManager>(suite->rig.world.get(), 10);
        suite->manager = made.get();
        Globals().fighterManager = std::move(made);
        suite->terrain = std::make_unique<datagen::world::Terrain>();
    }

    static void TearDownTestSuite()
    {
        if (!suite)
            return;
        // The members' sensors and probes leave the physics world before it goes.
        if (suite->manager) {
            suite->manager->ReleaseAllFighters();
            Globals().fighterManager.reset();
        }
        FireTrail::ReleaseEmitter();
        suite->rig.Stop();
        delete suite;
        suite = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(suite && setUpFailure.empty()) << setUpFailure;
        ASSERT_EQ(Manager().types.size(), 4u);
        // The mission start takes every fighter back into the pool.
        Rig().StartOn(MapLand, 0);
    }

    void TearDown() override
    {
        if (suite && suite->manager)
            suite->manager->ReleaseAllFighters();
        FireTrail::ReleaseEmitter();
    }

    static DemoRig& Rig() { return suite->rig; }
    static units::FighterManager& Manager() { return *suite->manager; }

    static Vector3 Pos(units::Fighter* f)
    {
        Vector3 p;
        f->GetTargetBody()->GetPosition(p);
        return p;
    }
    static Matrix Axes(units::Fighter* f)
    {
        Quaternion q;
        f->GetTargetBody()->GetOrientation(q);
        Matrix r;
        q.ToMatrix(r);
        return r;
    }
    static Vector3 Nose(units::Fighter* f)
    {
        const Matrix r = Axes(f);
        return Vector3(-r.m[2][0], -r.m[2][1], -r.m[2][2]);
    }
    // The ground or the sea below the point.
    // The map's ground and sea end at its square; beyond it there is nothing to fly into.
    static bool OverTheMap(const Vector3& p)
    {
        return std::abs(p.x) < datagen::world::kHalfSize && std::abs(p.z) < datagen::world::kHalfSize;
    }
    static float GroundAt(const Vector3& p) { return std::max(suite->terrain->Surface(p.x, p.z), datagen::world::kSeaLevel); }

    // On its way at the pilots' speed, level, nose along `heading` (0 south, pi north).
    static void Launch(units::Fighter* f, const Vector3& at, float heading)
    {
        f->SetPose(at, Quaternion(Vector3(0, 1, 0), heading));
        f->localVelocity = Vector3(0, 0, -StartSpeed);
        f->speed = StartSpeed;
        // The hunt's flight, not its shooting or its collisions: nobody is shot down, and the
        // merges, where hunters that hunt each other meet head-on and wingmen closing on one prey
        // touch (each touch costs both 100), bring nobody down either, so all fly the whole time.
        for (auto& gun : f->guns)
            gun->SetActive(false);
        f->target->health = Unbreakable;
    }

    // The player's aircraft first, as the mission spawns it, then eight wingmen north and eight
    // enemies south, abreast.
    void SpawnTeams()
    {
        const float west = CentreX - Abreast * float(Side - 1) / 2.0f;
        const Vector3 lead(CentreX, StartAltitude + 300.0f, FriendZ + 600.0f);
        player_ = Manager().SpawnFriend(SharedString("F16"), lead, MapLand);
        ASSERT_NE(player_, nullptr);
        Launch(player_, Pos(player_), 0.0f);
        for (int i = 0; i < Side; ++i) {
            const float x = west + Abreast * float(i);
            units::Fighter* f = Manager().SpawnFriend(SharedString("F16"), Vector3(x, StartAltitude, FriendZ), MapLand);
            units::Fighter* e =
                Manager().SpawnEnemy(SharedString("BANDIT"), Vector3(x, StartAltitude, EnemyZ), MapLand);
            ASSERT_TRUE(f && e);
            Launch(f, Pos(f), 0.0f);
            Launch(e, Pos(e), 3.14159265f);
        }
        playerPilot_ = std::make_unique<units::AIPilot>(player_);
    }

    // The player's pilot hunts as a member would (without the overrides, which it does not need
    // high above the hills).
    void FlyPlayer()
    {
        Target* t = Manager().team0.FindEnemy(player_->position, units::Team::HuntRange);
        if (t == nullptr) {
            playerPilot_->SetOrder(player_->position, units::Team::HomeSpeed, units::AIPilot::ModeGoTo, nullptr);
        } else {
            Vector3 at;
            t->body.GetPosition(at);
            const float pace = std::clamp(Length(at - player_->position) / units::Team::PaceDistance,
                                          units::Team::MinPace, units::Team::MaxPace);
            playerPilot_->SetOrder(at, pace * Length(t->body.GetLinearVelocity()), units::AIPilot::ModeAttack,
                                   t->body.collisionObject);
        }
        playerPilot_->Update();
    }

    // Every fighter in play, friends first.
    static std::vector<units::Fighter*> All()
    {
        std::vector<units::Fighter*> all = Manager().sides.side[0];
        all.insert(all.end(), Manager().sides.side[1].begin(), Manager().sides.side[1].end());
        return all;
    }
    static int SideOf(units::Fighter* f) { return f->enemyMark != 0 ? 1 : 0; }

    // The nearest fighter of the other side.
    static units::Fighter* NearestEnemy(units::Fighter* f)
    {
        units::Fighter* best = nullptr;
        float d = std::numeric_limits<float>::max();
        for (units::Fighter* e : Manager().sides.side[size_t(1 - SideOf(f))])
            if (Length(Pos(e) - Pos(f)) < d) {
                d = Length(Pos(e) - Pos(f));
                best = e;
            }
        return best;
    }

    // One frame of the World's update at the fixed frame time; the camera follows the fight
    // unless it was placed for a picture (what is drawn is chosen in the update).
    void Step(bool followFight = true)
    {
        FlyPlayer();
        Rig().engine->frameTime = Dt;
        ++Rig().engine->frameNumber;
        if (followFight) {
            Vector3 centre(0, 0, 0);
            const std::vector<units::Fighter*> all = All();
            for (units::Fighter* f : all)
                centre = centre + Pos(f);
            centre = centre * (1.0f / float(all.size()));
            Rig().camera.position = centre + Vector3(0, 1500, 3000);
            Rig().camera.position.changed = 1;
            Rig().camera.Update(Dt);
            Rig().focus.centre = centre;
            Rig().focus.radius = 5000.0f;
        }
        Rig().world->Update(&Rig().camera, &Rig().focus);
    }

    units::Fighter* player_ = nullptr;
    std::unique_ptr<units::AIPilot> playerPilot_;
};

// What one round of the hunt showed.
struct Round {
    std::set<units::Fighter*> fighters;
    std::vector<float> closest;  // per fighter of All(), the nearest an enemy came
    int firstBad = -1;  // the first frame with a NaN or a fighter out of the zone
    std::string what;
};

TEST_F(HuntInTheDemoWorld, EveryHunterClosesOnAnEnemyAndNobodyLeavesTheZoneTwice)
{
    constexpr int Frames = int(120.0f / Dt);
    std::vector<Round> rounds(2);
    for (size_t r = 0; r < rounds.size(); ++r) {
        SCOPED_TRACE(r);
        if (r == 1) {
            Manager().ReleaseAllFighters();
            ASSERT_EQ(Manager().pool.size(), size_t(2 * Side + 1));
        }
        SpawnTeams();
        EXPECT_TRUE(Manager().pool.empty()) << "every pooled aircraft flies again";
        ASSERT_EQ(Manager().team0.members.size(), size_t(Side + 1));
        ASSERT_EQ(Manager().team1.members.size(), size_t(Side));
        Round& round = rounds[r];
        const std::vector<units::Fighter*> all = All();
        round.fighters.insert(all.begin(), all.end());
        round.closest.assign(all.size(), std::numeric_limits<float>::max());
        for (int frame = 0; frame < Frames && round.firstBad < 0; ++frame) {
            Step();
            for (size_t i = 0; i < all.size(); ++i) {
                units::Fighter* f = all[i];
                const Vector3 p = Pos(f);
                Quaternion q;
                f->GetTargetBody()->GetOrientation(q);
                if (!Finite(p) || !Finite(f->GetTargetBody()->GetLinearVelocity()) ||
                    !(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w))) {
                    round.firstBad = frame;
                    round.what = "fighter " + std::to_string(i) + " went NaN";
                } else if (std::hypot(p.x, p.z) > AreaLimit || (OverTheMap(p) && p.y <= GroundAt(p))) {
                    round.firstBad = frame;
                    round.what = "fighter " + std::to_string(i) + " left the zone at (" + std::to_string(p.x) + ", " +
                                 std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
                }
                if (units::Fighter* e = NearestEnemy(f))
                    round.closest[i] = std::min(round.closest[i], Length(Pos(e) - p));
            }
        }
        EXPECT_EQ(round.firstBad, -1) << round.what;
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_LT(round.closest[i], CloseIn) << "fighter " << i << " of side " << SideOf(all[i]);
    }
    // The second round flew the same, pooled aircraft.
    EXPECT_EQ(rounds[0].fighters, rounds[1].fighters);
}

// ---------------------------------------------------------------- pictures

// A chart pixel: x east to the right, z north up.
struct Chart {
    float west, north, scale;  // world units per pixel
    int X(float x) const { return int(std::lround((x - west) / scale)); }
    int Y(float z) const { return int(std::lround((north - z) / scale)); }
};

void Plot(std::vector<uint32_t>& image, int x, int y, uint32_t colour)
{
    if (x >= 0 && x < Width && y >= 0 && y < Height)
        image[size_t(y) * Width + size_t(x)] = colour;
}

void Line(std::vector<uint32_t>& image, int x0, int y0, int x1, int y1, uint32_t colour)
{
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= n; ++k) {
        const float t = n == 0 ? 0.0f : float(k) / float(n);
        Plot(image, int(std::lround(float(x0) + float(x1 - x0) * t)), int(std::lround(float(y0) + float(y1 - y0) * t)),
             colour);
    }
}

constexpr uint32_t FriendColour = 0xFF3C78FFu;
constexpr uint32_t EnemyColour = 0xFFE62828u;

TEST_F(HuntInTheDemoWorld, PicturesHuntAndTracks)
{
    constexpr int HuntFrame = int(30.0f / Dt);
    constexpr int Frames = int(60.0f / Dt);
    SpawnTeams();
    const std::vector<units::Fighter*> all = All();
    std::vector<std::vector<Vector3>> tracks(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        tracks[i].push_back(Pos(all[i]));

    bool pictured = false;
    for (int frame = 1; frame <= Frames; ++frame) {
        // "hunt": above and behind the friend nearest to an enemy ahead of its nose, looking past
        // it at its prey; at the first frame from 30 s on at which that enemy is close.
        units::Fighter* hunter = nullptr;
        units::Fighter* prey = nullptr;
        if (frame >= HuntFrame && !pictured) {
            for (units::Fighter* f : Manager().sides.side[0]) {
                units::Fighter* e = NearestEnemy(f);
                const Vector3 to = Pos(e) - Pos(f);
                if (Nose(f).Dot(to) > 0.8f * Length(to) && (!hunter || Length(to) < Length(Pos(prey) - Pos(hunter)))) {
                    hunter = f;
                    prey = e;
                }
            }
            if (hunter && Length(Pos(prey) - Pos(hunter)) >= CloseIn)
                hunter = prey = nullptr;
        }
        if (!hunter) {
            Step();
            for (size_t i = 0; i < all.size(); ++i)
                tracks[i].push_back(Pos(all[i]));
            continue;
        }
        pictured = true;
        const Vector3 to = Pos(prey) - Pos(hunter);
        const float d = Length(to);
        const Vector3 ahead = to * (1.0f / d);
        const float back = 0.3f * d + 150.0f;
        const Vector3 eye = Pos(hunter) - ahead * back + Vector3(0, 0.45f * back, 0);
        const Vector3 look = (Pos(hunter) + Pos(prey)) * 0.5f - eye;
        Rig().Look(eye, std::atan2(look.x, -look.z), std::atan2(-look.y, std::hypot(look.x, look.z)));
        Step(false);
        for (size_t i = 0; i < all.size(); ++i)
            tracks[i].push_back(Pos(all[i]));
        RenderFacility* facility = Rig().facility;
        facility->BeginScene();
        facility->PushCamera(&Rig().camera);
        facility->Clear(ClearColor | ClearDepth);
        facility->transformStack->LoadIdentity();
        Rig().world->Render(&Rig().camera);
        facility->PopCamera();
        facility->EndScene();
        RenderFacility::PixelArray shot;
        facility->CaptureFrontBuffer(&shot);
        ASSERT_EQ(shot.size(), size_t(Width) * Height);
        zk::testing::SavePpm("pictures", "hunt", shot, Width, Height);

        // The hunter and its prey are in the picture, and more of the fight beyond. The friends
        // are the wingmen of the test's pilot and fight what comes near him, so the enemies are
        // spread among them: counted are the fighters of both sides.
        int fighters = 0;
        Viewport v;
        v.width = Width;
        v.height = Height;
        auto inPicture = [&](units::Fighter* f) {
            Vector3 at;
            Vec3Project(at, Pos(f), v, &Rig().camera.projection, &Rig().camera.view, nullptr);
            return at.x > 0 && at.x < Width && at.y > 0 && at.y < Height && at.z > 0 && at.z < 1;
        };
        EXPECT_TRUE(inPicture(hunter));
        EXPECT_TRUE(inPicture(prey));
        for (const auto& side : Manager().sides.side)
            for (units::Fighter* f : side)
                fighters += f->target->GetHealth(nullptr) > 0.0f && inPicture(f) ? 1 : 0;
        EXPECT_GE(fighters, 3);
    }
    EXPECT_TRUE(pictured) << "from 30 s on, no friend had an enemy ahead within " << CloseIn;

    // "tracks": the chart over the tracks' extent, the ground shaded by height, the sea blue.
    float west = 1e9f, east = -1e9f, south = 1e9f, north = -1e9f;
    for (const auto& track : tracks)
        for (const Vector3& p : track) {
            west = std::min(west, p.x);
            east = std::max(east, p.x);
            south = std::min(south, p.z);
            north = std::max(north, p.z);
        }
    const float margin = 1500.0f;
    const float scale = std::max((east - west + 2 * margin) / Width, (north - south + 2 * margin) / Height);
    const Chart chart{(west + east) / 2 - scale * Width / 2, (south + north) / 2 + scale * Height / 2, scale};
    std::vector<uint32_t> image(size_t(Width) * Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const float wx = chart.west + (float(x) + 0.5f) * scale, wz = chart.north - (float(y) + 0.5f) * scale;
            const float h = datagen::world::AboveSea(suite->terrain->Surface(wx, wz));
            const int shade = int(std::clamp(h / 1800.0f, 0.0f, 1.0f) * 110.0f);
            image[size_t(y) * Width + size_t(x)] =
                h <= 0.0f ? Rgb(30, 60, 110) : Rgb(70 + shade, 110 + shade / 2, 60 + shade);
        }
    for (size_t i = 0; i < all.size(); ++i) {
        const uint32_t colour = SideOf(all[i]) == 0 ? FriendColour : EnemyColour;
        for (size_t k = 1; k < tracks[i].size(); ++k)
            Line(image, chart.X(tracks[i][k - 1].x), chart.Y(tracks[i][k - 1].z), chart.X(tracks[i][k].x),
                 chart.Y(tracks[i][k].z), colour);
    }
    for (size_t i = 0; i < all.size(); ++i)
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                Plot(image, chart.X(tracks[i][0].x) + dx, chart.Y(tracks[i][0].z) + dy, 0xFFFFFFFFu);
    const char* root = std::getenv("ZK_TEST_BINARY_DIR");
    ::port::gfx::testing::WritePicture(std::filesystem::path(root ? root : ".") / "pictures", "tracks", image.data(),
                                       Width, Height);
    int friends = 0, enemies = 0;
    for (uint32_t p : image) {
        friends += p == FriendColour ? 1 : 0;
        enemies += p == EnemyColour ? 1 : 0;
    }
    // Every track is drawn: each team's colour covers at least its straight first leg per fighter.
    EXPECT_GT(friends, Side * int(8000.0f / scale));
    EXPECT_GT(enemies, Side * int(8000.0f / scale));
}

} // namespace
} // namespace zk
