/*
 * Runs bombs from release to burst, and the blasts and shells that follow. Launch takes a pooled
 * record and puts its body into the physics world. Contact goes through the listener to OnContact
 * and BombHit, which start a blast in the world and an explosion; a life that runs out is ended by
 * Update with a blast outside the world and no explosion. Update also grows blasts and explosions
 * until they return to their free lists. The private vectors own the records, while the active and
 * free lists hold plain pointers.
 */
#include "game/weapons/BombManager.h"

#include "game/weapons/BombLauncher.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameAppServices.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/GameServices.h"
#include "game/world/MeshBatch.h"
#include "game/world/Particle.h"
#include "game/world/SpriteExplosionEmitter.h"
#include "game/world/Target.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/core/Matrix.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Mesh.h"
#include "engine/render/ShaderVars.h"
#include "engine/render/TransformStack.h"
#include "engine/services/EngineServices.h"

#include <algorithm>
#include <cmath>

namespace zk::weapons {

namespace {

TransformStack* Stack()
{
    const Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    return facility != nullptr ? facility->transformStack : nullptr;
}

Mesh* LoadMesh(const char* name)
{
    MeshFactory* factory = MeshFactory::Instance();
    return factory != nullptr ? factory->Get(SharedString(name), true) : nullptr;
}

// The named set only when the mesh really has one: without it the shells draw unfaded.
ShaderVars* NamedSet(Mesh* mesh, const char* name)
{
    if (mesh == nullptr)
        return nullptr;
    for (const NamedShaderVars& set : mesh->namedSets)
        if (set.name == name)
            return set.vars.get();
    return nullptr;
}

bool NetworkGame()
{
    return InstalledNetClient() != nullptr;
}

void Burst(const Vector3& at)
{
    if (SpriteExplosionEmitter* sprites = Globals().spriteExplosionEmitter.get())
        if (Particle* p = sprites->Acquire(1))
            p->position = at;
}

// Only the pointer changes lists, so addresses inside a record stay valid. Freed records join the
// back and the Take methods use the front, so the one free longest is reused first. The index must
// lie inside the source list.
template <class T>
void MoveRecord(std::vector<T*>& from, size_t index, std::vector<T*>& to)
{
    to.push_back(from[index]);
    from.erase(from.begin() + std::ptrdiff_t(index));
}

} // namespace

BombManager::BombManager(int32_t)
{
    nextLive_ = firstLive_;
    firstLive_ = this;
    // The meshes come before the pools because MakeBomb reads meshRadius_ for the inertia. Without
    // a bomb mesh or its frames the radius stays 0: bombs skip that call and blasts get radius 0.
    bombMesh = LoadMesh("Models\\bomb.ZKM");
    if (bombMesh != nullptr && !bombMesh->frames.empty())
        meshRadius_ = bombMesh->frames[0].bounds.radius;
    explosionMesh = LoadMesh("Models\\Explosion.ZKM");
    fader = NamedSet(explosionMesh, "Fader");
    for (int32_t i = 0; i < PoolSize; ++i) {
        MakeBomb();
        MakeBlast();
        MakeExplosion();
    }
}

// Members are destroyed in reverse order of declaration, so the spheres in blasts_ and bombs_ go
// before the listener_ they were given; keep listener_ declared ahead of them.
BombManager::~BombManager()
{
    // The bodies leave the physics world with their destructors; the focus list keeps no
    // pointer into the records.
    for (Bomb* b : activeBombs)
        MeshBatch::RemoveFocusPoint(&b->position);
    for (Blast* b : activeBlasts)
        MeshBatch::RemoveFocusPoint(&b->position);
    for (BombManager** link = &firstLive_; *link != nullptr; link = &(*link)->nextLive_)
        if (*link == this) {
            *link = nextLive_;
            break;
        }
}

void BombManager::PlaySound(const char* name, const Vector3& at)
{
    AudioFacility* audio = Audio();
    if (audio == nullptr)
        return;
    float volume = EffectsGroup().GetVolume();
    if (GameAppServices* app = InstalledGameServices().app)
        if (SoundGroup* group = app->GetEffectsGroup())
            volume = group->GetVolume();
    audio->PlaySound3D(SharedString(name), &at, 10000.0f, 50000.0f, volume);
}

BombManager* BombManager::Installed()
{
    return dynamic_cast<BombManager*>(Globals().bombManager.get());
}

// Records past the pool are built like the pooled ones, so that they behave the same.
void BombManager::MakeBomb()
{
    auto made = std::make_unique<Bomb>();
    auto* sphere = new CollisionSphere(BombRadius);
    made->body = std::make_unique<ProjectileBody>(sphere);
    ProjectileBody* body = made->body.get();
    body->SetMass(BombMass);
    if (meshRadius_ > 0.0f)
        body->SetSphereInertia(meshRadius_);
    sphere->SetFlag(CollisionFlags::Heavy | CollisionFlags::AlwaysCollide, true);
    sphere->userValue = Category;
    sphere->AddListener(&listener_);
    // A falling bomb may cover more than a unit is wide in a long frame: each step meets it along
    // the way it fell.
    sphere->SetSwept(true);
    body->owner = OwnerTag{OwnerKind::Projectile, body};
    sphere->owner = body->owner;
    // Pooled bombs wait kinematic and disabled; Launch undoes this and RemoveBomb restores it.
    body->SetKinematic();
    body->Disable();
    freeBombs.push_back(made.get());
    bombs_.push_back(std::move(made));
}

void BombManager::MakeBlast()
{
    auto made = std::make_unique<Blast>();
    made->sphere = std::make_unique<CollisionSphere>(BombRadius);
    made->sphere->SetFlag(CollisionFlags::Kinematic | CollisionFlags::AlwaysCollide, true);
    made->sphere->userValue = Category;
    made->sphere->AddListener(&listener_);
    freeBlasts.push_back(made.get());
    blasts_.push_back(std::move(made));
}

void BombManager::MakeExplosion()
{
    explosions_.push_back(std::make_unique<Explosion>());
    freeExplosions.push_back(explosions_.back().get());
}

// With all 20 pooled bombs in flight a new one is made and stays in the pool for good. Some fields
// keep their last values, so the caller must set them.
BombManager::Bomb* BombManager::TakeBomb()
{
    if (freeBombs.empty())
        MakeBomb();
    MoveRecord(freeBombs, 0, activeBombs);
    return activeBombs.back();
}

BombManager::Blast* BombManager::TakeBlast()
{
    if (freeBlasts.empty())
        MakeBlast();
    MoveRecord(freeBlasts, 0, activeBlasts);
    return activeBlasts.back();
}

BombManager::Explosion* BombManager::TakeExplosion()
{
    if (freeExplosions.empty())
        MakeExplosion();
    MoveRecord(freeExplosions, 0, activeExplosions);
    return activeExplosions.back();
}

void BombManager::Launch(BombLauncher* launcher, CollisionObject* target, int32_t side, const Vector3& ownerVelocity,
                         const Vector3& position, const Quaternion& orientation, const Vector3& offset, float life,
                         int32_t kind)
{
    Bomb* b = TakeBomb();
    ProjectileBody* body = b->body.get();
    b->launcher = launcher;
    CollisionObject* sphere = body->collisionObject;
    sphere->filter.clear();
    // The bomb starts at its owner's own position, so without this filter entry it could burst on
    // the craft that drops it.
    if (launcher != nullptr && launcher->owner != nullptr)
        sphere->filter.push_back(launcher->owner);
    body->SetPosition(position + offset);
    body->SetOrientation(orientation);
    // A pooled body is drawn from its release, not swept there from where it last was.
    body->ResetDrawnPose();
    body->GetPosition(b->previousPosition);
    b->launchVelocity = ownerVelocity;
    body->SetLinearVelocity(ownerVelocity);
    body->SetAngularVelocity(Vector3(0.0f, 0.0f, 0.0f));
    body->Enable();
    body->ClearKinematic();
    body->AddToWorld();
    body->GetPosition(b->position);
    // The list is given the address of this field, which is why Update refreshes the field and why
    // RemoveBomb or the destructor must withdraw it.
    MeshBatch::AddFocusPoint(&b->position);
    b->life = life;
    b->target = kind == 2 ? target : nullptr;
    body->side = side;
    body->weaponCode = WeaponCode;
    b->active = true;
}

// Takes back what Launch set up, then returns the record to the pool. Later bombs move down one
// place: after removing index 3, the old bomb 4 is at 3.
void BombManager::RemoveBomb(int32_t index)
{
    if (index < 0 || size_t(index) >= activeBombs.size())
        return;
    Bomb* b = activeBombs[size_t(index)];
    ProjectileBody* body = b->body.get();
    b->active = false;
    b->target = nullptr;
    body->SetKinematic();
    body->Disable();
    body->RemoveFromWorld();
    body->SetLinearVelocity(Vector3(0.0f, 0.0f, 0.0f));
    body->SetAngularVelocity(Vector3(0.0f, 0.0f, 0.0f));
    body->collisionObject->filter.clear();
    b->life = 0.0f;
    b->launcher = nullptr;
    MeshBatch::RemoveFocusPoint(&b->position);
    MoveRecord(activeBombs, size_t(index), freeBombs);
}

// Serves air bursts too, whose sphere never joined the world. The index is not checked, so it must
// lie inside the active list.
void BombManager::EndBlast(size_t index)
{
    Blast* blast = activeBlasts[index];
    blast->sphere->RemoveFromWorld();
    MeshBatch::RemoveFocusPoint(&blast->position);
    MoveRecord(activeBlasts, index, freeBlasts);
}

void BombManager::SetBlastRadius(CollisionSphere* sphere, float scale) const
{
    if (sphere != nullptr)
        sphere->SetRadius(scale * meshRadius_);
}

void BombManager::ClearAll()
{
    while (!activeBombs.empty())
        RemoveBomb(0);
    while (!activeBlasts.empty())
        EndBlast(0);
}

// Walks every record, pooled ones included. BombHit reads the launcher's owner, so a pointer left
// behind would be followed after the launcher is gone.
void BombManager::ForgetLauncherEverywhere(const BombLauncher* launcher)
{
    for (BombManager* m = firstLive_; m != nullptr; m = m->nextLive_)
        for (const auto& b : m->bombs_)
            if (b->launcher == launcher)
                b->launcher = nullptr;
}

void BombManager::Update(Camera*, float frameTime)
{
    for (size_t i = 0; i < activeBombs.size(); ++i) {
        Bomb* b = activeBombs[i];
        b->life -= frameTime;
        b->body->GetPosition(b->position);
        if (b->life < 0.0f) {
            // A burst in the air: sprite, sound and a blast that stays out of the physics world.
            const Vector3 at = b->position;
            RemoveBomb(int32_t(i));
            Burst(at);
            PlaySound("Explosion.wav", at);
            Blast* blast = TakeBlast();
            blast->timeLeft = BlastTime;
            blast->position = at;
            blast->drawnRadius = meshRadius_;
            blast->sphere->filter.clear();
            // The sphere is placed although it stays outside the world, because the blast loop
            // below reads the blast's position back from it at each step.
            blast->sphere->SetPosition(at);
            SetBlastRadius(blast->sphere.get(), 1.0f);
            MeshBatch::AddFocusPoint(&blast->position);
            return;
        }
    }

    // The index moves on only past a blast that stays, since EndBlast brings the next one into its
    // place.
    for (size_t i = 0; i < activeBlasts.size();) {
        Blast* blast = activeBlasts[i];
        if (blast->timeLeft > 0.0f) {
            // Uses the time left before this frame is taken off. With the default growth of 50,
            // 1.0 left gives scale 1, 0.5 gives 26 and 0.1 gives 46. A blast whose time runs out
            // here is ended by a later update.
            const float scale = (1.0f - blast->timeLeft) * blastGrowth + 1.0f;
            blast->timeLeft -= frameTime;
            blast->sphere->GetPosition(blast->position);
            blast->drawnRadius = scale * meshRadius_;
            SetBlastRadius(blast->sphere.get(), scale);
            ++i;
        } else {
            EndBlast(i);
        }
    }

    for (size_t i = 0; i < activeExplosions.size();) {
        Explosion* e = activeExplosions[i];
        // The square of the size grows evenly, so the shells swell fast at first and slower later.
        // With the default values a 0.1 second step takes size 10 to sqrt(100 + 9000), about 95,
        // and the next to about 135; 900 takes about 9 seconds.
        const float grown = e->size * e->size + e->growth * frameTime;
        if (grown > e->maximum * e->maximum) {
            e->size = e->maximum;
            MoveRecord(activeExplosions, i, freeExplosions);
        } else {
            e->size = std::sqrt(grown);
            ++i;
        }
    }
}

void BombManager::Render()
{
    TransformStack* stack = Stack();
    for (Bomb* b : activeBombs) {
        // Drawn between the last two physics steps.
        const Vector3 p = b->body->GetDrawnPosition();
        const Quaternion q = b->body->GetDrawnOrientation();
        if (stack != nullptr && bombMesh != nullptr) {
            Matrix m;
            q.ToMatrix(m);
            m.SetTranslation(p.x, p.y, p.z);
            stack->Push();
            stack->PreMultiply(m);
            bombMesh->Render();
            stack->Pop();
        }
        b->previousPosition = b->position;
    }

    if (stack == nullptr || explosionMesh == nullptr)
        return;
    for (Explosion* e : activeExplosions) {
        // Nine nested shells, the inner ones the most opaque; the whole fades as it swells.
        const float fade = std::sqrt(std::max(0.0f, 1.0f - e->size / e->maximum));
        for (int i = 1; i <= ShellCount; ++i) {
            // The square root nests the shells: at size 225, shell 1 is drawn at 225, shell 4 at
            // 112.5 and shell 9 at 75.
            const float scale = e->size / std::sqrt(float(i));
            if (fader != nullptr) {
                // The alpha fits one byte, as 9 * 25.5 is cut to 229. At size 225 of 900 the fade
                // is about 0.866, so shell 1 gets 22 and shell 9 gets 198. All explosions share
                // this set, so it is written before each draw.
                const auto alpha = uint32_t(float(i) * fade * 25.5f);
                fader->textureFactor = (alpha << 24) | 0x00FFFFFFu;
            }
            Matrix m;
            m.SetScale(scale, scale, scale);
            m.SetTranslation(e->position.x, e->position.y, e->position.z);
            stack->Push();
            stack->PreMultiply(m);
            explosionMesh->Render();
            stack->Pop();
        }
    }
}

bool BombManager::IgnoreCollision(CollisionObject*, CollisionObject* other)
{
    // Bombs and blasts carry 0x21 themselves, and 0x21 & 0x20 is not zero, so they pass through
    // one another.
    return other != nullptr && (other->userValue & 0x20) != 0;
}

// Finds only bombs in play. Once BombHit has returned a bomb to the pool, a further contact of its
// sphere gives null here and cannot burst it twice.
BombManager::Bomb* BombManager::ActiveBombOf(const CollisionObject* object) const
{
    for (Bomb* b : activeBombs)
        if (b->body->collisionObject == object)
            return b;
    return nullptr;
}

BombManager::Blast* BombManager::ActiveBlastOf(const CollisionObject* object) const
{
    for (Blast* b : activeBlasts)
        if (b->sphere.get() == object)
            return b;
    return nullptr;
}

bool BombManager::OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                            float* depth)
{
    // Every contact of a bomb or a blast costs a live unit; projectiles belong to no target.
    Target* target = Target::FromBody(other->GetRigidBody());
    // This comes before BombHit, which therefore starts from the health already lowered here.
    if (target != nullptr)
        target->SetHealth(target->GetHealth(other) - ContactDamage, other, false);

    // An object without an owning body has its contact listeners called from here, with the two
    // objects swapped so that each listener gets its own object first.
    if (other->ownerBody == nullptr)
        for (size_t i = 0; i < other->listeners.size(); ++i) {
            CollisionListener* l = other->listeners[i];
            if ((l->mask & CollisionListener::MaskOnContact) != 0)
                l->OnContact(other, self, position, normal, depth);
        }

    if (Bomb* bomb = ActiveBombOf(self)) {
        BombHit(bomb, self, other, target, position);
        return true;
    }
    if (Blast* blast = ActiveBlastOf(self)) {
        // A map object in a blast takes a heavy hit at each contact.
        if (other->ownerBody != nullptr)
            for (size_t i = 0; i < other->listeners.size(); ++i) {
                CollisionListener* l = other->listeners[i];
                if ((l->mask & CollisionListener::MaskOnTouch) != 0)
                    l->OnTouch(other, blast->sphere.get());
            }
    }
    return true;
}

