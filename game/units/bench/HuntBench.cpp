// What the AI teams add to a frame: one World update of the generated demo land zone with N
// computer-flown fighters of two teams hunting each other (pilots, look-ahead sensors, ground
// probes) beside the same update with N fighters flying straight without teams or sensors, both
// in one run. Counters per update: `ai_ms`, `plain_ms`, `ratio` (ai over plain), `physics_ms` (the
// physics step alone with the N plain fighters), `ai_over_physics` (what the AI adds to the update,
// over that step) and `ai_physics_ms` (the physics step alone with the N hunters: their sensor
// spheres and ground rays are in it). BM_HuntPhysicsStepVersusBareStep weighs the physics step with
// 24 hunters in the air against the bare step (the same 24 fighters flying straight, without
// sensors or probes), with the world's geoms in each of ODE's simple, hash and sweep-and-prune
// spaces and, in sweep and prune, with the pairs of two ghosts handed to the step too, or with
// the map group's pairs with objects of other kinds, in one run. The data tree is the build's
// generated one ($ZK_DATA_TREE, else <benchmarks>/../data).
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/world/MeshBatch.h"
#include "game/world/tests/WorldDemoSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using zk::worlddemo::DemoRig;

constexpr float Dt = 1.0f / 30.0f;
constexpr int Warm = 5;
constexpr int Timed = 30;

std::filesystem::path DataTree()
{
    if (const char* given = std::getenv("ZK_DATA_TREE"))
        return given;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("data") : exe.parent_path().parent_path() / "data";
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// This thread's CPU seconds: on a shared machine the wall clock also counts the time others took.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1.0e-9 * double(t.tv_nsec);
}

struct StepTimes {
    double wall = 0.0;
    double cpu = 0.0;
};

// The rig and the map once for the process, with the game's fighter manager in place of the
// rig's stand-in.
struct HuntScene {
    DemoRig rig;
    zk::units::FighterManager* manager = nullptr;
    std::string failure;

    HuntScene()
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
        rig.StartOn(zk::MapLand, 0);
        rig.Look(zk::Vector3(-2500.0f, 4000.0f, -9000.0f), 0.0f, 0.3f);
    }

    // n fighters in two blocks 20000 apart facing each other, level at 800; with `ai` half
    // friends and half enemies of the two teams, else network fighters without members.
    void Spawn(int n, bool ai)
    {
        manager->ReleaseAllFighters();
        for (int i = 0; i < n; ++i) {
            const int side = i % 2;
            const int slot = i / 2;
            const zk::Vector3 at(-2500.0f + 600.0f * float(slot % 8 - 4), 3000.0f + 400.0f * float(slot / 8),
                                 side == 0 ? -5000.0f : -25000.0f);
            const zk::SharedString type(side == 0 ? "F16" : "BANDIT");
            zk::units::Fighter* f = !ai ? manager->SpawnNetworkFighter(type, at, zk::MapLand)
                                    : side == 0 ? manager->SpawnFriend(type, at, zk::MapLand)
                                                : manager->SpawnEnemy(type, at, zk::MapLand);
            if (f == nullptr)
                continue;
            f->SetPose(at, zk::Quaternion(zk::Vector3(0, 1, 0), side == 0 ? 0.0f : 3.14159265f));
            f->localVelocity = zk::Vector3(0, 0, -800.0f);
            f->speed = 800.0f;
            for (auto& gun : f->guns)
                gun->SetActive(false);
            f->target->health = 1.0e9f;
        }
    }

    void Update()
    {
        rig.engine->frameTime = Dt;
        ++rig.engine->frameNumber;
        rig.world->Update(&rig.camera, &rig.focus);
    }

    // Seconds per update over the timed frames.
    double TimeUpdates()
    {
        for (int k = 0; k < Warm; ++k)
            Update();
        const Clock::time_point start = Clock::now();
        for (int k = 0; k < Timed; ++k)
            Update();
        return Seconds(Clock::now() - start) / Timed;
    }

    double TimePhysics() { return TimeSteps().wall; }

    StepTimes TimeSteps()
    {
        const double cpuStart = CpuSeconds();
        const Clock::time_point start = Clock::now();
        for (int k = 0; k < Timed; ++k)
            rig.world->physicsWorld->Step(Dt);
        return {Seconds(Clock::now() - start) / Timed, (CpuSeconds() - cpuStart) / Timed};
    }
};

