#pragma once

#include "engine/core/SharedString.h"
#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"
#include "game/world/GameEntity.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zk {

class GroundExplosion;
class Mesh;
class SpriteRenderer;
class Target;
class TextureHandle;
class WorldBase;

// A mission target model on the ground: it exists to be destroyed and to tell the mission.
// Targets are pooled by model name and never deleted.
class StaticTarget : public GameEntity {
public:
    static constexpr float FullHealth = 400.0f;
    static constexpr int32_t UserValue = 0x10;
    static constexpr int32_t KillKind = 5;

    StaticTarget(const SharedString& name, const SharedString& modelName);
    ~StaticTarget() override;
    StaticTarget(const StaticTarget&) = delete;
    StaticTarget& operator=(const StaticTarget&) = delete;

    static StaticTarget* Spawn(const SharedString& name, const SharedString& modelName, const Vector3* offset);
    static StaticTarget* Find(const SharedString& name);
    static bool IsAlive(const SharedString& name);
    // Marks of the living targets around the player's fighter, through the engine's sprite renderer.
    static void DrawRadarDots(float x, float y, float radius, float scale);
    static void DrawRadarDots(SpriteRenderer* renderer, float x, float y, float radius, float scale);
    static void ReleaseAll();

    bool HasModel(const SharedString& name) const;
    void Rearm(const SharedString& newName);

    uint32_t Update(WorldBase* world, Camera* camera) override;
    int QueryVisibility(WorldBase* world, Camera* camera) override;
    void Render(WorldBase* world, Camera* camera) override;
    void OnAdding(WorldBase*) override {}
    void OnAdded(WorldBase*) override {}
    void OnRemoving(WorldBase*) override {}
    void OnRemoved(WorldBase*) override {}
    int GetBodyCount() override { return 1; }
    bool GetBody(int index, RigidBody*& out) override;

    // Reports the destruction at the first contact after the health fell to 0 or below.
    bool OnContact(CollisionObject* self);

    // Set by whoever owns them: the scene targets join and leave, and the blast of a destruction.
    static WorldBase* scene;
    static GroundExplosion* explosions;

    static std::vector<StaticTarget*>& Pool();
    static std::vector<StaticTarget*>& Active();
    // Targets made so far; they live until process exit (tests may drop them all at once).
    static void DestroyAllForTests();

    Target* GetTarget() const { return target_.get(); }

    RigidBody* body = nullptr;
    SharedString name;
    SharedString modelName;
    bool destroyed = false;
    Mesh* mesh = nullptr;

private:
    class ContactListener : public CollisionListener {
    public:
        explicit ContactListener(StaticTarget* owner) : owner_(owner) { mask = MaskOnContact; }
        bool OnContact(CollisionObject* self, CollisionObject*, Vector3*, Vector3*, float*) override
        {
            return owner_->OnContact(self);
        }

    private:
        StaticTarget* owner_;
    };

    ContactListener contactListener_{this};
    std::unique_ptr<Target> target_;

    static std::map<std::string, StaticTarget*>& NameMap();
    static std::vector<std::unique_ptr<StaticTarget>>& Made();
    static TextureHandle* radarTexture_;
    static bool radarLoaded_;
};

} // namespace zk
