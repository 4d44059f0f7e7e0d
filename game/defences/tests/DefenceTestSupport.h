#pragma once
// A world for the ships and ground defences: the fighters' test world (recording engine, real
// physics world, fighter types in a scratch folder) with the units' fighter manager, a ship type
// and the defence meshes written there, a tracer log that keeps every shot, and the mission
// clock under the test's control.

#include "game/defences/Ship.h"
#include "game/defences/ShipType.h"
#include "game/units/UnitContext.h"
#include "game/units/FighterManager.h"
#include "game/units/tests/FighterTestSupport.h"
#include "game/world/WeaponManagers.h"

#include "engine/core/Debugger.h"
#include "tools/writers/ShipTypeWriter.h"
#include "tools/writers/ZkmWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zk::defences::testing {

// Every tracer the guns start.
class ShotLog final : public TracerManager {
public:
    struct Shot {
        Vector3 position, direction;
    };
    void Update(Camera*, float) override {}
    void Render() override {}
    void AddAlong(const Vector3& position, const Vector3& direction, const Vector3&) override
    {
        shots.push_back({position, direction});
    }
    std::vector<Shot> shots;
};

inline float Length(const Vector3& v) { return std::sqrt(v.Dot(v)); }
inline Vector3 Unit(const Vector3& v) { return v * (1.0f / Length(v)); }

// The -z axis of a rotation: where a gun points.
inline Vector3 Forward(const Quaternion& q)
{
    Matrix m;
    q.ToMatrix(m);
    return Vector3(-m.m[2][0], -m.m[2][1], -m.m[2][2]);
}

inline Vector3 Up(const Quaternion& q)
{
    Matrix m;
    q.ToMatrix(m);
    return Vector3(m.m[1][0], m.m[1][1], m.m[1][2]);
}

class DefenceWorld : public units::testing::FighterWorld {
protected:
    DefenceWorld()
    {
        MakeType("Bandit");
        auto made = std::make_unique<units::FighterManager>(world.get(), 10);
        manager = made.get();
        Globals().fighterManager = std::move(made);
        auto tracers = std::make_unique<ShotLog>();
        shots = tracers.get();
        Globals().tracerManager = std::move(tracers);
        services.Runner().clock = &clock;

        std::filesystem::create_directories("Models");
        std::filesystem::create_directories("Ships/Cutter");
        for (const char* file : {"Models/GunTurret.ZKM", "Models/GunTurret2.ZKM", "Models/SamSite.ZKM"})
            EXPECT_TRUE(WriteZkm(SharedString(file), effecttest::ChunkMesh(20.0f, 90, 100, 80)));
        EXPECT_TRUE(WriteZkm(SharedString("Ships/Cutter/hull.zkm"), effecttest::ChunkMesh(100.0f, 120, 120, 130)));
        WriteShip("Cutter", CutterFile());
    }
    ~DefenceWorld() override
    {
        Debugger::SetRecorder(nullptr);
        manager->ReleaseAllFighters();
        Ship::DestroyAllForTests();
        Globals().fighterManager.reset();
    }

    // Two mounts: the first fires, the second never does.
    static ShipTypeFile CutterFile()
    {
        ShipTypeFile f;
        f.kind = "Ship";
        f.meshName = "hull.zkm";
        f.hitPoints = 900.0f;
        f.mounts.resize(2);
        f.mounts[0].position = Vector3(0, 50, 120);
        f.mounts[0].axis = Vector3(0, 1, 0);
        f.mounts[0].angle = 0.5f;
        f.mounts[1].position = Vector3(0, 50, -120);
        return f;
    }
    static void WriteShip(const std::string& name, const ShipTypeFile& file)
    {
        std::filesystem::create_directories("Ships");
        EXPECT_TRUE(WriteShipType(SharedString(("Ships/" + name + ".yps").c_str()), file));
    }

    // A side-0 fighter standing still at the point, with the given health.
    units::Fighter* Friend(const Vector3& at, float health = 1000.0f)
    {
        units::Fighter* f = manager->SpawnFriend(SharedString("Bandit"), at, MapLand);
        f->SetPose(at, Quaternion());
        f->target->body.SetLinearVelocity(Vector3(0, 0, 0));
        f->target->health = health;
        f->radarLocked = 0;
        return f;
    }

    void Tick(SceneObject& unit, float dt)
    {
        rig.engine->frameTime = dt;
        clock += dt;
        unit.Update(world.get(), &rig.camera);
    }

    // Log lines from now on.
    void RecordLog()
    {
        Debugger::SetRecorder([this](int, std::string_view line) { lines.emplace_back(line); });
    }
    int Reports() const
    {
        int n = 0;
        for (const std::string& line : services.log)
            n += line.rfind("Mission::ReportKill", 0) == 0 ? 1 : 0;
        return n;
    }
    size_t Draws() const { return rig.log->Count("DrawIndexed"); }

    units::FighterManager* manager = nullptr;
    ShotLog* shots = nullptr;
    float clock = 0.0f;
    std::vector<std::string> lines;
};

} // namespace zk::defences::testing
