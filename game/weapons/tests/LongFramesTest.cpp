// Every weapon hits in frames of 0.1 s, the length a player gets on a slow machine, and in longer
// ones up to the engine's longest: unguided and guided rockets, bombs and the guns against a
// turret on the ground, a ship under way and an aircraft crossing, in a world that steps its
// physics once a frame as the game's does. A rocket covers 350 and a bomb over 60 in a frame of
// 0.1 s, more than it and a turret or an aircraft are wide together; each target is placed so
// that the projectile passes it between two frames.
#include "game/weapons/tests/RocketTestSupport.h"

#include "game/weapons/BombLauncher.h"
#include "game/weapons/BombManager.h"
#include "game/weapons/MachineGun.h"

#include "engine/base/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace zk::weapons {
namespace longframes {

using testing::Distance;
using testing::FakeFighter;

constexpr float Gravity = 275.0f;
constexpr float Health = 5000.0f;

enum class Weapon { Unguided, Guided, Bomb, Gun };
enum class Kind { Turret, Ship, Aircraft };

const char* Name(Weapon w)
{
    switch (w) {
    case Weapon::Unguided:
        return "unguided rocket";
    case Weapon::Guided:
        return "guided rocket";
    case Weapon::Bomb:
        return "bomb";
    default:
        return "gun";
    }
}

const char* Name(Kind k)
{
    switch (k) {
    case Kind::Turret:
        return "turret";
    case Kind::Ship:
        return "ship";
    default:
        return "aircraft";
    }
}

Vector3 Normal(const Vector3& v) { return v * (1.0f / std::sqrt(v.Dot(v))); }

Vector3 Turned(const Quaternion& q, const Vector3& v)
{
    Matrix r;
    q.ToMatrix(r);
    Vector3 out;
    r.TransformNormal(out, v);
    return out;
}

// The orientation whose nose (-z) points along the unit direction.
Quaternion NoseAlong(const Vector3& direction)
{
    const Vector3 nose(0, 0, -1);
    const float c = std::clamp(nose.Dot(direction), -1.0f, 1.0f);
    Vector3 axis(nose.y * direction.z - nose.z * direction.y, nose.z * direction.x - nose.x * direction.z,
                 nose.x * direction.y - nose.y * direction.x);
    if (axis.Dot(axis) < 1e-12f)
        axis = Vector3(0, 1, 0);
    axis = Normal(axis);
    // Whichever way round the matrix turns, one of the two angles brings the nose there.
    for (const float sign : {1.0f, -1.0f}) {
        const Quaternion q(axis, sign * std::acos(c));
        if (Distance(Turned(q, nose), direction) < 1e-3f)
            return q;
    }
    ADD_FAILURE() << "no orientation for the direction";
    return Quaternion();
}

// A target that moves as the world moves its ships: set where it is and told its velocity
// before every step.
struct Quarry {
    Kind kind;
    Target* target = nullptr;
    CollisionObject* object = nullptr;
    Vector3 start;
    Vector3 velocity;
    float reach = 0.0f; // from its centre to its farthest corner

    Vector3 At(float time) const { return start + velocity * time; }
    void Place(float time) const
    {
        target->body.SetPosition(At(time));
        target->body.SetLinearVelocity(velocity);
    }
};

class LongFramesTest : public testing::WeaponsWorld {
protected:
    LongFramesTest()
    {
        std::filesystem::create_directories("Models");
        MeshData mesh = effecttest::ChunkMesh(10.0f, 90, 90, 90);
        mesh.frames[0].bounds.radius = 10.0f;
        EXPECT_TRUE(WriteZkm(SharedString("Models/bomb.ZKM"), mesh));
        // The game's world: one step a frame whatever its length, and its gravity.
        physics.SetStepSize(50.0f);
        physics.SetGravity(Vector3(0, -Gravity, 0));
        auto owned = std::make_unique<BombManager>(0);
        bombs = owned.get();
        Globals().bombManager = std::move(owned);
    }
    ~LongFramesTest() override
    {
        flights.ClearFlights();
        bombs->ClearAll();
    }

    // The target of the kind, `centre` at `time` seconds from the first frame.
    Quarry Make(Kind kind, const Vector3& centre, float time)
    {
        Quarry q;
        q.kind = kind;
        switch (kind) {
        case Kind::Turret: {
            // A gun turret's box, 40 wide, of the ground targets' category.
            auto* box = new CollisionBox(Vector3(40, 40, 40));
            box->userValue = 0x50;
            owned.push_back(std::make_unique<Target>(box, SharedString("GunTurret"), Health, 1));
            q.object = box;
            q.target = owned.back().get();
            q.reach = 35.0f;
            break;
        }
        case Kind::Ship: {
            // A ship 120 wide and 600 long under way along its length at 200 a second.
            auto* box = new CollisionBox(Vector3(120, 80, 600));
            owned.push_back(std::make_unique<Target>(box, SharedString("Ship"), Health, 1));
            q.object = box;
            q.target = owned.back().get();
            q.velocity = Vector3(0, 0, -200);
            q.reach = 310.0f;
            break;
        }
        case Kind::Aircraft: {
            // An aircraft 20 wide crossing at 1000 a second.
            FakeFighter* f = MakeFighter(centre, Health);
            q.object = f->Object();
            q.target = f->GetTarget();
            q.velocity = Vector3(0, 0, 1000);
            q.reach = 18.0f;
            break;
        }
        }
        // Units keep their height as the game's do; contacts never push them.
        q.target->body.SetKinematic();
        q.target->body.Enable();
        dBodySetGravityMode(q.target->body.body, 0);
        q.start = centre - q.velocity * time;
        q.Place(0.0f);
        q.target->body.AddToWorld();
        return q;
    }

