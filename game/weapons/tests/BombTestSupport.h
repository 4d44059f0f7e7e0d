#pragma once
// A small world for the bombs: the recording engine of the effect tests over a scratch folder
// (the sounds written there), a real physics world, the sprite emitter the bursts take from,
// stand-in meshes that record their draws, units with Target records, stand-in fighters with a
// fighter manager that knows them, and an audio device that records its one-shot plays.

#include "game/weapons/BombLauncher.h"
#include "game/weapons/BombManager.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameServices.h"
#include "game/world/MeshBatch.h"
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
#include "engine/net/NetClient.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Mesh.h"
#include "engine/render/ShaderVars.h"
#include "engine/render/TransformStack.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zk::weapons::bombtest {

// The bomb mesh's bounding radius in the fixtures: blasts grow to 51 times it.
constexpr float MeshRadius = 10.0f;

inline float Distance(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return std::sqrt(d.Dot(d));
}

// Records the one-shot 3D plays by file name.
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
        plays.push_back(Play{FileName(std::string(desc.path.View())), *position, minDistance, maxDistance, volume});
    }
    void PlaySound(SoundDesc&, float) override {}
    void SetMasterVolume(float) override {}

    // The resolved path's last part, upper-cased as the resolver gives it.
    static std::string FileName(std::string path)
    {
        const size_t cut = path.find_last_of("\\/");
        path = cut == std::string::npos ? path : path.substr(cut + 1);
        std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return path;
    }

    struct Play {
        std::string name;  // upper case
        Vector3 position;
        float minDistance, maxDistance, volume;
    };
    std::vector<Play> plays;
};

// A mesh that draws nothing but notes the world matrix and its "Fader" colour at every draw.
class NotingMesh final : public Mesh {
public:
    NotingMesh(float radius, bool withFader)
    {
        frames.resize(1);
        frames[0].bounds.radius = radius;
        if (withFader)
            namedSets.push_back(NamedShaderVars{SharedString("Fader"), std::make_unique<ShaderVars>()});
    }
    void Update(float) override {}
    void Render() override
    {
        const Engine* engine = Engine::Instance();
        Draw d;
        d.world = engine->renderFacility->transformStack->current;
        d.factor = namedSets.empty() ? 0xFFFFFFFFu : namedSets[0].vars->textureFactor;
        draws.push_back(d);
    }
    Mesh* Clone() override { return nullptr; }

    struct Draw {
        Matrix world;
        uint32_t factor = 0;
    };
    std::vector<Draw> draws;
};

class NotingMeshes final : public MeshFactory {
public:
    explicit NotingMeshes(bool explosionFader) : explosion(60.0f, explosionFader) {}
    Mesh* Load(const SharedString& name, const int32_t*, bool useCache) override { return Get(name, useCache); }
    Mesh* Get(const SharedString& name, bool) override
    {
        if (name == "Models\\bomb.ZKM")
            return &bomb;
        if (name == "Models\\Explosion.ZKM")
            return &explosion;
        return nullptr;
    }
    Mesh* CreateDefault(const void*) override { return nullptr; }
    Mesh* CreateDefault() override { return nullptr; }
    void Release(const SharedString&) override {}
    void ReleaseResource(Mesh*) override {}

    NotingMesh bomb{MeshRadius, false};
    NotingMesh explosion;
};

// Notes the contacts and touches an object's listeners are told of, by the other object.
class ContactNotes final : public CollisionListener {
public:
    ContactNotes() { mask = MaskOnContact | MaskOnTouch; }
    bool OnContact(CollisionObject*, CollisionObject* other, Vector3*, Vector3*, float*) override
    {
        ++contacts[other];
        return true;
    }
    void OnTouch(CollisionObject*, CollisionObject* other) override { ++touches[other]; }
    int Contacts(const CollisionObject* other) const
    {
        const auto it = contacts.find(other);
        return it == contacts.end() ? 0 : it->second;
    }
    int Touches(const CollisionObject* other) const
    {
        const auto it = touches.find(other);
        return it == touches.end() ? 0 : it->second;
    }
    std::map<const CollisionObject*, int> contacts;
    std::map<const CollisionObject*, int> touches;
};

