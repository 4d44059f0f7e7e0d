#pragma once
// A small world for the seeker and the rockets: the recording engine of the effect tests over a
// scratch folder (the rocket mesh and the sounds written there), a real physics world without
// gravity, the effect emitters the weapons take particles from, stand-in fighters with a fighter
// manager that knows them, and an audio device that records its one-shot plays.

#include "game/weapons/RocketManager.h"
#include "game/weapons/SamRocketManager.h"
#include "game/weapons/TargetSeeker.h"
#include "game/world/FireEmitter.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"
#include "game/world/GroundExplosion.h"
#include "game/world/MeshBatch.h"
#include "game/world/SmokeEmitter.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/Target.h"
#include "game/world/testing/RecordingServices.h"
#include "game/world/tests/EffectTestSupport.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundDesc.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/SoundGroup.h"
#include "engine/audio/WavLoader.h"
#include "engine/base/MeshFactory.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/FileMeshFactory.h"
#include "tools/writers/WavWriter.h"
#include "tools/writers/ZkmWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zk::weapons::testing {

// The rocket mesh's bounding radius in the fixtures.
constexpr float FixtureMeshRadius = 12.0f;

inline float Distance(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return std::sqrt(d.Dot(d));
}

// Records the one-shot 3D plays.
class PlayLog final : public AudioFacility {
public:
    using AudioFacility::PlaySound3D;
    void Init(int, Window*) override {}
    void Update(float) override {}
    Sound* CreateSound(SoundDesc&) override { return nullptr; }
    void DestroySound(Sound*) override {}
    void PlaySound3D(SoundDesc& desc, const Vector3* position, float minDistance, float maxDistance,
                     float volume) override
    {
        // The file name alone, in lower case: the factory hands over the path it found.
        std::string name(desc.path.View());
        name = name.substr(name.find_last_of("\\/") + 1);
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        plays.push_back(Play{name, *position, minDistance, maxDistance, volume});
    }
    void PlaySound(SoundDesc&, float) override {}
    void SetMasterVolume(float) override {}

    struct Play {
        std::string name;
        Vector3 position;
        float minDistance, maxDistance, volume;
    };
    // By the lower-case file name.
    int Count(const std::string& name) const
    {
        return int(std::count_if(plays.begin(), plays.end(), [&](const Play& p) { return p.name == name; }));
    }
    std::vector<Play> plays;
};

// A unit's body: a box in the physics world that contacts never push, with its Target record.
struct Unit {
    Unit(const char* kindName, const Vector3& at, float half, float health)
        : box(new CollisionBox(Vector3(2 * half, 2 * half, 2 * half))),
          target(std::make_unique<Target>(box, SharedString(kindName), health, 1))
    {
        target->body.SetPosition(at);
        target->body.SetKinematic();
        target->body.AddToWorld();
    }
    Vector3 Position() const
    {
        Vector3 p;
        target->body.GetPosition(p);
        return p;
    }
    float Health() const { return target->health; }

    CollisionBox* box;  // owned by the target's body
    std::unique_ptr<Target> target;
};

// An aircraft as the weapons see it, counting what they tell it.
class FakeFighter final : public zk::Fighter {
public:
    FakeFighter(const Vector3& at, float health) : unit("Fighter", at, 10.0f, health) { unit.box->userValue = 0x03; }
    RigidBody* GetTargetBody() override { return &unit.target->body; }
    bool IsHealthRemote() override { return false; }
    float GetThrottle() const override { return 4.0f; }
    const FighterTrail* GetTrail() const override { return nullptr; }
    float GetEngineValue() const override { return 0.0f; }
    float GetEngineMaximum() const override { return 0.0f; }
    void OnRadarLocked() override { ++radarLocks; }
    void OnMissileLocked() override { ++missileLocks; }
    bool IsPlayersOwn() const override { return playersOwn; }
    int32_t GetNetId() const override { return netId; }
    void SendKillBy(int32_t shooterId, int32_t victimId) override
    {
        kills.push_back({shooterId, victimId});
    }

    Target* GetTarget() { return unit.target.get(); }
    CollisionObject* Object() { return unit.box; }

    Unit unit;
    int radarLocks = 0;
    int missileLocks = 0;
    bool playersOwn = false;
    int32_t netId = -1;
    std::vector<std::pair<int32_t, int32_t>> kills;
};

class FakeFighterManager final : public FighterManager {
public:
    void Update(World*, Camera*, float) override {}
    void ReleaseAllFighters() override {}
    Fighter* GetPlayerFighter() override { return nullptr; }
    Fighter* FindFighter(Target* target) override
    {
        for (FakeFighter* f : fighters)
            if (f->GetTarget() == target)
                return f;
        return nullptr;
    }
    std::vector<FakeFighter*> fighters;
};

