#pragma once

#include "game/world/WeaponManagers.h"

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {
class CollisionSphere;
class Mesh;
class ProjectileBody;
class Target;
struct ShaderVars;
}

namespace zk::weapons {

class BombLauncher;

// Every bomb in the world, the blasts of their bursts and the swelling explosion shells. A bomb
// is a heavy falling sphere that bursts on any contact; its blast is a bare sphere that grows for
// a second and costs every live unit it touches health at each contact.
class BombManager : public zk::BombManager {
public:
    static constexpr int32_t PoolSize = 20;
    static constexpr float BombRadius = 30.0f;
    static constexpr float BombMass = 100.0f;
    static constexpr int32_t Category = 0x21;  // bit 0 lets it hit map objects, 0x20 marks bombs and blasts
    static constexpr int32_t WeaponCode = 5;
    static constexpr float BlastGrowth = 50.0f;
    static constexpr float BlastTime = 1.0f;
    static constexpr float ContactDamage = 1000.0f;
    static constexpr float NetworkHitDamage = 1100.0f;
    static constexpr float ExplosionStart = 10.0f;
    static constexpr float ExplosionMaximum = 900.0f;
    static constexpr float ExplosionGrowth = 90000.0f;  // squared size per second
    static constexpr int ShellCount = 9;

    struct Bomb {
        std::unique_ptr<ProjectileBody> body;  // owns its sphere
        CollisionObject* target = nullptr;
        BombLauncher* launcher = nullptr;
        float life = 0.0f;
        Vector3 previousPosition;
        Vector3 launchVelocity;
        bool active = false;
        Vector3 position;  // a focus point while it falls
    };
    struct Blast {
        float timeLeft = 0.0f;
        std::unique_ptr<CollisionSphere> sphere;
        Vector3 position;  // a focus point while it lives
        float drawnRadius = 0.0f;
    };
    struct Explosion {
        Vector3 position;
        float size = ExplosionStart;
        float maximum = ExplosionMaximum;
        float growth = ExplosionGrowth;
    };

    // The count is the world's and is not used: the pools start at PoolSize and grow.
    explicit BombManager(int32_t poolSize);
    ~BombManager() override;
    BombManager(const BombManager&) = delete;
    BombManager& operator=(const BombManager&) = delete;

    // The manager in the world's slot, or null.
    static BombManager* Installed();

    void Launch(BombLauncher* launcher, CollisionObject* target, int32_t side, const Vector3& ownerVelocity,
                const Vector3& position, const Quaternion& orientation, const Vector3& offset, float life,
                int32_t kind);
    void Update(Camera* camera, float frameTime) override;
    void Render() override;
    void ClearAll() override;
    // Out of play; an index outside the active list is ignored.
    void RemoveBomb(int32_t index);
    // The sphere's radius becomes scale times the bomb mesh's radius.
    void SetBlastRadius(CollisionSphere* sphere, float scale) const;
    // A launcher going away: the falling bombs of every live manager keep no pointer to it.
    static void ForgetLauncherEverywhere(const BombLauncher* launcher);

    bool IgnoreCollision(CollisionObject* self, CollisionObject* other);
    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                   float* depth);

    float MeshRadius() const { return meshRadius_; }
    // Once, in 3D at the point, heard from 10000 to 50000, at the effects volume.
    static void PlaySound(const char* name, const Vector3& at);

    std::vector<Bomb*> activeBombs;
    std::vector<Bomb*> freeBombs;
    std::vector<Blast*> activeBlasts;
    std::vector<Blast*> freeBlasts;
    std::vector<Explosion*> activeExplosions;
    std::vector<Explosion*> freeExplosions;
    float blastGrowth = BlastGrowth;
    Mesh* bombMesh = nullptr;       // the factory's
    Mesh* explosionMesh = nullptr;  // the factory's; every explosion draws its shells with it
    ShaderVars* fader = nullptr;    // the explosion mesh's "Fader" set; null when it has none

private:
    class Listener : public CollisionListener {
    public:
        explicit Listener(BombManager* owner) : owner_(owner)
        {
            mask = MaskIgnoreCollision | MaskOnContact;
        }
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
        BombManager* owner_;
    };

    void MakeBomb();
    void MakeBlast();
    void MakeExplosion();
    Bomb* TakeBomb();
    Blast* TakeBlast();
    Explosion* TakeExplosion();
    void EndBlast(size_t index);
    Bomb* ActiveBombOf(const CollisionObject* object) const;
    Blast* ActiveBlastOf(const CollisionObject* object) const;
    // `self` is the bomb's sphere, `contact` the point it touched (null when unknown).
    void BombHit(Bomb* bomb, CollisionObject* self, CollisionObject* other, Target* target, const Vector3* contact);

    // The live managers, linked through themselves, so that a launcher going away at any time
    // (also after the world's slot was emptied) reaches them.
    inline static BombManager* firstLive_ = nullptr;
    BombManager* nextLive_ = nullptr;

    Listener listener_{this};
    float meshRadius_ = 0.0f;
    std::vector<std::unique_ptr<Bomb>> bombs_;
    std::vector<std::unique_ptr<Blast>> blasts_;
    std::vector<std::unique_ptr<Explosion>> explosions_;
};

} // namespace zk::weapons