void BM_HuntUpdateVersusStraightFlight(benchmark::State& state)
{
    static HuntScene* scene = new HuntScene;  // kept until process exit
    if (!scene->failure.empty()) {
        state.SkipWithError(scene->failure.c_str());
        return;
    }
    const int n = int(state.range(0));
    double ai = 0.0, plain = 0.0, physics = 0.0, aiPhysics = 0.0;
    int rounds = 0;
    for (auto _ : state) {
        scene->Spawn(n, true);
        ai += scene->TimeUpdates();
        aiPhysics += scene->TimePhysics();
        scene->Spawn(n, false);
        plain += scene->TimeUpdates();
        physics += scene->TimePhysics();
        ++rounds;
    }
    scene->manager->ReleaseAllFighters();
    const double r = rounds > 0 ? double(rounds) : 1.0;
    state.counters["ai_ms"] = 1000.0 * ai / r;
    state.counters["plain_ms"] = 1000.0 * plain / r;
    state.counters["physics_ms"] = 1000.0 * physics / r;
    state.counters["ai_physics_ms"] = 1000.0 * aiPhysics / r;
    state.counters["ratio"] = plain > 0.0 ? ai / plain : 0.0;
    state.counters["ai_over_physics"] = physics > 0.0 ? (ai - plain) / physics : 0.0;
}
BENCHMARK(BM_HuntUpdateVersusStraightFlight)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

// Counters per physics Step call: for each space (`simple`, `hash`, `sap` for sweep and prune),
// `<space>_ms` with the 24 hunters and `bare_<space>_ms` with the 24 straight fliers, and
// `<space>_ratio`, the one over the other, each also in this thread's CPU time (`<space>_cpu_ms`,
// `bare_<space>_cpu_ms`, `<space>_cpu_ratio`). The same for sweep and prune with the pairs of two
// ghosts handed to the step as well (`sap_ghost_pairs_*`), as the step did before the space dropped
// them: sensor against sensor, probe or seeker, seeker against seeker or probe. And the same for
// sweep and prune with every object taken for every kind (`sap_every_kind_*`), as the step did
// before the space dropped the map group's pairs with the objects its listener ignores (sensors,
// probes, the ground).
void BM_HuntPhysicsStepVersusBareStep(benchmark::State& state)
{
    static HuntScene* scene = new HuntScene;  // kept until process exit
    if (!scene->failure.empty()) {
        state.SkipWithError(scene->failure.c_str());
        return;
    }
    constexpr int Fighters = 24;
    constexpr int Ways = 5;
    const zk::BroadPhase kinds[Ways] = {zk::BroadPhase::Simple, zk::BroadPhase::Hash, zk::BroadPhase::SweepAndPrune,
                                        zk::BroadPhase::SweepAndPrune, zk::BroadPhase::SweepAndPrune};
    const bool ghostPairs[Ways] = {false, false, false, true, false};
    const bool everyKind[Ways] = {false, false, false, false, true};
    const char* names[Ways] = {"simple", "hash", "sap", "sap_ghost_pairs", "sap_every_kind"};
    zk::PhysicsWorld* physics = scene->rig.world->physicsWorld;
    const zk::BroadPhase shipped = physics->GetBroadPhase();
    // Each way steps the same scene: the fighters are spawned afresh and flown alike before it.
    auto timeIn = [&](int k, bool ai) {
        physics->SetBroadPhase(kinds[k]);
        physics->SetGhostPairsDropped(!ghostPairs[k]);
        physics->SetKindOf(everyKind[k] ? nullptr : &zk::MeshBatch::KindOf);
        scene->Spawn(Fighters, ai);
        scene->TimeUpdates();  // the pilots pick their targets and the sensors start to sweep
        return scene->TimeSteps();
    };
    auto add = [](StepTimes& sum, const StepTimes& t) {
        sum.wall += t.wall;
        sum.cpu += t.cpu;
    };
    StepTimes hunt[Ways] = {}, bare[Ways] = {};
    int rounds = 0;
    for (auto _ : state) {
        for (int k = 0; k < Ways; ++k) {
            add(hunt[k], timeIn(k, true));
            add(bare[k], timeIn(k, false));
        }
        ++rounds;
    }
    physics->SetBroadPhase(shipped);
    physics->SetGhostPairsDropped(true);
    physics->SetKindOf(&zk::MeshBatch::KindOf);
    scene->manager->ReleaseAllFighters();
    const double r = rounds > 0 ? double(rounds) : 1.0;
    for (int k = 0; k < Ways; ++k) {
        const std::string name = names[k];
        state.counters[name + "_ms"] = 1000.0 * hunt[k].wall / r;
        state.counters["bare_" + name + "_ms"] = 1000.0 * bare[k].wall / r;
        state.counters[name + "_ratio"] = bare[k].wall > 0.0 ? hunt[k].wall / bare[k].wall : 0.0;
        state.counters[name + "_cpu_ms"] = 1000.0 * hunt[k].cpu / r;
        state.counters["bare_" + name + "_cpu_ms"] = 1000.0 * bare[k].cpu / r;
        state.counters[name + "_cpu_ratio"] = bare[k].cpu > 0.0 ? hunt[k].cpu / bare[k].cpu : 0.0;
    }
}
BENCHMARK(BM_HuntPhysicsStepVersusBareStep)->Unit(benchmark::kMillisecond);

} // namespace

