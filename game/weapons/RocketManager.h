#pragma once

#include "game/world/GameEntity.h"
#include "game/world/WeaponManagers.h"

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"
#include "engine/physics/RigidBody.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class Camera;
class CollisionObject;
class CollisionSphere;
class Mesh;
class Target;
}

namespace zk::weapons {

class RocketFlights;
class RocketLauncher;

// What tells the SAM rockets from the fighters' rockets; everything else is one code.
struct RocketSettings {
    float reloadInterval = 2.0f;
    // Kinds from this one on keep their target and burst in the air when their time runs out.
    int32_t firstGuidedKind = 1;
    // The rocket sphere's collision flags and category bits.
    uint8_t sphereFlags = 0;
    int32_t categoryBits = 0x01;
    // Objects with any of these category bits are never touched.
    int32_t ignoredCategories = 0;
    // Share of the distance to the aim point pulled per second of frame time.
    float homingRate = 3.0f;
    // The aim point lies where the target will be this many seconds on.
    float leadSeconds = 0.0f;
    // Detonates within this distance of its target's body without a contact; 0 never.
    float proximityFuse = 0.0f;
    float damage = 1100.0f;
    // Only live fighters with health left are hit; anything else is flown through.
    bool fightersOnly = false;
    // Flies through terrain, sea and static world geometry.
    bool crossesTerrain = false;
    // A hit starts a blast and plays its sound at the rocket; otherwise the sprite and the
    // sound go to the unit hit.
    bool blastOnHit = true;
    bool reportsKills = true;
    // Whether a hit's contact makes a joint.
    bool hitStands = true;
    // An unguided rocket is given its launch velocity again every frame.
    bool holdsLaunchVelocity = true;
    // A homing rocket flies at its launch speed towards its aim point, and its lead is no longer
    // than it takes to cover the distance at that speed; a flare draws it off for good. Without
    // it the pull alone steers: the velocity stays where the launch set it, so the rocket settles
    // launch speed over homing rate beyond its aim and never reaches a target it was not launched
    // straight at.
    bool fliesAtAim = false;
};

RocketSettings FighterRocketSettings();

// One rocket of a manager's pools.
struct Rocket {
    std::unique_ptr<ProjectileBody> body;
    CollisionSphere* sphere = nullptr;  // owned by the body
    CollisionObject* target = nullptr;  // what it homes on
    Target* targetUnit = nullptr;       // the unit of the target, when launched at one
    RocketLauncher* launcher = nullptr;
    float life = 0.0f;
    Vector3 previousPosition; // where it was drawn last frame, the trail's far end
    Vector3 launchVelocity;
    bool active = false;
    int32_t kind = 0;
    Vector3 position;  // listed as a focus point while it flies
    // Where it stood after the last update (or its launch): the proximity fuse looks along the
    // whole way flown since, which in a long frame is longer than the fuse is wide.
    Vector3 fuseFrom;
};

// The growing sphere an explosion leaves: it pushes aside what it overlaps.
struct Blast {
    float timeLeft = 0.0f;
    std::unique_ptr<RigidBody> body;
    CollisionSphere* sphere = nullptr;  // owned by the body
    Vector3 position;  // listed as a focus point while it lives
    float radius = 0.0f;
};

// A unit's rack of rockets: the reload clock and the mounts. Rockets start at the owner's
// reference point whatever the mount.
class RocketLauncher {
public:
    // With no manager given, the one in the world's rocket slot (when it is ours).
    RocketLauncher(CollisionObject* owner, int32_t side, std::vector<Vector3> mounts,
                   RocketFlights* manager = nullptr);
    virtual ~RocketLauncher();
    RocketLauncher(const RocketLauncher&) = delete;
    RocketLauncher& operator=(const RocketLauncher&) = delete;

    // Once a frame by the owner.
    void AdvanceReload(float dt) { reloadTimer += dt; }
    // False, with nothing played or launched, while reloading (or with no manager); otherwise the
    // launch sound of the kind, the next mount, one rocket launched, and true: the owner uses up
    // one round of the kind. The owner's velocity plays no part.
    bool Fire(CollisionObject* target, const Vector3& ownerVelocity, const Vector3& position,
              const Quaternion& orientation, float life, int32_t kind);
    bool IsReady() const { return reloadTimer > reloadInterval; }