    // One frame as the world runs it: ships moved, the guns aimed, the physics step, the
    // weapons' update and drawing.
    void RunFrame(const Quarry& q, int frame, MachineGun* gun = nullptr)
    {
        q.Place(float(frame) * frameLength);
        if (gun != nullptr) {
            Vector3 there;
            q.target->body.GetPosition(there);
            const Quaternion nose = NoseAlong(Normal(there - shooterAt));
            gun->Aim(shooterAt, nose);
            gun->FireShot(shooterAt, nose);
        }
        physics.Step(frameLength);
        flights.UpdateFlights(frameLength);
        bombs->Update(nullptr, frameLength);
        flights.RenderFlights();
        bombs->Render();
    }

    // Where a bomb dropped now from the point with the velocity is before each frame's step,
    // with nothing in its way.
    std::vector<Vector3> BombPath(BombLauncher& rack, const Vector3& from, const Vector3& velocity, int frames)
    {
        rack.reloadTimer = 10.0f;
        EXPECT_TRUE(rack.Fire(nullptr, velocity, from, Quaternion(), 8.0f, 3));
        std::vector<Vector3> path;
        Quarry none;
        for (int i = 0; i < frames && !bombs->activeBombs.empty(); ++i) {
            Vector3 p;
            bombs->activeBombs[0]->body->GetPosition(p);
            path.push_back(p);
            physics.Step(frameLength);
            bombs->Update(nullptr, frameLength);
        }
        bombs->ClearAll();
        return path;
    }

    // Where an unguided rocket fired now from the point along the nose is before each frame's
    // step, with nothing in its way: in long frames it sags under gravity between two frames.
    std::vector<Vector3> RocketPath(RocketLauncher& rack, const Vector3& from, const Quaternion& nose, int frames)
    {
        rack.reloadTimer = 10.0f;
        EXPECT_TRUE(rack.Fire(nullptr, Vector3(), from, nose, 8.0f, 0));
        std::vector<Vector3> path;
        for (int i = 0; i < frames && !flights.active.empty(); ++i) {
            Vector3 p;
            flights.active[0]->body->GetPosition(p);
            path.push_back(p);
            physics.Step(frameLength);
            flights.UpdateFlights(frameLength);
            flights.RenderFlights();
        }
        flights.ClearFlights();
        return path;
    }

    // The point of the path `frames` frames on, between two of them.
    static Vector3 Along(const std::vector<Vector3>& path, float frames)
    {
        const size_t i = std::min(size_t(frames), path.size() - 2);
        return path[i] + (path[i + 1] - path[i]) * (frames - float(i));
    }

    // Where the path crosses the height, and when (in frames, between two of them).
    static bool Crossing(const std::vector<Vector3>& path, float height, Vector3& at, float& frames)
    {
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            if (path[i].y >= height && path[i + 1].y < height) {
                const float f = (path[i].y - height) / (path[i].y - path[i + 1].y);
                at = path[i] + (path[i + 1] - path[i]) * f;
                frames = float(i) + f;
                return true;
            }
        }
        return false;
    }

    // Frames of this length, as the engine hands them to the world and to the guns.
    void SetFrameLength(float seconds)
    {
        frameLength = seconds;
        rig.engine->frameTime = seconds;
    }

    float frameLength = 0.1f;
    RocketFlights flights{FighterRocketSettings()};
    BombManager* bombs = nullptr;
    std::vector<std::unique_ptr<Target>> owned;
    Vector3 shooterAt;
};

