#pragma once
// What the demo-world test and benchmark share: stand-ins for the game around the World (the
// mission runner and mission with a map kind, the player's fighter with a body and a drawn
// aircraft, its manager, the application with an in-game screen, a mission loading screen that
// forwards to the engine's loading screen, and the effects group), the in-game screen that runs
// the map's loading tasks one per step, the game's three lights and player camera, and the
// world's share of the mission start.

#include "game/world/testing/NeutralGameApp.h"
#include "game/world/BillboardBatch.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"
#include "game/world/LensFlare.h"
#include "game/world/MapKind.h"
#include "game/world/MeshBatch.h"
#include "game/world/interfaces/MissionInterface.h"
#include "game/world/interfaces/MissionLoadingScreenInterface.h"
#include "game/world/interfaces/MissionRunnerInterface.h"
#include "game/world/ReflectionPass.h"
#include "game/world/SceneLights.h"
#include "game/world/tests/KeptTextures.h"
#include "game/world/SkyBox.h"
#include "game/world/World.h"
#include "game/world/WaypointSet.h"
#include "game/world/WeaponManagers.h"
#include "game/world/WorldObject.h"
#include "game/world/testing/RecordingServices.h"

#include "engine/audio/DS8SoftwareAudio.h"
#include "engine/audio/OggLoader.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/SoundGroup.h"
#include "engine/audio/WavLoader.h"
#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/MLP.h"
#include "engine/core/Random.h"
#include "engine/core/Matrix.h"
#include "engine/core/Quaternion.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8GeomRenderer.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/IndexBuffer.h"
#include "engine/render/MeshData.h"
#include "engine/render/MeshMaterial.h"
#include "engine/render/ShaderDesc.h"
#include "engine/render/Texture.h"
#include "engine/render/TransformStack.h"
#include "engine/render/VertexBuffer.h"
#include "engine/ui/LoadingScreen.h"
#include "port/gfx/Device.h"
#include "port/sound/Device.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zk::worlddemo {

class DemoMissionRunner final : public MissionRunner {
public:
    void Update() override {}
    int32_t GetMapKind() override { return mapKind; }
    // The test's own clock, when it gives one.
    float GetTime() override { return clock != nullptr ? *clock : 0.0f; }
    bool GetPlayerStart(Vector3*) override { return false; }
    bool Load(const SharedString&) override { return true; }
    void RenderMessages() override {}
    SharedString GetSkyName() override { return SharedString("Clear"); }
    int32_t mapKind = MapLand;
    const float* clock = nullptr;
};

class DemoMission final : public Mission {
public:
    int32_t GetMapKind() const override { return mapKind; }
    int32_t mapKind = MapLand;
};

// The weapon managers with nothing in flight.
class IdleTracers final : public TracerManager {
public:
    void Update(Camera*, float) override {}
    void Render() override {}
};
template <class Base>
class IdleManager final : public Base {
public:
    void Update(Camera*, float) override {}
    void Render() override {}
    void ClearAll() override {}
};

