#pragma once
// Recording stand-ins for what the world calls of the units and the game application: each
// appends one text per call to a shared log, so tests check what the world asked and in what
// order. InstallRecordingServices installs creators that make them.

#include "game/world/testing/NeutralGameApp.h"
#include "game/world/interfaces/CrosshairInterface.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameAppServices.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/GameServices.h"
#include "game/world/interfaces/GunTurretInterface.h"
#include "game/world/interfaces/MissionLoadingScreenInterface.h"
#include "game/world/interfaces/MissionRunnerInterface.h"
#include "game/world/interfaces/SamSiteInterface.h"
#include "game/world/interfaces/ShipInterface.h"
#include "game/world/interfaces/MachineGunInterface.h"
#include "game/world/Target.h"
#include "game/world/WeaponManagers.h"

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zk::testing {

using WorldCallLog = std::vector<std::string>;

// Log texts are compared as strings, so the number format matters: %g drops trailing zeros and
// keeps six significant digits. (1.5, 0, -20) gives "(1.5, 0, -20)", while 1234567 becomes
// 1.23457e+06.
inline std::string FormatVector(const Vector3& v)
{
    // Three %g floats take about a dozen characters each at the longest, so 96 leaves ample room,
    // and snprintf would cut rather than overrun.
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}

class RecordingMissionRunner final : public MissionRunner {
public:
    explicit RecordingMissionRunner(WorldCallLog* log) : log_(log) {}
    void Update() override { log_->push_back("MissionRunner::Update"); }
    // Answers from the field and leaves no text, so a test that compares the whole log need not
    // count how often the map kind is asked.
    int32_t GetMapKind() override { return mapKind; }
    // The test's own clock, when it gives one.
    float GetTime() override { return clock != nullptr ? *clock : 0.0f; }
    // Leaves the vector behind the pointer untouched; false is the whole answer.
    bool GetPlayerStart(Vector3*) override { return false; }
    // Logs "MissionRunner::Load <path>" and answers `loads`.
    bool Load(const SharedString& path) override
    {
        // Logged before the answer is given, so a load set to fail still appears in the log.
        log_->push_back("MissionRunner::Load " + std::string(path.View()));
        return loads;
    }
    void RenderMessages() override { log_->push_back("MissionRunner::RenderMessages"); }
    SharedString GetSkyName() override { return SharedString("Clear"); }
    // Read afresh on each GetTime, so a test moves time on by changing its own variable. The
    // variable must live as long as the runner may be asked.
    const float* clock = nullptr;
    bool loads = true;
    int32_t mapKind = 1;

private:
    WorldCallLog* log_;
};

// A fighter whose target body gives its pose; it logs its draws. Build it while a physics world
// exists (a World), since its target makes a body there.
class RecordingFighter final : public Fighter {
public:
    explicit RecordingFighter(WorldCallLog* log) : target(nullptr, "Fighter", 1000.0f, 0), log_(log) {}
    void Render(WorldBase*, Camera*) override { log_->push_back("Fighter::Render"); }
    // Points into this fighter's own target, so the pointer is good only while the fighter lives.
    RigidBody* GetTargetBody() override { return &target.body; }
    bool IsHealthRemote() override { return false; }
    float GetThrottle() const override { return 4.0f; }
    const FighterTrail* GetTrail() const override { return nullptr; }
    float GetEngineValue() const override { return 0.0f; }
    float GetEngineMaximum() const override { return 0.0f; }

    Target target;

private:
    WorldCallLog* log_;
};

class RecordingFighterManager final : public FighterManager {
public:
    explicit RecordingFighterManager(WorldCallLog* log) : log_(log) {}
    void Update(World*, Camera*, float) override { log_->push_back("FighterManager::Update"); }
    void ReleaseAllFighters() override { log_->push_back("FighterManager::ReleaseAllFighters"); }
    Fighter* GetPlayerFighter() override { return player; }
    // Finds nothing even when a player is set; code that looks a fighter up by its target gets
    // null here.
    Fighter* FindFighter(Target*) override { return nullptr; }

    // The caller keeps it; null until a test sets one.
    Fighter* player = nullptr;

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
    // The name becomes the prefix of each text: "BombManager" gives "BombManager::Update",
    // "BombManager::Render" and "BombManager::ClearAll".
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
        // Only the position reaches the log; the camera and the rotation are ignored, so a test
        // can't tell from the text which ones were passed.
        log_->push_back("Crosshair::Render " + FormatVector(position));
    }

private:
    WorldCallLog* log_;
};