TEST_F(LongFramesTest, EveryWeaponHitsEveryKindOfTargetItPassesBetweenTwoFrames)
{
    // A slow machine's 0.1 s, longer still, and the longest frame the engine hands on.
    const float lengths[] = {0.1f, 0.25f, 1.0f};
    const Weapon weapons[] = {Weapon::Unguided, Weapon::Guided, Weapon::Bomb, Weapon::Gun};
    const Kind kinds[] = {Kind::Turret, Kind::Ship, Kind::Aircraft};
    for (const float length : lengths) {
      SetFrameLength(length);
      for (const Weapon weapon : weapons) {
        for (const Kind kind : kinds) {
            SCOPED_TRACE(::testing::Message() << Name(weapon) << " against a " << Name(kind) << " in frames of "
                                              << length << " s");
            // Where the target stands: on the ground, on the sea, or in the air.
            const Vector3 centre = kind == Kind::Turret ? Vector3(0, 20, 0)
                                   : kind == Kind::Ship ? Vector3(0, 40, 0)
                                                        : Vector3(0, 1500, 0);
            const float top = kind == Kind::Turret ? 40.0f : kind == Kind::Ship ? 80.0f : 1510.0f;
            FakeFighter* shooter = nullptr;
            std::unique_ptr<BombLauncher> rack;
            std::unique_ptr<RocketLauncher> launcher;
            std::unique_ptr<MachineGun> gun;
            Quarry q;
            int frames = 40;

            if (weapon == Weapon::Unguided || weapon == Weapon::Gun) {
                // Diving in from 1925 away along a line that meets the centre 5.5 frames on.
                const float time = 0.55f;
                const Vector3 along = Normal(Vector3(1.0f, -0.3f, 0.0f));
                shooterAt = centre - along * (RocketFlights::LaunchSpeed * time);
                shooter = MakeFighter(shooterAt, Health);
                if (weapon == Weapon::Unguided) {
                    launcher = std::make_unique<RocketLauncher>(shooter->Object(), 0, std::vector<Vector3>{},
                                                                &flights);
                    // The target where the rocket's path (sagging in long frames) passes then.
                    const std::vector<Vector3> path = RocketPath(*launcher, shooterAt, NoseAlong(along), 8);
                    ASSERT_GE(path.size(), 3u);
                    q = Make(kind, Along(path, time / frameLength), time);
                    launcher->reloadTimer = 10.0f;
                    ASSERT_TRUE(launcher->Fire(nullptr, Vector3(), shooterAt, NoseAlong(along), 8.0f, 0));
                } else {
                    q = Make(kind, centre, time);
                    gun = std::make_unique<MachineGun>(shooter->Object(), Vector3(5, 0, 0));
                    gun->SetActive(true);
                    frames = 10;
                }
            } else if (weapon == Weapon::Guided) {
                // Launched 2000 off, its nose 30 degrees wide of the target.
                shooterAt = centre + Vector3(-1700, 1000, 300);
                shooter = MakeFighter(shooterAt, Health);
                q = Make(kind, centre, 0.3f);
                launcher = std::make_unique<RocketLauncher>(shooter->Object(), 0, std::vector<Vector3>{},
                                                            &flights);
                launcher->reloadTimer = 10.0f;
                Vector3 nose = Normal(centre - shooterAt);
                nose = Normal(nose + Vector3(0, 0, 0.55f));
                ASSERT_TRUE(launcher->Fire(q.object, Vector3(), shooterAt, NoseAlong(nose),
                                           8.0f, kind == Kind::Aircraft ? 2 : 1));
            } else {
                // Dropped from level flight at 600 a second, 700 over the top; the target is
                // where the bomb comes down through its top between two frames.
                const Vector3 velocity(600, 0, 0);
                shooterAt = Vector3(-1000, top + 700, 37);
                shooter = MakeFighter(shooterAt, Health);
                rack = std::make_unique<BombLauncher>(shooter->Object(), 0, std::vector<Vector3>{});
                const std::vector<Vector3> path = BombPath(*rack, shooterAt, velocity, 60);
                Vector3 crossing;
                float when = 0.0f;
                ASSERT_TRUE(Crossing(path, top + BombManager::BombRadius, crossing, when));
                // Well between two frames, so that neither frame's bomb touches a small target.
                q = Make(kind, crossing - Vector3(0, BombManager::BombRadius + (top - centre.y), 0),
                         when * frameLength);
                rack->reloadTimer = 10.0f;
                ASSERT_TRUE(rack->Fire(nullptr, velocity, shooterAt, Quaternion(), 8.0f, 3));
            }

            bool hit = false;
            Vector3 there; // where the target stood in the step that found the hit
            audio->plays.clear();
            for (int i = 0; i < frames && !hit; ++i) {
                there = q.At(float(i) * frameLength);
                RunFrame(q, i, gun.get());
                hit = q.target->health < Health;
            }
            // A burst is heard where it happens (its blast may be thrown about in the same step).
            Vector3 burst(1e9f, 0, 0);
            for (const auto& play : audio->plays)
                if (play.name == "explosion.wav")
                    burst = play.position;
            EXPECT_TRUE(hit) << "it passed through";
            EXPECT_EQ(shooter->unit.Health(), Health) << "the shooter was hit";
            if (hit && weapon != Weapon::Gun) {
                EXPECT_TRUE(flights.active.empty() && bombs->activeBombs.empty()) << "it flew on";
                EXPECT_LT(Distance(burst, there), q.reach + 60.0f + 5.0f) << "it burst away from what it hit";
                if (weapon != Weapon::Bomb)
                    EXPECT_EQ(q.target->health, Health - 1100.0f) << "hit once";
            }
            if (gun)
                gun->SetActive(false);
            flights.ClearFlights();
            bombs->ClearAll();
            q.target->body.RemoveFromWorld();
            shooter->unit.target->body.RemoveFromWorld();
        }
      }
    }
}

} // namespace longframes
} // namespace zk::weapons
