#pragma once
// The fighter fuzz targets' world: four network players' aircraft in side 0 of the game's fighter
// manager (player i flies aircraft i, this machine aircraft 0), joined to a replication manager,
// and an application with a score table. Made once per process in a scratch folder of its own.

#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"
#include "game/world/MapKind.h"
#include "game/world/World.h"
#include "game/world/testing/RecordingServices.h"

#include "engine/net/ReplicationManager.h"
#include "tools/writers/FighterTypeWriter.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace zk::units::fuzz {

using Scores = std::array<int32_t, 16>;

using ScoreApp = zk::testing::ScoringGameApp;

struct FighterScene {
    static constexpr int Aircraft = 4;

    ScoreApp app;
    std::unique_ptr<zk::testing::ScopedRecordingServices> services;
    std::unique_ptr<World> world;
    ReplicationManager replication;
    std::vector<Fighter*> aircraft;

    explicit FighterScene(const char* folderStem)
    {
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / (folderStem + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Fighters");
        std::filesystem::current_path(root);
        FighterTypeFile f;
        f.typeName = "Bandit";
        f.requestName = "Bandit";
        f.hullMesh = "hull.zkm";
        f.propellerFlag = "J";
        f.pointList1 = {Vector3(0, 0, 40)};
        f.referencePoints = {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0)};
        f.flightParameters.assign(25, 1.0f);
        f.flightParameters[3] = 200.0f;
        f.flightParameters[4] = 2000.0f;
        WriteFighterType(SharedString("Fighters/Bandit.YPF"), f);

        services = std::make_unique<zk::testing::ScopedRecordingServices>();
        GameServices withScores = InstalledGameServices();
        withScores.app = &app;
        InstallGameServices(std::move(withScores));
        world = std::make_unique<World>();
        auto made = std::make_unique<FighterManager>(world.get(), 10);
        FighterManager* manager = made.get();
        Globals().fighterManager = std::move(made);
        manager->SetLocalPlayerIndex(0);
        for (int i = 0; i < Aircraft; ++i) {
            Fighter* fighter =
                manager->SpawnNetworkFighter(SharedString("Bandit"), Vector3(0, 3000, 2000.0f * float(i)), MapLand);
            if (fighter == nullptr)
                __builtin_trap();
            fighter->JoinReplication(replication);
            aircraft.push_back(fighter);
        }
    }
};

}  // namespace zk::units::fuzz