inline uint32_t Rgb(int r, int g, int b)
{
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

// Unlit, stage 0 passing the vertex colour through.
inline ShaderDesc VertexColourShader()
{
    ShaderDesc d;
    d.lighting = 0;
    d.stages[0].colorOp = 1;
    d.stages[0].colorArg1 = 1;
    d.stages[0].alphaOp = 1;
    d.stages[0].alphaArg1 = 1;
    return d;
}

// Position and colour: the aircraft's vertices.
struct ColourVertex {
    Vector3 position;
    uint32_t colour = 0;
};
constexpr int ColourVertexFormat = VertexPosition | VertexDiffuse;

// The player's aircraft: a sphere body frozen where it is put, and a small aircraft (fuselage,
// wings, tail) in flat shaded colours, nose along +z, drawn from both sides so that the sea's
// mirror pass shows it too.
class DemoFighter final : public Fighter {
public:
    explicit DemoFighter(RenderFacility* facility) : facility_(facility)
    {
        body = std::make_unique<RigidBody>(new CollisionSphere(8.0f));
        body->Disable();
        BuildMesh();
        boundRadius = 30.0f;
    }
    ~DemoFighter() override
    {
        facility_->ReleaseVertexBuffer(vertices_);
        facility_->ReleaseIndexBuffer(indices_);
        body.reset();
    }
    DemoFighter(const DemoFighter&) = delete;
    DemoFighter& operator=(const DemoFighter&) = delete;

    void Place(const Vector3& at, const Quaternion& q)
    {
        position = at;
        position.changed = 1;
        orientation = q;
        orientation.changed = 1;
        body->SetPosition(at);
        body->SetOrientation(q);
    }

    void Render(WorldBase*, Camera*) override
    {
        Matrix m;
        orientation.ToMatrix(m);
        m.SetTranslation(position.x, position.y, position.z);
        TransformStack* stack = facility_->transformStack;
        stack->Push();
        stack->PreMultiply(m);
        facility_->SetMaterial(material_);
        facility_->SetShader(shader_);
        facility_->geomRenderer->DrawIndexedRange(vertices_, indices_, &range_);
        stack->Pop();
        ++renders;
    }

    RigidBody* GetTargetBody() override { return body.get(); }
    bool IsHealthRemote() override { return false; }
    float GetThrottle() const override { return 4.0f; }
    const FighterTrail* GetTrail() const override { return &type_; }
    float GetEngineValue() const override { return 0.0f; }
    float GetEngineMaximum() const override { return 1.0f; }

    std::unique_ptr<RigidBody> body;
    int renders = 0;

private:
    // A box from lo to hi, each face shaded by how much it faces the light.
    void Box(std::vector<ColourVertex>& out, const Vector3& lo, const Vector3& hi, int r, int g, int b)
    {
        const Vector3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                              {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        struct Face {
            int a, b, c, d;
            float shade;
        };
        // Top brightest, sides in between, bottom darkest.
        const Face faces[6] = {{3, 2, 6, 7, 1.0f}, {0, 1, 5, 4, 0.45f}, {0, 1, 2, 3, 0.7f},
                               {4, 5, 6, 7, 0.8f}, {0, 3, 7, 4, 0.6f},  {1, 2, 6, 5, 0.75f}};
        for (const Face& f : faces) {
            const uint32_t colour = Rgb(int(float(r) * f.shade), int(float(g) * f.shade), int(float(b) * f.shade));
            for (int i : {f.a, f.b, f.c, f.a, f.c, f.d})
                out.push_back(ColourVertex{c[i], colour});
        }
    }
    void Triangle(std::vector<ColourVertex>& out, const Vector3& a, const Vector3& b, const Vector3& c, uint32_t colour)
    {
        out.push_back(ColourVertex{a, colour});
        out.push_back(ColourVertex{b, colour});
        out.push_back(ColourVertex{c, colour});
    }

    void BuildMesh()
    {
        std::vector<ColourVertex> t;
        // Fuselage 40 long, a nose cone and a canopy; wings 44 across; a fin and tailplanes.
        Box(t, Vector3(-2.5f, -2.5f, -20), Vector3(2.5f, 2.5f, 14), 150, 158, 168);
        const uint32_t nose = Rgb(90, 96, 104);
        const Vector3 tip(0, 0, 22);
        Triangle(t, Vector3(-2.5f, 2.5f, 14), Vector3(2.5f, 2.5f, 14), tip, nose);
        Triangle(t, Vector3(2.5f, -2.5f, 14), Vector3(-2.5f, -2.5f, 14), tip, nose);
        Triangle(t, Vector3(-2.5f, -2.5f, 14), Vector3(-2.5f, 2.5f, 14), tip, nose);
        Triangle(t, Vector3(2.5f, 2.5f, 14), Vector3(2.5f, -2.5f, 14), tip, nose);
        Box(t, Vector3(-1.8f, 2.5f, 2), Vector3(1.8f, 4.5f, 10), 40, 60, 90);
        Box(t, Vector3(-22, -0.6f, -6), Vector3(22, 0.6f, 5), 130, 140, 150);
        Box(t, Vector3(-9, -0.4f, -20), Vector3(9, 0.4f, -15), 130, 140, 150);
        Box(t, Vector3(-0.5f, 2.5f, -20), Vector3(0.5f, 11, -14), 170, 60, 50);
        // Both windings of every triangle.
        const size_t n = t.size();
        for (size_t i = 0; i + 2 < n; i += 3)
            for (size_t k : {size_t(0), size_t(2), size_t(1)})
                t.push_back(t[i + k]);

        const auto count = int32_t(t.size());
        vertices_ = facility_->CreateVertexBuffer(ColourVertexFormat, int(sizeof(ColourVertex)), count);
        indices_ = facility_->CreateIndexBuffer(count, count);
        std::memcpy(vertices_->vertices.data(), t.data(), t.size() * sizeof(ColourVertex));
        indices_->indices.clear();
        for (int32_t i = 0; i < count; ++i)
            indices_->indices.push_back(i);
        const Range all{0, count};
        vertices_->Upload(&all);
        indices_->Upload(&all);
        range_ = DrawRange{0, count, 0, count};
        shader_ = facility_->AddShader(VertexColourShader());
        material_ = facility_->AddMaterial(MeshMaterial{});
    }

    RenderFacility* facility_;
    FighterTrail type_;
    VertexBuffer* vertices_ = nullptr;
    IndexBuffer* indices_ = nullptr;
    DrawRange range_;
    Shader* shader_ = nullptr;
    Material* material_ = nullptr;
};

class DemoFighterManager final : public FighterManager {
public:
    void Update(World*, Camera*, float) override {}
    void ReleaseAllFighters() override {}
    Fighter* GetPlayerFighter() override { return player; }
    Fighter* FindFighter(Target*) override { return nullptr; }
    Fighter* player = nullptr;
};

// The mission loading screen of the game: hands each share to the engine's loading screen (whose
// bar stops at 1.0) and keeps the whole sum.
class ForwardingLoadingScreen final : public MissionLoadingScreen {
public:
    void AddProgress(float amount) override
    {
        total += amount;
        ++calls;
        if (screen) {
            screen->AddProgress(amount);
            bar = screen->progress;
        }
    }
    LoadingScreen* screen = nullptr;
    float bar = 0.0f;  // the screen's progress after the last share
    float total = 0.0f;
    int calls = 0;
};

class DemoGameApp final : public zk::testing::NeutralGameApp {
public:
    GameScreen* GetGameScreen() override { return &gameScreen; }
    MissionLoadingScreen* GetMissionLoadingScreen() override { return &loading; }
    SoundGroup* GetEffectsGroup() override { return &effects; }

    testing::RecordingGameScreen gameScreen;  // no network client: single player
    ForwardingLoadingScreen loading;
    SoundGroup effects;
};

// The in-game screen as far as loading goes: not ready until the World's loading tasks are done,
// each Init one call of the current task.
class LoadingGameScreen final : public MLP {
public:
    explicit LoadingGameScreen(World* world) : world_(world) { name = "Game"; }
    void Init() override
    {
        const std::vector<World::LoadTask>& tasks = World::LoadTasks();
        if (next >= tasks.size() || world_->MapFailed())
            return;
        ++calls;
        if (tasks[next](world_))
            ++next;
    }
    bool IsInitialised() override { return next >= World::LoadTasks().size() || world_->MapFailed(); }

    size_t next = 0;
    int calls = 0;

private:
    World* world_;
};

// The services the World is built with: the demo stand-ins above for what the frame reaches, the
// recording ones for the defences and the reporters (whose calls are rare).
inline GameServices DemoServices(testing::WorldCallLog* log, DemoGameApp* app, DemoMissionRunner** runner,
                                 DemoFighterManager** fighters)
{
    GameServices s = testing::RecordingServices(log, nullptr);
    s.missionRunner = [runner](World*) {
        auto made = std::make_unique<DemoMissionRunner>();
        *runner = made.get();
        return made;
    };
    s.fighterManager = [fighters](World*, int32_t) {
        auto made = std::make_unique<DemoFighterManager>();
        *fighters = made.get();
        return made;
    };
    s.tracerManager = [] { return std::make_unique<IdleTracers>(); };
    s.rocketManager = [](int32_t) { return std::make_unique<IdleManager<RocketManager>>(); };
    s.bombManager = [](int32_t) { return std::make_unique<IdleManager<BombManager>>(); };
    s.samRocketManager = [](int32_t) { return std::make_unique<IdleManager<SamRocketManager>>(); };
    s.app = app;
    return s;
}

// The player camera as the in-game screen sets it: far distance from the default view-distance
// setting, fog from 0.75 to 1.25 of the span in the sky's colour.
constexpr float PlayerFarDistance = (0.9f + 0.25f) * 25000.0f;
inline void SetUpPlayerCamera(Camera& camera, int width, int height, const Color& skyColour)
{
    camera.SetViewport(Rect{0, 0, width, height});
    camera.SetFarDistance(PlayerFarDistance);
    camera.EnableFog(true);
    camera.SetFogRange(0.75f, 1.25f);
    camera.SetBackgroundColour(skyColour);
}

// The sky folders of the data tree ("Textures\<name>\<name>.sky"), by name.
inline std::vector<std::string> SkyNames(const std::filesystem::path& root)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root / "Textures", ec)) {
        if (!entry.is_directory())
            continue;
        const std::string name = entry.path().filename().string();
        if (std::filesystem::exists(entry.path() / (name + ".sky")))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The world's share of starting a mission, in the in-game screen's order: ground rebuilt, the
// reset, a new sky (its colour into the camera), the sun flare when the sky has one, the sky
// dome's level from the mission index, on the sea the player's aircraft in the mirror pass, the
// placed objects once for the first land mission, their shared margin, the physics set-up.
inline void StartMission(World& world, Camera& camera, Fighter* player, int32_t mapKind, const char* sky,
                         int32_t missionIndex)
{
    world.RebuildGround();
    world.ResetForMission();
    world.skyBox = std::make_unique<SkyBox>(sky);
    camera.SetBackgroundColour(world.skyBox->colour);
    Globals().lensFlare.reset();
    if (world.skyBox->flare != 0) {
        const Vector3 sun = world.skyBox->sunDirection;
        Globals().lensFlare = std::make_unique<LensFlare>(&sun);
    }
    constexpr int32_t DomeMissions[4] = {0, 2, 8, 19};
    for (int32_t level = 0; level < 4; ++level)
        if (DomeMissions[level] == missionIndex)
            world.skyDome.SetLevel(level);
    if (mapKind == MapSea && player && world.reflection)
        world.reflection->AddObject(player);
    if (mapKind == MapLand && !world.placedObjectsAdded) {
        world.AddPlacedObjects();
        world.placedObjectsAdded = true;
    }
    WorldObject::sharedVisibilityMargin = 4.0f * camera.farDistance;
    world.physicsWorld->SetStepSize(50.0f);
    world.physicsWorld->SetGravity(Vector3(0.0f, -275.0f, 0.0f));
}

// The demo world on the OpenGL device, headless, over the generated data tree (the working
// directory while it runs; only read): the file factories, the engine and its facility, the game's
// lights, the stand-in services, the World and the player's aircraft. The map is not loaded yet.
class DemoRig {
public:
    DemoRig() = default;
    ~DemoRig() { Stop(); }
    DemoRig(const DemoRig&) = delete;
    DemoRig& operator=(const DemoRig&) = delete;

    // Empty when all went well, else what failed. Without sound the world's sounds are neither
    // read nor played.
    std::string Start(const std::filesystem::path& tree, int width, int height, bool withSound = true)
    {
        previousDirectory_ = std::filesystem::current_path();
        if (!std::filesystem::exists(tree / "Maps" / "World.NQW"))
            return "no generated world map under " + tree.string();
        std::filesystem::current_path(tree);
        changedDirectory_ = true;
        skies = SkyNames(tree);
        if (skies.empty())
            return "no sky folder in the data tree";
        Random::Seed(7);
        std::srand(7);

        for (const char* folder : {"Textures", "Menu", "."}) {
            textures.directories.emplace_back(folder);
            sprites.directories.emplace_back(folder);
        }
        meshes.directories.emplace_back(".");
        meshes.textureSource = &meshTextures;
        previousTextures_ = TextureFactory::instance;
        previousSprites_ = SpriteFactory::instance;
        previousMeshes_ = MeshFactory::instance;
        TextureFactory::instance = &textures;
        SpriteFactory::instance = &sprites;
        MeshFactory::instance = &meshes;
        installed_ = true;

        engine = std::make_unique<Engine>();
        std::string why;
        auto driver = port::gfx::CreateGLDriver(&why);
        if (!driver)
            return "no OpenGL driver: " + why;
        auto owned = std::make_unique<D3D8RenderFacility>(std::move(driver), nullptr);
        facility = owned.get();
        engine->renderFacility = std::move(owned);
        facility->SelectDevice(-1);
        if (!facility->SetMode(DisplayMode{width, height, 32, -1}))
            return "no display mode of that size";
        facility->Init();
        if (!facility->IsInitialised())
            return "the facility did not initialise";
        engine->renderReady = true;
        engine->frameTime = 0.02f;
        if (withSound) {
            // A software sound device mixing into memory, over the tree's "Audio" folder: the
            // world's sounds are read and decoded as in the game, so a missing one is reported.
            SoundFactory::Clear();
            SoundFactory::AddDirectory(SharedString("Audio"));
            SoundFactory::AddLoader(std::make_unique<WavLoader>());
            SoundFactory::AddLoader(std::make_unique<OggLoader>());
            soundsInstalled_ = true;
            auto audio = std::make_unique<DS8SoftwareAudio>();
            audio->InitWithDevice(port::sound::Device::OpenLoopback(44100));
            engine->audio = std::move(audio);
        }
        const std::array<DirectionalLight*, 3> made = CreateSceneLights(facility->lightManager);
        lights.assign(made.begin(), made.end());

        ResetGameGlobals();
        Mission::running = &mission;
        InstallGameServices(DemoServices(&calls, &app, &runner, &fighterManager));
        world = std::make_unique<World>();
        if (!runner || !fighterManager)
            return "the World made no mission runner or fighter manager";
        fighter = std::make_unique<DemoFighter>(facility);
        fighterManager->player = fighter.get();
        SetUpPlayerCamera(camera, width, height, Color());
        return "";
    }

    // Every loading task run to its end, one call at a time; false when the map failed.
    bool LoadAll(int callLimit = 100000)
    {
        const std::vector<World::LoadTask>& tasks = World::LoadTasks();
        size_t next = 0;
        for (int call = 0; call < callLimit && next < tasks.size() && !world->MapFailed(); ++call)
            if (tasks[next](world.get()))
                ++next;
        return next == tasks.size() && !world->MapFailed();
    }

    // The world's share of a mission start on that map, under the given sky of the tree.
    void StartOn(int32_t mapKind, size_t sky, int32_t missionIndex = 0)
    {
        runner->mapKind = mapKind;
        mission.mapKind = mapKind;
        const std::string& name = skies[std::min(sky, skies.size() - 1)];
        StartMission(*world, camera, fighter.get(), mapKind, name.c_str(), missionIndex);
    }

    // Aims the camera (yaw 0 looks along -z, growing toward +x; pitch down) and makes its
    // projection and frustum; the focus follows it.
    void Look(const Vector3& eye, float yaw, float pitch)
    {
        Quaternion qy(Vector3(0, 1, 0), yaw), qp(Vector3(1, 0, 0), pitch), q;
        qy.Multiply(q, qp);
        camera.position = eye;
        camera.position.changed = 1;
        camera.orientation = q;
        camera.orientation.changed = 1;
        camera.Update(0.0f);
        facility->PushCamera(&camera);
        facility->PopCamera();
        camera.UpdateFrustum();
        focus.centre = eye;
        focus.radius = 5000.0f;
    }

    // One frame of the game: the world's update, then its render through the player camera. With
    // a clear colour the frame starts in that colour instead of the camera's (whose fog stays).
    void Frame(float dt, const Color* clearColour = nullptr)
    {
        engine->frameTime = dt;
        ++engine->frameNumber;
        camera.Update(dt);
        world->Update(&camera, &focus);
        facility->BeginScene();
        facility->PushCamera(&camera);
        if (clearColour != nullptr) {
            Camera clearing = camera;
            clearing.SetBackgroundColour(*clearColour);
            facility->PushCamera(&clearing);
            facility->Clear(ClearColor | ClearDepth);
            facility->PopCamera();
        } else {
            facility->Clear(ClearColor | ClearDepth);
        }
        facility->transformStack->LoadIdentity();
        world->Render(&camera);
        facility->PopCamera();
        facility->EndScene();
    }

    // The placed objects that are not trees.
    std::vector<WorldObject*> Buildings() const
    {
        std::vector<WorldObject*> out;
        for (const auto& object : world->meshBatch.objects)
            if (!object->IsTree())
                out.push_back(object.get());
        return out;
    }

    // Where the buildings stand, on average.
    Vector3 VillageCentre() const
    {
        const std::vector<WorldObject*> houses = Buildings();
        Vector3 sum(0, 0, 0);
        for (WorldObject* h : houses)
            sum = sum + h->spawnPosition;
        return houses.empty() ? sum : sum * (1.0f / float(houses.size()));
    }

    // Everything goes before the facility; then the factories and the working directory.
    void Stop()
    {
        if (world && world->reflection)
            world->reflection->Clear();
        fighter.reset();
        world.reset();
        ResetGameGlobals();
        InstallGameServices(GameServices{});
        if (Mission::running == &mission)
            Mission::running = nullptr;
        SkyBox::ModelCache().clear();
        // What the world's parts keep class-wide for the facility that goes now.
        WaypointSet::ForgetLineStates();
        MeshBatch::ClearFrameLists();
        BillboardBatch::ReleaseShared();
        if (installed_) {
            meshTextures.kept.clear();
            textures.loaded.clear();
            sprites.loaded.clear();
            TextureFactory::instance = previousTextures_;
            SpriteFactory::instance = previousSprites_;
            MeshFactory::instance = previousMeshes_;
            installed_ = false;
        }
        if (engine)
            engine->DeleteFacilities();
        engine.reset();
        facility = nullptr;
        if (soundsInstalled_) {
            SoundFactory::Clear();
            soundsInstalled_ = false;
        }
        if (changedDirectory_) {
            std::error_code ec;
            std::filesystem::current_path(previousDirectory_, ec);
            changedDirectory_ = false;
        }
    }

    FileTextureFactory textures;
    FileSpriteFactory sprites;
    worldgltest::KeptTextures meshTextures;
    FileMeshFactory meshes;
    std::unique_ptr<Engine> engine;
    D3D8RenderFacility* facility = nullptr;
    std::vector<DirectionalLight*> lights;
    testing::WorldCallLog calls;
    DemoGameApp app;
    DemoMission mission;
    DemoMissionRunner* runner = nullptr;
    DemoFighterManager* fighterManager = nullptr;
    std::unique_ptr<World> world;
    std::unique_ptr<DemoFighter> fighter;
    std::vector<std::string> skies;
    Camera camera;
    FocusSphere focus;

private:
    std::filesystem::path previousDirectory_;
    bool changedDirectory_ = false;
    bool installed_ = false;
    bool soundsInstalled_ = false;
    TextureFactory* previousTextures_ = nullptr;
    SpriteFactory* previousSprites_ = nullptr;
    MeshFactory* previousMeshes_ = nullptr;
};

} // namespace zk::worlddemo