void BombManager::BombHit(Bomb* bomb, CollisionObject* self, CollisionObject* other, Target* target,
                          const Vector3* contact)
{
    // Met along its way, it bursts where it was when it touched, not where the frame left it.
    Vector3 at;
    if (contact == nullptr || !self->PlaceOnWay(other, *contact, at))
        bomb->body->GetPosition(at);
    Burst(at + Vector3(0.0f, 100.0f, 0.0f));

    Blast* blast = TakeBlast();
    blast->timeLeft = BlastTime;
    PlaySound("Explosion.wav", at);
    blast->position = at;
    blast->drawnRadius = meshRadius_;
    MeshBatch::AddFocusPoint(&blast->position);
    CollisionSphere* sphere = blast->sphere.get();
    // A reused sphere starts small again and forgets its last bomber.
    sphere->filter.clear();
    SetBlastRadius(sphere, 1.0f);
    sphere->SetPosition(at);
    sphere->AddToWorld();
    BombLauncher* launcher = bomb->launcher;
    if (launcher != nullptr && launcher->owner != nullptr)
        sphere->filter.push_back(launcher->owner);

    Explosion* explosion = TakeExplosion();
    explosion->position = at;
    // The start values must be set again: a reused record comes back at its maximum size and would
    // be retired by the next update.
    explosion->size = ExplosionStart;
    explosion->maximum = ExplosionMaximum;
    explosion->growth = ExplosionGrowth;

    // In a network game a direct hit costs a further 1100 while the launcher still exists. From
    // 1500, OnContact asks for 500 and this asks for -600. The kill is sent only when this second
    // hit takes health from above zero to zero or below.
    if (target != nullptr && launcher != nullptr && NetworkGame()) {
        const float before = target->GetHealth(other);
        target->SetHealth(before - NetworkHitDamage, other, false);
        if (before > 0.0f && target->GetHealth(other) <= 0.0f)
            if (FighterManager* fighters = Globals().fighterManager.get()) {
                Target* bomberTarget =
                    launcher->owner != nullptr ? Target::FromBody(launcher->owner->GetRigidBody()) : nullptr;
                Fighter* bomber = bomberTarget != nullptr ? fighters->FindFighter(bomberTarget) : nullptr;
                Fighter* victim = fighters->FindFighter(target);
                if (bomber != nullptr && victim != nullptr)
                    victim->SendKillBy(bomber->GetNetId(), victim->GetNetId());
            }
    }

    // Removal comes last, since it clears the record and frees it for reuse. For a bomb no longer
    // active the index would equal the list's size, which RemoveBomb ignores.
    const auto index = std::find(activeBombs.begin(), activeBombs.end(), bomb) - activeBombs.begin();
    RemoveBomb(int32_t(index));
}

} // namespace zk::weapons