// A gun turret or SAM site that keeps its name and pending position and moves there on Place.
// Its target (health 400) makes a body in the current physics world.
template <class Base>
class RecordingDefence final : public Base {
public:
    // The given position goes to `pending` alone. The inherited `position` keeps its default until
    // Place, which lets a test tell a defence that was merely created from one that was placed.
    RecordingDefence(WorldCallLog* log, std::string kind, const SharedString& name, const Vector3& position)
        : name(name), pending(position), target(nullptr, "", 400.0f, 0), log_(log), kind_(std::move(kind))
    {
    }
    Target* GetTarget() override { return &target; }
    void Place() override
    {
        // The `this->` is required: Base is a template parameter, so an inherited member isn't
        // found by its bare name.
        this->position = pending;
        // Set after the assignment, so the flag is 1 whatever the assignment left in it.
        this->position.changed = 1;
        log_->push_back(kind_ + "::Place " + std::string(name.View()));
    }
    // Logs only: the position stays where the last Place put it.
    void Reset() override { log_->push_back(kind_ + "::Reset " + std::string(name.View())); }
    void OnAdding(WorldBase*) override { log_->push_back(kind_ + "::OnAdding " + std::string(name.View())); }

    SharedString name;
    Vector3 pending;
    Target target;

private:
    WorldCallLog* log_;
    std::string kind_;
};

using RecordingGunTurret = RecordingDefence<GunTurret>;
using RecordingSamSite = RecordingDefence<SamSite>;

// Has no log; it holds the state of the last SetActive, which a test reads from `active`.
class RecordingMachineGun final : public MachineGun {
public:
    void SetActive(bool on) override { active = on; }
    bool active = false;
};

// Declared ahead because ship and pool refer to each other: the ship keeps a pointer to its pool,
// and the pool makes ships.
class RecordingShipPool;

// A ship with two gun mounts; it logs what the world asks of it under its mission name.
class RecordingShip final : public Ship {
public:
    // The type name is fixed here because the pool matches on it. Name and side are filled in by
    // the pool's Create, for a new ship and a reused one alike.
    RecordingShip(WorldCallLog* log, RecordingShipPool* pool, const SharedString& typeName)
        : typeName(typeName), target(nullptr, "Ship", 1000.0f, 0), log_(log), pool_(pool)
    {
    }
    int32_t GetSide() const override { return side; }
    int GetGunMountCount() const override { return 2; }
    // The index must be 0 or 1, in step with GetGunMountCount, and isn't checked. The gun belongs
    // to the ship.
    MachineGun* GetGunMountGun(int index) override { return &guns[static_cast<size_t>(index)]; }
    RigidBody* GetTargetBody() override { return &target.body; }
    void PlaceOnCourse(Vector3 from, Vector3 to) override
    {
        Log("PlaceOnCourse " + FormatVector(from) + " " + FormatVector(to));
    }
    // The cast cuts the fraction off, so 12.9 is logged as "SetSpeed 12"; two speeds with the same
    // whole part look alike in the log.
    void SetSpeed(float speed) override { Log("SetSpeed " + std::to_string(static_cast<int>(speed))); }
    void CheckEngageRange(std::vector<Ship*>&) override { Log("CheckEngageRange"); }
    void ReturnToPool() override;
    uint32_t Update(WorldBase*, Camera*) override
    {
        Log("Update");
        return 0;
    }
    void OnAdded(WorldBase*) override { Log("OnAdded"); }
    void OnRemoved(WorldBase*) override { Log("OnRemoved"); }

