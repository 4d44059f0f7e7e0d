#pragma once

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zk {

class BombManager;
class CloudField;
class Crosshair;
class Debris;
class FighterManager;
class FireEmitter;
class FlareEmitter;
class GroundExplosion;
class GroundHitEmitter;
class LensFlare;
class SmallSmokeTrail;
class SmokeEmitter;
class SmokeTrail;
class SpriteExplosionEmitter;
class WorldSmokeEmitter;
class GameAppServices;
class NetClient;
class GunTurret;
class MissionRunner;
class RocketManager;
class SamRocketManager;
class SamSite;
class Ship;
class TracerManager;
class World;

// What the program's wiring installs before it builds the World: the creators of the objects the
// world makes but the units and the application define, the mission's reporters and the
// application. Every entry is required: the program checks them all at start (MissingService)
// and does not start without one. Tests of the world alone may leave out what their case does not
// reach; the World then makes nothing for an empty creator.
struct GameServices {
    std::function<std::unique_ptr<MissionRunner>(World* world)> missionRunner;
    std::function<std::unique_ptr<FighterManager>(World* world, int32_t count)> fighterManager;
    std::function<std::unique_ptr<TracerManager>()> tracerManager;
    std::function<std::unique_ptr<RocketManager>(int32_t poolSize)> rocketManager;
    std::function<std::unique_ptr<BombManager>(int32_t poolSize)> bombManager;
    std::function<std::unique_ptr<SamRocketManager>(int32_t poolSize)> samRocketManager;
    std::function<std::unique_ptr<Crosshair>()> crosshair;
    // Ship::Create: a pooled or new ship; the pool keeps it.
    std::function<Ship*(const SharedString& typeName, const SharedString& name, int32_t side)> ship;
    std::function<std::unique_ptr<GunTurret>(const SharedString& name, const Vector3& position)> gunTurret;
    std::function<std::unique_ptr<SamSite>(const SharedString& name, const Vector3& position)> samSite;
    std::function<void(int32_t side, const SharedString& name, int32_t kind)> reportKill;
    std::function<void(const SharedString& name)> reportObjectHit;
    GameAppServices* app = nullptr;
};

// Replaces what is installed (the program once at start-up; tests around each case).
void InstallGameServices(GameServices services);
const GameServices& InstalledGameServices();
// The in-game screen's network client, through the installed application: null in single player
// and without an application.
NetClient* InstalledNetClient();
// The name of the first entry left empty ("missionRunner", ..., "app"), or null when all are there.
const char* MissingService(const GameServices& services);

// The program-wide objects the World's constructor makes, each once, in a fixed order. They live
// until process exit; null until made (or, for the units' managers, when no creator was
// installed). Declared in construction order, so they go in reverse.
struct GameGlobals {
    GameGlobals();
    ~GameGlobals();
    GameGlobals(GameGlobals&&) noexcept;
    GameGlobals& operator=(GameGlobals&&) noexcept;

    std::unique_ptr<MissionRunner> missionRunner;
    std::unique_ptr<FighterManager> fighterManager;
    std::unique_ptr<FireEmitter> fireEmitter;
    std::unique_ptr<SmokeEmitter> smokeEmitter;
    std::unique_ptr<WorldSmokeEmitter> worldSmokeEmitter;
    std::unique_ptr<TracerManager> tracerManager;
    std::unique_ptr<RocketManager> rocketManager;
    std::unique_ptr<BombManager> bombManager;
    std::unique_ptr<SpriteExplosionEmitter> spriteExplosionEmitter;
    std::unique_ptr<SamRocketManager> samRocketManager;
    std::unique_ptr<FlareEmitter> flareEmitter;
    std::unique_ptr<GroundHitEmitter> groundHitEmitter;
    std::unique_ptr<SmokeTrail> smokeTrail;
    std::unique_ptr<SmallSmokeTrail> smallSmokeTrail;
    std::unique_ptr<CloudField> cloudField;
    std::unique_ptr<GroundExplosion> groundExplosion;
    std::unique_ptr<Crosshair> crosshair;
    std::unique_ptr<Debris> debris;
    // The mission start's sun flare: replaced at each mission, null when the sky has none.
    std::unique_ptr<LensFlare> lensFlare;
};

GameGlobals& Globals();
// Drops every global object, so that tests can build a World from scratch.
void ResetGameGlobals();

} // namespace zk