// A unit's body: a box in the physics world that contacts never move, with its Target record and
// a listener noting what it is told.
struct Unit {
    Unit(const char* kindName, const Vector3& at, float half, float health)
        : box(new CollisionBox(Vector3(2 * half, 2 * half, 2 * half))),
          target(std::make_unique<Target>(box, SharedString(kindName), health, 1))
    {
        box->SetFlag(CollisionFlags::Kinematic, true);
        box->AddListener(&notes);
        target->body.SetPosition(at);
        target->body.AddToWorld();
    }
    float Health() const { return target->health; }

    CollisionBox* box;  // owned by the target's body
    std::unique_ptr<Target> target;
    ContactNotes notes;
};

// An aircraft as the weapons see it, noting the kill messages it is asked to send.
class FakeFighter final : public zk::Fighter {
public:
    FakeFighter(const Vector3& at, float health, int32_t id) : unit("Fighter", at, 10.0f, health), netId(id)
    {
        unit.box->userValue = 0x03;
    }
    RigidBody* GetTargetBody() override { return &unit.target->body; }
    bool IsHealthRemote() override { return false; }
    float GetThrottle() const override { return 4.0f; }
    const FighterTrail* GetTrail() const override { return nullptr; }
    float GetEngineValue() const override { return 0.0f; }
    float GetEngineMaximum() const override { return 0.0f; }
    int32_t GetNetId() const override { return netId; }
    void SendKillBy(int32_t shooterId, int32_t victimId) override { kills.push_back({shooterId, victimId}); }

    Unit unit;
    int32_t netId;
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
            if (f->unit.target.get() == target)
                return f;
        return nullptr;
    }
    std::vector<FakeFighter*> fighters;
};

class BombWorld : public ::testing::Test {
protected:
    explicit BombWorld(bool explosionFader = true) : meshes(explosionFader)
    {
        std::filesystem::create_directories("Audio");
        for (const char* name : {"BombLaunch.WAV", "Explosion.wav"})
            EXPECT_TRUE(WavWriter(1, 22050, 16).Write(SharedString((std::string("Audio/") + name).c_str()),
                                                      std::vector<int16_t>(64, 0)));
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
        effects.SetVolume(0.5f);
        app.effectsGroup = &effects;
        GameServices services;
        services.app = &app;
        InstallGameServices(services);
        GameGlobals& g = Globals();
        auto manager = std::make_unique<FakeFighterManager>();
        fighters = manager.get();
        g.fighterManager = std::move(manager);
        g.spriteExplosionEmitter = std::make_unique<SpriteExplosionEmitter>();
        g.bombManager = std::make_unique<BombManager>(30);
        bombs = BombManager::Installed();
    }

    ~BombWorld() override
    {
        // The manager's bodies go before the physics world.
        ResetGameGlobals();
        InstallGameServices(GameServices{});
        SoundFactory::Clear();
        MeshFactory::instance = previousMeshes_;
    }

    // Bursts in the sprite emitter so far.
    static size_t Bursts() { return Globals().spriteExplosionEmitter->GetActive().size(); }

    int Plays(const std::string& name) const
    {
        const std::string wanted = PlayLog::FileName(name);
        return int(std::count_if(audio->plays.begin(), audio->plays.end(),
                                 [&](const PlayLog::Play& p) { return p.name == wanted; }));
    }

    // Frames of the game: the physics, then the bombs.
    void Frames(int count, float dt)
    {
        for (int i = 0; i < count; ++i) {
            physics.Step(dt);
            bombs->Update(nullptr, dt);
        }
    }

    static bool Listed(const Vector3* point)
    {
        const auto& list = MeshBatch::FocusPoints();
        return std::find(list.begin(), list.end(), point) != list.end();
    }

    void SetNetworkGame(bool on) { app.gameScreen.netClient = on ? &client_ : nullptr; }

    effecttest::RecordingWorld rig;
    NotingMeshes meshes;
    PhysicsWorld physics;
    SoundGroup effects;
    testing::RecordingGameApp app;
    PlayLog* audio = nullptr;
    FakeFighterManager* fighters = nullptr;
    BombManager* bombs = nullptr;

private:
    MeshFactory* previousMeshes_ = nullptr;
    NetClient client_;
};

} // namespace zk::weapons::bombtest