    float reloadTimer = 0.0f;
    float reloadInterval;
    int32_t nextMount = 0;
    std::vector<Vector3> mounts;
    CollisionObject* owner;
    int32_t side;

protected:
    RocketLauncher(CollisionObject* owner, int32_t side, std::vector<Vector3> mounts, RocketFlights* manager,
                   float interval);
    // The manager in the world slot the launcher belongs to.
    virtual RocketFlights* InstalledManager() const;
    bool FireAt(CollisionObject* target, Target* unit, const Vector3& position, const Quaternion& orientation,
                float life, int32_t kind);

private:
    RocketFlights* manager_;
};

// Every rocket of one kind of launcher in the world: pools of rockets and blasts that only grow,
// guidance, hits, trails and drawing. The fighters' rockets and the SAM rockets are this one code
// with their own settings.
class RocketFlights : public GameEntity {
public:
    static constexpr int32_t PooledRockets = 20;
    static constexpr int32_t PooledBlasts = 20;
    static constexpr float LaunchSpeed = 3500.0f;
    static constexpr float SphereRadius = 60.0f;
    // Round the unit a rocket homes on, the ground does not stop it: the sphere's underside
    // meets flat ground this far short of the aim on a line of ten degrees.
    static constexpr float HomingGroundReach = 360.0f;
    static constexpr float RocketMass = 20.0f;
    static constexpr float BlastGrowth = 20.0f;
    static constexpr float TrailStep = 12.0f;

    explicit RocketFlights(const RocketSettings& settings);
    ~RocketFlights() override;
    RocketFlights(const RocketFlights&) = delete;
    RocketFlights& operator=(const RocketFlights&) = delete;

    // One rocket from position + offset along the orientation's nose at 3500 a second. The
    // target (and its unit) is kept only for the guided kinds.
    void Launch(RocketLauncher* launcher, CollisionObject* target, Target* unit, int32_t side,
                const Vector3& ownerVelocity, const Vector3& position, const Quaternion& orientation,
                const Vector3& offset, float life, int32_t kind);
    void UpdateFlights(float frameTime);
    void RenderFlights();
    // Ignored unless 0 <= index < the number of active rockets.
    void RemoveRocket(int32_t index);
    void ClearFlights();
    // The sphere's radius: scale times the rocket mesh's bounding radius.
    void SetBlastRadius(Blast& blast, float scale);

    bool IgnoreCollision(CollisionObject* self, CollisionObject* other);
    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                   float* depth);

    float MeshRadius() const { return meshRadius_; }
    const RocketSettings& Settings() const { return settings_; }

    std::vector<std::unique_ptr<Rocket>> active;
    std::vector<std::unique_ptr<Rocket>> freeRockets;
    std::vector<std::unique_ptr<Blast>> activeBlasts;
    std::vector<std::unique_ptr<Blast>> freeBlasts;
    Mesh* mesh = nullptr;

    // The sounds: launches by kind, and the explosion.
    static const char* LaunchSound(int32_t kind);
    static constexpr const char* ExplosionSound = "Explosion.wav";

private:
    class Listener : public CollisionListener {
    public:
        explicit Listener(RocketFlights* owner) : owner_(owner) {}
        bool IgnoreCollision(CollisionObject* self, CollisionObject* other) override
        {
            return owner_->IgnoreCollision(self, other);
        }
        bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                       float* depth) override
        {
            return owner_->OnContact(self, other, position, normal, depth);
        }

    private:
        RocketFlights* owner_;
    };

    std::unique_ptr<Rocket> BuildRocket();
    std::unique_ptr<Blast> BuildBlast();
    // A blast of that many seconds at the point, with its sound.
    void StartBlast(const Vector3& at, float time);
    void EndBlast(size_t index);
    int32_t IndexOf(const CollisionObject* self) const;

    RocketSettings settings_;
    float meshRadius_ = 0.0f;
    Listener listener_{this};
};

// The world's rocket slot: the fighters' rockets.
class RocketManager final : public zk::RocketManager, public RocketFlights {
public:
    // The pool size the world passes is not used: the pools start at 20 and grow.
    explicit RocketManager(int32_t poolSize = 0);
    using RocketFlights::Render;
    using RocketFlights::Update;
    void Update(Camera* camera, float frameTime) override;
    void Render() override;
    void ClearAll() override;

    // The manager in the world's rocket slot, when it is this class.
    static RocketManager* Installed();
};

} // namespace zk::weapons
