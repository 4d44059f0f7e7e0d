// What the weapons add to the physics step over the generated demo land zone: sixteen fighters in
// two blocks closing on each other with their guns firing (the hit rays along their noses) and
// their seekers in the world, 20 rockets and 5 bombs in flight, beside the same sixteen fighter
// bodies without any weapon geometry (rays and seekers out of the world, nothing in flight), both
// in one run. Counters per step: `weapons_ms`, `plain_ms`, `ratio` (weapons over plain); and
// `rockets`, `bombs` (how many were still in flight when the timing ended) and `shots` (the gun
// rounds fired in the frames before it). The data tree is the build's generated one
// ($ZK_DATA_TREE, else <benchmarks>/../data).
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/weapons/BombLauncher.h"
#include "game/weapons/BombManager.h"
#include "game/weapons/RocketManager.h"
#include "game/weapons/TracerManager.h"
#include "game/world/tests/WorldDemoSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using zk::worlddemo::DemoRig;

constexpr float Dt = 1.0f / 30.0f;
constexpr int Fighters = 16;
constexpr int Rockets = 20;
constexpr int Bombs = 5;
// Half a second of frames: both guns of every fighter have fired within their rays' idle time.
constexpr int Warm = 15;
constexpr int Timed = 30;
constexpr float Altitude = 3000.0f;
// The blocks start this far apart, inside the guns' reach of each other.
constexpr float Gap = 6000.0f;