// The rocket mesh of the fixtures: a cube whose bounds give the radius.
inline void WriteRocketMesh()
{
    std::filesystem::create_directories("Models");
    MeshData mesh = effecttest::ChunkMesh(10.0f, 200, 200, 200);
    mesh.frames[0].bounds.radius = FixtureMeshRadius;
    ASSERT_TRUE(WriteZkm(SharedString("Models/Rocket.ZKM"), mesh));
}

inline void WriteSounds()
{
    std::filesystem::create_directories("Audio");
    for (const char* name : {"fire_rocket2.wav", "fire_rocket3.wav", "fire_rocket4.wav", "Explosion.wav",
                             "groundExpl.WAV"})
        ASSERT_TRUE(WavWriter(1, 22050, 16).Write(SharedString((std::string("Audio/") + name).c_str()),
                                                  std::vector<int16_t>(64, 0)));
}

class WeaponsWorld : public ::testing::Test {
protected:
    WeaponsWorld()
    {
        WriteRocketMesh();
        WriteSounds();
        meshes.directories.emplace_back(".");
        previousMeshes_ = MeshFactory::instance;
        MeshFactory::instance = &meshes;
        SoundFactory::Clear();
        SoundFactory::AddLoader(std::make_unique<WavLoader>());
        SoundFactory::AddDirectory(SharedString("Audio"));
        auto owned = std::make_unique<PlayLog>();
        audio = owned.get();
        rig.engine->audio = std::move(owned);

        physics.SetGravity(Vector3(0, 0, 0));
        ResetGameGlobals();
        GameServices services;
        services.app = &app;
        InstallGameServices(services);
        GameGlobals& g = Globals();
        auto manager = std::make_unique<FakeFighterManager>();
        fighters = manager.get();
        g.fighterManager = std::move(manager);
        g.smokeEmitter = std::make_unique<SmokeEmitter>(0, 0, 0);
        g.fireEmitter = std::make_unique<FireEmitter>(0, 0, 0);
        g.spriteExplosionEmitter = std::make_unique<SpriteExplosionEmitter>();
        g.groundExplosion = std::make_unique<GroundExplosion>(10);
    }
    ~WeaponsWorld() override
    {
        ResetGameGlobals();
        InstallGameServices(GameServices{});
        MeshBatch::ClearFrameLists();
        SoundFactory::Clear();
        MeshFactory::instance = previousMeshes_;
    }

    int PlayerKills() const { return app.playerKills; }

    FakeFighter* MakeFighter(const Vector3& at, float health = 1000.0f)
    {
        ownedFighters.push_back(std::make_unique<FakeFighter>(at, health));
        fighters->fighters.push_back(ownedFighters.back().get());
        return ownedFighters.back().get();
    }
    Unit* MakeUnit(const char* kind, const Vector3& at, float half = 20.0f, float health = 2000.0f)
    {
        units.push_back(std::make_unique<Unit>(kind, at, half, health));
        return units.back().get();
    }

    // One frame as the world runs it: the physics step, the weapons' update, their drawing.
    void Frame(RocketFlights& flights, float dt)
    {
        physics.Step(dt);
        flights.UpdateFlights(dt);
        flights.RenderFlights();
    }
    // Frames until the time has passed or nothing flies.
    void Fly(RocketFlights& flights, float seconds, float dt = 0.02f)
    {
        for (float t = 0.0f; t < seconds && !flights.active.empty(); t += dt)
            Frame(flights, dt);
    }
    // Frames of 1/60 s while the target's body, moved by hand from `at` at `velocity`, is flown
    // at, until nothing flies or `seconds` have passed; answers the time flown.
    float FlyAtMovingTarget(RocketFlights& flights, RigidBody& body, Vector3 at, const Vector3& velocity,
                            float seconds)
    {
        const float dt = 1.0f / 60.0f;
        float flown = 0.0f;
        while (!flights.active.empty() && flown < seconds) {
            at = at + velocity * dt;
            body.SetPosition(at);
            Frame(flights, dt);
            flown += dt;
        }
        return flown;
    }

    static Vector3 Where(const Rocket& r)
    {
        Vector3 p;
        r.body->GetPosition(p);
        return p;
    }

    effecttest::RecordingWorld rig;
    PhysicsWorld physics;
    FileMeshFactory meshes;
    zk::testing::RecordingGameApp app;
    PlayLog* audio = nullptr;
    FakeFighterManager* fighters = nullptr;
    std::vector<std::unique_ptr<FakeFighter>> ownedFighters;
    std::vector<std::unique_ptr<Unit>> units;

private:
    MeshFactory* previousMeshes_ = nullptr;
};

} // namespace zk::weapons::testing
