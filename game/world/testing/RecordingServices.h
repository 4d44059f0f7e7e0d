#pragma once
// Recording stand-ins for what the world calls of the units and the game application: each
// appends one text per call to a shared log, so tests check what the world asked and in what
// order. InstallRecordingServices installs creators that make them.

#include "game/world/Crosshair.h"
#include "game/world/FighterManager.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameScreen.h"
#include "game/world/GameServices.h"
#include "game/world/GunTurret.h"
#include "game/world/MissionLoadingScreen.h"
#include "game/world/MissionRunner.h"
#include "game/world/SamSite.h"
#include "game/world/WeaponManagers.h"

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zk::testing {

using WorldCallLog = std::vector<std::string>;

inline std::string FormatVector(const Vector3& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}

class RecordingMissionRunner final : public MissionRunner {
public:
    explicit RecordingMissionRunner(WorldCallLog* log) : log_(log) {}
    void Update() override { log_->push_back("MissionRunner::Update"); }
    int32_t GetMapKind() override { return mapKind; }
    int32_t mapKind = 1;

private:
    WorldCallLog* log_;
};

class RecordingFighterManager final : public FighterManager {
public:
    explicit RecordingFighterManager(WorldCallLog* log) : log_(log) {}
    void Update(World*, Camera*, float) override { log_->push_back("FighterManager::Update"); }
    void ReleaseAllFighters() override { log_->push_back("FighterManager::ReleaseAllFighters"); }
    Fighter* GetPlayerFighter() override { return nullptr; }
    Fighter* FindFighter(Target*) override { return nullptr; }

private:
    WorldCallLog* log_;
};

class RecordingTracerManager final : public TracerManager {
public:
    explicit RecordingTracerManager(WorldCallLog* log) : log_(log) {}
    void Update(Camera*, float) override { log_->push_back("TracerManager::Update"); }
    void Render() override { log_->push_back("TracerManager::Render"); }

private:
    WorldCallLog* log_;
};

// One stand-in for the rocket, bomb and SAM-rocket managers; the name says which one it plays.
template <class Base>
class RecordingClearableManager final : public Base {
public:
    RecordingClearableManager(WorldCallLog* log, std::string name) : log_(log), name_(std::move(name)) {}
    void Update(Camera*, float) override { log_->push_back(name_ + "::Update"); }
    void Render() override { log_->push_back(name_ + "::Render"); }
    void ClearAll() override { log_->push_back(name_ + "::ClearAll"); }

private:
    WorldCallLog* log_;
    std::string name_;
};

class RecordingCrosshair final : public Crosshair {
public:
    explicit RecordingCrosshair(WorldCallLog* log) : log_(log) {}
    void Render(Camera*, const Quaternion&, const Vector3& position) override
    {
        log_->push_back("Crosshair::Render " + FormatVector(position));
    }

private:
    WorldCallLog* log_;
};

// A gun turret or SAM site that keeps its name and pending position and moves there on Place.
template <class Base>
class RecordingDefence final : public Base {
public:
    RecordingDefence(WorldCallLog* log, std::string kind, const SharedString& name, const Vector3& position)
        : name(name), pending(position), log_(log), kind_(std::move(kind))
    {
    }
    void Place() override
    {
        this->position = pending;
        this->position.changed = 1;
        log_->push_back(kind_ + "::Place " + std::string(name.View()));
    }
    void Reset() override { log_->push_back(kind_ + "::Reset " + std::string(name.View())); }
    void OnAdding(WorldBase*) override { log_->push_back(kind_ + "::OnAdding " + std::string(name.View())); }

    SharedString name;
    Vector3 pending;

private:
    WorldCallLog* log_;
    std::string kind_;
};

using RecordingGunTurret = RecordingDefence<GunTurret>;
using RecordingSamSite = RecordingDefence<SamSite>;

class RecordingLoadingScreen final : public MissionLoadingScreen {
public:
    void AddProgress(float amount) override { progress += amount; }
    float progress = 0.0f;
};

class RecordingGameScreen final : public GameScreen {
public:
    NetClient* GetNetClient() override { return netClient; }
    NetClient* netClient = nullptr;
};

class RecordingGameApp final : public GameAppServices {
public:
    GameScreen* GetGameScreen() override { return &gameScreen; }
    MissionLoadingScreen* GetMissionLoadingScreen() override { return &loadingScreen; }
    SoundGroup* GetEffectsGroup() override { return effectsGroup; }

    RecordingGameScreen gameScreen;
    RecordingLoadingScreen loadingScreen;
    SoundGroup* effectsGroup = nullptr;
};

// Creators of the stand-ins above, each logging "create <what> <arguments>" when it runs, the
// reporters logging their reports, and the application stand-in (which the caller keeps).
inline GameServices RecordingServices(WorldCallLog* log, RecordingGameApp* app = nullptr)
{
    GameServices s;
    s.missionRunner = [log](World*) {
        log->push_back("create MissionRunner");
        return std::make_unique<RecordingMissionRunner>(log);
    };
    s.fighterManager = [log](World*, int32_t count) {
        log->push_back("create FighterManager " + std::to_string(count));
        return std::make_unique<RecordingFighterManager>(log);
    };
    s.tracerManager = [log]() {
        log->push_back("create TracerManager");
        return std::make_unique<RecordingTracerManager>(log);
    };
    s.rocketManager = [log](int32_t pool) {
        log->push_back("create RocketManager " + std::to_string(pool));
        return std::make_unique<RecordingClearableManager<RocketManager>>(log, "RocketManager");
    };
    s.bombManager = [log](int32_t pool) {
        log->push_back("create BombManager " + std::to_string(pool));
        return std::make_unique<RecordingClearableManager<BombManager>>(log, "BombManager");
    };
    s.samRocketManager = [log](int32_t pool) {
        log->push_back("create SamRocketManager " + std::to_string(pool));
        return std::make_unique<RecordingClearableManager<SamRocketManager>>(log, "SamRocketManager");
    };
    s.crosshair = [log]() {
        log->push_back("create Crosshair");
        return std::make_unique<RecordingCrosshair>(log);
    };
    s.gunTurret = [log](const SharedString& name, const Vector3& position) {
        log->push_back("create GunTurret " + std::string(name.View()) + " " + FormatVector(position));
        return std::make_unique<RecordingGunTurret>(log, "GunTurret", name, position);
    };
    s.samSite = [log](const SharedString& name, const Vector3& position) {
        log->push_back("create SamSite " + std::string(name.View()) + " " + FormatVector(position));
        return std::make_unique<RecordingSamSite>(log, "SamSite", name, position);
    };
    s.reportKill = [log](int32_t side, const SharedString& name, int32_t kind) {
        log->push_back("Mission::ReportKill " + std::to_string(side) + " " + std::string(name.View()) + " " +
                       std::to_string(kind));
    };
    s.reportObjectHit = [log](const SharedString& name) {
        log->push_back("ObjectHitTrigger::ReportObjectHit " + std::string(name.View()));
    };
    s.app = app;
    return s;
}

// Installs the recording services and drops the globals of an earlier case; puts back an empty
// set of services and no globals when it goes.
class ScopedRecordingServices {
public:
    explicit ScopedRecordingServices(RecordingGameApp* app = nullptr)
    {
        ResetGameGlobals();
        InstallGameServices(RecordingServices(&log, app));
    }
    ~ScopedRecordingServices()
    {
        ResetGameGlobals();
        InstallGameServices(GameServices{});
    }
    ScopedRecordingServices(const ScopedRecordingServices&) = delete;
    ScopedRecordingServices& operator=(const ScopedRecordingServices&) = delete;

    RecordingMissionRunner& Runner() { return static_cast<RecordingMissionRunner&>(*Globals().missionRunner); }

    WorldCallLog log;
};

} // namespace zk::testing