std::filesystem::path DataTree()
{
    if (const char* given = std::getenv("ZK_DATA_TREE"))
        return given;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("data") : exe.parent_path().parent_path() / "data";
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The rig and the map once for the process, with the game's fighter manager and weapon managers
// in place of the rig's stand-ins.
struct WeaponsScene {
    DemoRig rig;
    zk::units::FighterManager* manager = nullptr;
    zk::weapons::RocketManager* rockets = nullptr;
    zk::weapons::BombManager* bombs = nullptr;
    std::vector<zk::units::Fighter*> fighters;
    int32_t shots = 0;  // gun rounds fired in the last warm-up
    std::string failure;

    WeaponsScene()
    {
        failure = rig.Start(DataTree(), 800, 600, false);  // kept to process exit
        if (!failure.empty())
            return;
        if (!rig.LoadAll()) {
            failure = "the world map did not load";
            return;
        }
        auto made = std::make_unique<zk::units::FighterManager>(rig.world.get(), 10);
        manager = made.get();
        zk::Globals().fighterManager = std::move(made);
        auto madeRockets = std::make_unique<zk::weapons::RocketManager>();
        rockets = madeRockets.get();
        zk::Globals().rocketManager = std::move(madeRockets);
        auto madeBombs = std::make_unique<zk::weapons::BombManager>(30);
        bombs = madeBombs.get();
        zk::Globals().bombManager = std::move(madeBombs);
        zk::Globals().tracerManager = std::make_unique<zk::weapons::TracerManager>();
        rig.StartOn(zk::MapLand, 0);
        rig.Look(zk::Vector3(-2500.0f, 4000.0f, -9000.0f), 0.0f, 0.3f);
    }

    static zk::Vector3 Position(zk::units::Fighter* f)
    {
        zk::Vector3 p;
        f->GetTargetBody()->GetPosition(p);
        return p;
    }

    // The sixteen network fighters (no pilots, teams or sensors) in two blocks of eight abreast,
    // heading at each other at 800; with `armed` their guns' rays and seekers stay in the world,
    // else both are taken out.
    void Spawn(bool armed)
    {
        rockets->ClearAll();
        bombs->ClearAll();
        manager->ReleaseAllFighters();
        fighters.clear();
        for (int i = 0; i < Fighters; ++i) {
            const int side = i % 2;
            const int slot = i / 2;
            const zk::Vector3 at(-2500.0f + 600.0f * float(slot - 4), Altitude, side == 0 ? -9000.0f : -9000.0f - Gap);
            const zk::SharedString type(side == 0 ? "F16" : "BANDIT");
            zk::units::Fighter* f = manager->SpawnNetworkFighter(type, at, zk::MapLand);
            if (f == nullptr)
                continue;
            f->SetPose(at, zk::Quaternion(zk::Vector3(0, 1, 0), side == 0 ? 0.0f : 3.14159265f));
            f->localVelocity = zk::Vector3(0, 0, -800.0f);
            f->speed = 800.0f;
            f->target->health = 1.0e9f;  // the guns' hits cost nothing that matters here
            if (!armed) {
                for (auto& gun : f->guns)
                    gun->SetActive(false);
                f->seeker->RemoveFromWorld();
            }
            fighters.push_back(f);
        }
    }

    // Rockets in the lanes between the fighters, above them, along their blocks' heading; bombs
    // from the racks of the first fighters.
    void Launch()
    {
        if (fighters.empty())
            return;
        for (int i = 0; i < Rockets; ++i) {
            zk::units::Fighter* f = fighters[size_t(i) % fighters.size()];
            zk::Quaternion q;
            f->GetTargetBody()->GetOrientation(q);
            const zk::Vector3 lane(300.0f, 200.0f + 150.0f * float(i / Fighters), 0.0f);
            zk::weapons::RocketLauncher* rack = f->rocketLauncher.get();
            rockets->Launch(rack, nullptr, nullptr, rack->side, zk::Vector3(), Position(f), q, lane, 8.0f, 0);
        }
        for (int i = 0; i < Bombs; ++i) {
            zk::units::Fighter* f = fighters[size_t(i) % fighters.size()];
            zk::Quaternion q;
            f->GetTargetBody()->GetOrientation(q);
            zk::weapons::BombLauncher* rack = f->bombLauncher.get();
            const zk::Vector3 velocity = f->GetTargetBody()->GetLinearVelocity();
            const zk::Vector3 below(0.0f, -100.0f, 0.0f);
            bombs->Launch(rack, nullptr, rack->side, velocity, Position(f), q, below, 8.0f, 0);
        }
    }

    void Update(bool firing)
    {
        if (firing)
            for (zk::units::Fighter* f : fighters)
                f->FireGuns(0);
        rig.engine->frameTime = Dt;
        ++rig.engine->frameNumber;
        rig.world->Update(&rig.camera, &rig.focus);
    }

    // Seconds per physics step over the timed steps, after a few frames of the world that aim
    // the guns, fire them and move the rockets and bombs on.
    double TimePhysics(bool armed)
    {
        Spawn(armed);
        if (armed)
            Launch();
        int32_t rounds = 0;
        for (zk::units::Fighter* f : fighters)
            rounds += f->gunAmmo[0];
        for (int k = 0; k < Warm; ++k)
            Update(armed);
        for (zk::units::Fighter* f : fighters)
            rounds -= f->gunAmmo[0];
        shots = rounds;
        const Clock::time_point start = Clock::now();
        for (int k = 0; k < Timed; ++k)
            rig.world->physicsWorld->Step(Dt);
        return Seconds(Clock::now() - start) / Timed;
    }
};

void BM_WeaponsPhysicsStepVersusBareBodies(benchmark::State& state)
{
    static WeaponsScene* scene = new WeaponsScene;  // kept until process exit
    if (!scene->failure.empty()) {
        state.SkipWithError(scene->failure.c_str());
        return;
    }
    double armed = 0.0, plain = 0.0, rocketsLeft = 0.0, bombsLeft = 0.0, shots = 0.0;
    int rounds = 0;
    for (auto _ : state) {
        armed += scene->TimePhysics(true);
        rocketsLeft += double(scene->rockets->active.size());
        bombsLeft += double(scene->bombs->activeBombs.size());
        shots += double(scene->shots);
        plain += scene->TimePhysics(false);
        ++rounds;
    }
    scene->rockets->ClearAll();
    scene->bombs->ClearAll();
    scene->manager->ReleaseAllFighters();
    const double r = rounds > 0 ? double(rounds) : 1.0;
    state.counters["weapons_ms"] = 1000.0 * armed / r;
    state.counters["plain_ms"] = 1000.0 * plain / r;
    state.counters["ratio"] = plain > 0.0 ? armed / plain : 0.0;
    state.counters["rockets"] = rocketsLeft / r;
    state.counters["bombs"] = bombsLeft / r;
    state.counters["shots"] = shots / r;
}
BENCHMARK(BM_WeaponsPhysicsStepVersusBareBodies)->Unit(benchmark::kMillisecond);

} // namespace
