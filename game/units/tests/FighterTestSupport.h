#pragma once
// A world to fly fighters in: the recording engine and units of the world's tests, a real physics
// world, fighter types written to a scratch folder and the meshes read from there.

#include "game/units/Fighter.h"
#include "game/units/UnitContext.h"
#include "game/units/FighterType.h"
#include "game/world/testing/RecordingServices.h"
#include "game/world/FireTrail.h"
#include "game/world/MapKind.h"
#include "game/world/MeshBatch.h"
#include "game/world/interfaces/MissionInterface.h"
#include "game/world/SkyBox.h"
#include "game/world/WaypointSet.h"
#include "game/world/World.h"
#include "game/world/tests/EffectTestSupport.h"

#include "engine/base/MeshFactory.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/FileMeshFactory.h"
#include "tools/writers/FighterTypeWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zk::units::testing {

// The file mesh factory, counting the requests of each name.
class CountingMeshFactory final : public MeshFactory {
public:
    CountingMeshFactory() { files.directories.emplace_back("."); }
    Mesh* Load(const SharedString& name, const int32_t* kind, bool useCache) override
    {
        ++requests[std::string(name.View())];
        return files.Load(name, kind, useCache);
    }
    Mesh* Get(const SharedString& name, bool useCache) override
    {
        ++requests[std::string(name.View())];
        return files.Get(name, useCache);
    }
    Mesh* CreateDefault(const void* ignored) override { return files.CreateDefault(ignored); }
    Mesh* CreateDefault() override { return files.CreateDefault(); }
    void Release(const SharedString& name) override { files.Release(name); }
    void ReleaseResource(Mesh* mesh) override { files.ReleaseResource(mesh); }

    FileMeshFactory files;
    std::map<std::string, int> requests;
};

// Flight parameters that fly evenly: mass 10, ceiling 20000, speeds 200 to 2000, every ramp 2
// per second up to a limit of 50, ammunition 100 / 200 rounds, 4 / 2 / 1 rockets, 6 bombs.
inline std::vector<float> EvenParameters()
{
    std::vector<float> p(25, 0.0f);
    p[0] = 10.0f;
    p[2] = 20000.0f;
    p[3] = 200.0f;
    p[4] = 2000.0f;
    p[7] = 2.0f;   // pitch ramp, floor, limit
    p[8] = 1.0f;
    p[9] = 50.0f;
    p[10] = 2.0f;  // yaw ramp, limit
    p[11] = 50.0f;
    p[12] = 2.0f;  // roll ramp, floor, limit
    p[13] = 1.0f;
    p[14] = 50.0f;
    p[15] = 100.0f;
    p[16] = 200.0f;
    p[17] = 4.0f;
    p[18] = 2.0f;
    p[19] = 1.0f;
    p[20] = 6.0f;
    return p;
}

// A world of the recording units with a real physics world; the fighters are made here.
class FighterWorld : public ::testing::Test {
protected:
    FighterWorld()
    {
        previousFactory_ = MeshFactory::instance;
        MeshFactory::instance = &meshes;
        std::filesystem::create_directories("Fighters");
        world = std::make_unique<World>();
        world->skyBox = std::make_unique<SkyBox>("Clear");
        rig.engine->frameTime = 1.0f / 30.0f;
    }
    ~FighterWorld() override
    {
        Mission::running = nullptr;
        for (auto& f : fighters)
            if (f->inWorld)
                world->RemoveObject(f.get());
        fighters.clear();
        types.clear();
        FireTrail::ReleaseEmitter();
        world.reset();
        MeshBatch::ClearFrameLists();
        WaypointSet::ForgetLineStates();
        MeshFactory::instance = previousFactory_;
    }

    // Writes "Fighters/<file>" for the type name and reads it back.
    FighterType* MakeType(const char* typeName, std::vector<float> parameters = EvenParameters())
    {
        FighterTypeFile f;
        f.typeName = typeName;
        f.requestName = typeName;
        f.hullMesh = "hull.zkm";
        f.propellerFlag = "J";
        f.pointList1 = {Vector3(0, 0, 40)};
        f.referencePoints = {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0)};
        f.flightParameters = std::move(parameters);
        const std::string file = std::string(typeName) + ".YPF";
        EXPECT_TRUE(WriteFighterType(SharedString(("Fighters/" + file).c_str()), f));
        types.push_back(std::make_unique<FighterType>(SharedString(file.c_str())));
        EXPECT_TRUE(types.back()->IsValid());
        return types.back().get();
    }

    Fighter* MakeFighter(FighterType* type)
    {
        fighters.push_back(std::make_unique<Fighter>(type));
        return fighters.back().get();
    }

    // The local player's aircraft of a single-player game, in the world, level at the point.
    Fighter* FlyPlayer(const Vector3& at, FighterType* type = nullptr)
    {
        Fighter* f = MakeFighter(type != nullptr ? type : MakeType("Bandit"));
        services.Fighters().player = f;
        f->SetPose(at, Quaternion());
        world->AddObject(f);
        // The player's own aircraft counts out of 5000 in single player.
        f->target->health = 5000.0f;
        return f;
    }

    void SetMapKind(int32_t kind) { services.Runner().mapKind = kind; }

    void Frame(float dt)
    {
        rig.engine->frameTime = dt;
        world->Update(&rig.camera, &focus);
    }

    static Vector3 Pos(Fighter* f)
    {
        Vector3 p;
        f->GetTargetBody()->GetPosition(p);
        return p;
    }
    static Matrix Axes(Fighter* f)
    {
        Quaternion q;
        f->GetTargetBody()->GetOrientation(q);
        Matrix r;
        q.ToMatrix(r);
        return r;
    }
    // The direction the nose points in (the aircraft's -z axis).
    static Vector3 Nose(Fighter* f)
    {
        const Matrix r = Axes(f);
        return Vector3(-r.m[2][0], -r.m[2][1], -r.m[2][2]);
    }
    static Vector3 Up(Fighter* f)
    {
        const Matrix r = Axes(f);
        return Vector3(r.m[1][0], r.m[1][1], r.m[1][2]);
    }
    static float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }

    effecttest::RecordingWorld rig;
    zk::testing::RecordingGameApp app;
    zk::testing::ScopedRecordingServices services{&app};
    CountingMeshFactory meshes;
    std::unique_ptr<World> world;
    std::vector<std::unique_ptr<FighterType>> types;
    std::vector<std::unique_ptr<Fighter>> fighters;
    FocusSphere focus;

private:
    MeshFactory* previousFactory_ = nullptr;
};

} // namespace zk::units::testing