    SharedString typeName;
    SharedString name;
    int32_t side = 0;
    RecordingMachineGun guns[2];
    Target target;

private:
    // Reads the name at the time of the call, so a reused ship logs under its new name. A ship
    // named Alpha gives "Ship Alpha Update".
    void Log(const std::string& what) { log_->push_back("Ship " + std::string(name.View()) + " " + what); }

    WorldCallLog* log_;
    RecordingShipPool* pool_;
};

// Ship::Create of the tests: a free ship of the type again, or a new one; the pool keeps them.
class RecordingShipPool {
public:
    // Takes the first free ship whose type matches, else makes one. With one free ship of type A,
    // asking for B makes a second ship, and asking for A then returns the first. A reused ship
    // gets a new name and side but keeps its guns' active flags, its target and the log it was
    // made with.
    Ship* Create(WorldCallLog* log, const SharedString& typeName, const SharedString& name, int32_t side)
    {
        RecordingShip* ship = nullptr;
        for (auto at = free.begin(); at != free.end(); ++at) {
            if ((*at)->typeName == typeName) {
                ship = *at;
                // Erasing invalidates the iterator, so the pointer is copied out first and the
                // loop is left at once.
                free.erase(at);
                break;
            }
        }
        if (ship == nullptr) {
            // Held by unique_ptr so a ship keeps its address when the vector grows; the world and
            // the free list hold plain pointers to it.
            made.push_back(std::make_unique<RecordingShip>(log, this, typeName));
            ship = made.back().get();
        }
        ship->name = name;
        ship->side = side;
        return ship;
    }

    std::vector<std::unique_ptr<RecordingShip>> made;
    // Borrowed pointers to ships owned by `made`; a ship that is lent out isn't listed here.
    std::vector<RecordingShip*> free;
};

// Defined after the pool because it needs the pool's members. Call it once per Create: a second
// call would list the ship twice, and two later Creates would hand out the same ship.
inline void RecordingShip::ReturnToPool()
{
    Log("ReturnToPool");
    pool_->free.push_back(this);
}

class RecordingLoadingScreen final : public MissionLoadingScreen {
public:
    // Adds the amounts up, so a test checks the total and not the separate steps.
    void AddProgress(float amount) override { progress += amount; }
    float progress = 0.0f;
};

class RecordingGameScreen final : public GameScreen {
public:
    NetClient* GetNetClient() override { return netClient; }
    NetClient* netClient = nullptr;
};

// Keeps what it is told in public fields instead of the log: counters and last values for most
// calls, and one entry per EndLevel in order. The -1 defaults show that a field hasn't been set
// yet.
class RecordingGameApp final : public zk::testing::NeutralGameApp {
public:
    GameScreen* GetGameScreen() override { return &gameScreen; }
    MissionLoadingScreen* GetMissionLoadingScreen() override { return &loadingScreen; }
    SoundGroup* GetEffectsGroup() override { return effectsGroup; }
    int32_t GetPlayerFighterSlot() override { return playerFighterSlot; }
    void CountPlayerKill() override { ++playerKills; }
    int32_t GetMultiplayerMapKind() override { return multiplayerMapKind; }
    void SetPlayerViewMode(int32_t mode) override { viewMode = mode; }
    SharedString GetPlayerFighterType() override { return playerFighterType; }
    void EndLevel(bool passed) override { levelEnds.push_back(passed); }

    RecordingGameScreen gameScreen;
    RecordingLoadingScreen loadingScreen;
    SoundGroup* effectsGroup = nullptr;
    int32_t playerFighterSlot = 0;
    int32_t playerKills = 0;
    int32_t multiplayerMapKind = -1;
    int32_t viewMode = -1;
    SharedString playerFighterType;
    std::vector<bool> levelEnds;
};

// The application stand-in of a network game: as the recording one, with a score table.
class ScoringGameApp final : public zk::testing::NeutralGameApp {
public:
    GameScreen* GetGameScreen() override { return &gameScreen; }
    MissionLoadingScreen* GetMissionLoadingScreen() override { return &loadingScreen; }
    SoundGroup* GetEffectsGroup() override { return nullptr; }
    // The caller gets the array itself, so its writes show up in `scores`. Valid indices are 0 to
    // 15, and all entries start at zero.
    int32_t* GetScoreTable() override { return scores.data(); }

    RecordingGameScreen gameScreen;
    RecordingLoadingScreen loadingScreen;
    std::array<int32_t, 16> scores{};
};

// Creators of the stand-ins above, each logging "create <what> <arguments>" when it runs, the
// reporters logging their reports, and the application stand-in (which the caller keeps).
inline GameServices RecordingServices(WorldCallLog* log, RecordingGameApp* app = nullptr)
{
    GameServices s;
    // The log pointer is captured by value, so the creators stay usable after this function
    // returns, as long as the log itself exists. The creation text comes before any text of the
    // new object.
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
        // The string must match the template argument, since it alone tells this manager's texts
        // from those of the bomb and SAM-rocket managers.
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
    // Name and position are logged as asked for, before Place: a turret Gun1 at the origin gives
    // "create GunTurret Gun1 (0, 0, 0)".
    s.gunTurret = [log](const SharedString& name, const Vector3& position) {
        log->push_back("create GunTurret " + std::string(name.View()) + " " + FormatVector(position));
        return std::make_unique<RecordingGunTurret>(log, "GunTurret", name, position);
    };
    s.samSite = [log](const SharedString& name, const Vector3& position) {
        log->push_back("create SamSite " + std::string(name.View()) + " " + FormatVector(position));
        return std::make_unique<RecordingSamSite>(log, "SamSite", name, position);
    };
    // Side, name and kind are joined by spaces, as in "Mission::ReportKill 1 Alpha 2".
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
    explicit ScopedRecordingServices(RecordingGameApp* app = nullptr) : app_(app)
    {
        // Globals go first, so objects left by an earlier case are dropped before the new creators
        // are in place.
        ResetGameGlobals();
        InstallGameServices(RecordingServices(&log, app));
    }
    // The body runs while `log` and `ships` still exist, so globals that log as they are torn down
    // have a valid log. Empty services then replace the creators, which hold the address of that
    // log.
    ~ScopedRecordingServices()
    {
        ResetGameGlobals();
        InstallGameServices(GameServices{});
    }
    // The installed creators point at this object's own log and ships, so a copy would neither
    // feed them nor be fed, and its destructor would clear the services too early.
    ScopedRecordingServices(const ScopedRecordingServices&) = delete;
    ScopedRecordingServices& operator=(const ScopedRecordingServices&) = delete;

    // Valid only after the world has made its mission runner through these services: the pointer
    // is dereferenced unchecked, and the cast relies on the type made by the recording creator.
    RecordingMissionRunner& Runner() { return static_cast<RecordingMissionRunner&>(*Globals().missionRunner); }
    RecordingFighterManager& Fighters()
    {
        return static_cast<RecordingFighterManager&>(*Globals().fighterManager);
    }

    // Adds Ship::Create from the pool below, which lives as long as this object.
    void InstallShips()
    {
        // Builds a full new set with the same log and application and installs it in place of the
        // first; the log keeps what it already holds.
        GameServices s = RecordingServices(&log, app_);
        s.ship = [this](const SharedString& typeName, const SharedString& name, int32_t side) {
            return ships.Create(&log, typeName, name, side);
        };
        InstallGameServices(std::move(s));
    }

    WorldCallLog log;
    RecordingShipPool ships;

private:
    RecordingGameApp* app_;
};

} // namespace zk::testing
