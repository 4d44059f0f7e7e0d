#include "game/weapons/RocketManager.h"

#include "game/weapons/RocketTargets.h"
#include "game/world/FireEmitter.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameAppServices.h"
#include "game/world/interfaces/GameScreenInterface.h"
#include "game/world/FrameBlend.h"
#include "game/world/GameServices.h"
#include "game/world/GroundExplosion.h"
#include "game/world/MeshBatch.h"
#include "game/world/SmokeEmitter.h"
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
#include "engine/render/TransformStack.h"
#include "engine/services/EngineServices.h"

#include <algorithm>
#include <cmath>

namespace zk::weapons {

namespace {

constexpr float SoundNear = 10000.0f;
constexpr float SoundFar = 50000.0f;
// The blast of a hit is short; one that ends a flight in the air lasts a second.
constexpr float HitBlastSeconds = 0.1f;
constexpr float AirBlastSeconds = 1.0f;

// The in-game effects group's volume; the engine's own effects group before the game
// application is installed.
float EffectsVolume()
{
    if (GameAppServices* app = InstalledGameServices().app)
        if (SoundGroup* group = app->GetEffectsGroup())
            return group->GetVolume();
    return EffectsGroup().GetVolume();
}

void PlayOnce(const char* name, const Vector3& at)
{
    if (AudioFacility* audio = Audio())
        audio->PlaySound3D(SharedString(name), &at, SoundNear, SoundFar, EffectsVolume());
}

bool NetworkGame()
{
    return InstalledNetClient() != nullptr;
}

Fighter* FighterOf(Target* target)
{
    FighterManager* fighters = Globals().fighterManager.get();
    return fighters != nullptr && target != nullptr ? fighters->FindFighter(target) : nullptr;
}

void ExplosionSprite(const Vector3& at)
{
    if (SpriteExplosionEmitter* sprites = Globals().spriteExplosionEmitter.get())
        if (Particle* p = sprites->Acquire(1))
            p->position = at;
}

// The point of the segment from `a` to `b` nearest to `to`.
Vector3 ClosestOnSegment(const Vector3& a, const Vector3& b, const Vector3& to)
{
    const Vector3 ab = b - a;
    const float length = ab.Dot(ab);
    if (length <= 0.0f)
        return a;
    const float t = std::clamp((to - a).Dot(ab) / length, 0.0f, 1.0f);
    return a + ab * t;
}

Vector3 Turned(const Quaternion& q, const Vector3& v)
{
    Matrix r;
    q.ToMatrix(r);
    Vector3 out;
    r.TransformNormal(out, v);
    return out;
}

// The rocket mesh, shared by the managers: the factory hands out its cached mesh to the first
// request and clones to later ones, so one request serves them all and is given back by the last.
struct SharedRocketMesh {
    int users = 0;
    MeshFactory* factory = nullptr;
    Mesh* mesh = nullptr;
};

SharedRocketMesh& RocketMeshes()
{
    static SharedRocketMesh shared;
    return shared;
}

Mesh* TakeRocketMesh()
{
    SharedRocketMesh& s = RocketMeshes();
    if (s.users++ == 0) {
        s.factory = MeshFactory::Instance();
        s.mesh = s.factory != nullptr ? s.factory->Get(SharedString("Models\\Rocket.ZKM"), true) : nullptr;
    }
    return s.mesh;
}

void GiveBackRocketMesh()
{
    SharedRocketMesh& s = RocketMeshes();
    if (--s.users > 0)
        return;
    // A factory swapped out since (tests do) may be gone: only the one that gave it takes it back.
    if (s.mesh != nullptr && s.factory != nullptr && MeshFactory::instance == s.factory)
        s.factory->ReleaseResource(s.mesh);
    s = SharedRocketMesh{};
}

// Every manager that exists, so that a launcher going away can be forgotten by its rockets.
std::vector<RocketFlights*>& LiveManagers()
{
    // Never destroyed: managers held by the program's globals go after function statics.
    static auto* live = new std::vector<RocketFlights*>;
    return *live;
}

TransformStack* Stack()
{
    const Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    return facility != nullptr ? facility->transformStack : nullptr;
}

} // namespace

RocketSettings FighterRocketSettings()
{
    RocketSettings s;
    s.fliesAtAim = true;
    return s;
}

// ---------------------------------------------------------------- launcher

RocketLauncher::RocketLauncher(CollisionObject* owner_, int32_t side_, std::vector<Vector3> mounts_,
                               RocketFlights* manager)
    : RocketLauncher(owner_, side_, std::move(mounts_), manager, FighterRocketSettings().reloadInterval)
{
}

RocketLauncher::RocketLauncher(CollisionObject* owner_, int32_t side_, std::vector<Vector3> mounts_,
                               RocketFlights* manager, float interval)
    : reloadInterval(interval), mounts(std::move(mounts_)), owner(owner_), side(side_), manager_(manager)
{
}

RocketLauncher::~RocketLauncher()
{
    // Rockets in flight outlive their launcher: they forget who shot them.
    for (RocketFlights* flights : LiveManagers())
        for (auto& rocket : flights->active)
            if (rocket->launcher == this)
                rocket->launcher = nullptr;
}

RocketFlights* RocketLauncher::InstalledManager() const { return RocketManager::Installed(); }

bool RocketLauncher::Fire(CollisionObject* target, const Vector3&, const Vector3& position,
                          const Quaternion& orientation, float life, int32_t kind)
{
    return FireAt(target, Target::FromObject(target), position, orientation, life, kind);
}

bool RocketLauncher::FireAt(CollisionObject* target, Target* unit, const Vector3& position,
                            const Quaternion& orientation, float life, int32_t kind)
{
    RocketFlights* flights = manager_ != nullptr ? manager_ : InstalledManager();
    if (!IsReady() || flights == nullptr)
        return false;
    reloadTimer = 0.0f;
    PlayOnce(RocketFlights::LaunchSound(kind), position);
    if (!mounts.empty())
        nextMount = (nextMount + 1) % int32_t(mounts.size());
    flights->Launch(this, target, unit, side, Vector3(0, 0, 0), position, orientation, Vector3(0, 0, 0), life,
                    kind);
    return true;
}

// ---------------------------------------------------------------- manager

const char* RocketFlights::LaunchSound(int32_t kind)
{
    switch (kind) {
    case 0:
        return "fire_rocket2.wav";
    case 1:
        return "fire_rocket3.wav";
    default:
        return "fire_rocket4.wav";
    }
}

RocketFlights::RocketFlights(const RocketSettings& settings) : settings_(settings)
{
    collisionListener.mask = CollisionListener::MaskOnContact |
                             (settings_.ignoredCategories != 0 ? CollisionListener::MaskIgnoreCollision : 0u);
    listener_.mask = collisionListener.mask;
    LiveManagers().push_back(this);
    mesh = TakeRocketMesh();
    if (mesh != nullptr && !mesh->frames.empty())
        meshRadius_ = mesh->frames[0].bounds.radius;
    for (int32_t i = 0; i < PooledRockets; ++i)
        freeRockets.push_back(BuildRocket());
    for (int32_t i = 0; i < PooledBlasts; ++i)
        freeBlasts.push_back(BuildBlast());
}

RocketFlights::~RocketFlights()
{
    std::erase(LiveManagers(), this);
    GiveBackRocketMesh();
    for (auto& rocket : active)
        MeshBatch::RemoveFocusPoint(&rocket->position);
    for (auto& blast : activeBlasts)
        MeshBatch::RemoveFocusPoint(&blast->position);
}

// Every rocket is built alike, in the pool or on demand, so a late one behaves as the first.
std::unique_ptr<Rocket> RocketFlights::BuildRocket()
{
    auto rocket = std::make_unique<Rocket>();
    auto* sphere = new CollisionSphere(SphereRadius);
    rocket->sphere = sphere;
    rocket->body = std::make_unique<ProjectileBody>(sphere);
    ProjectileBody& body = *rocket->body;
    body.owner = OwnerTag{OwnerKind::Projectile, &body};
    sphere->owner = body.owner;
    sphere->userValue = settings_.categoryBits;
    sphere->flags = uint8_t(sphere->flags | settings_.sphereFlags);
    sphere->AddListener(&listener_);
    // A rocket covers 350 in a frame of 0.1 s, more than it and most units are wide: each step
    // meets it along the way it flew.
    sphere->SetSwept(true);
    body.SetMass(RocketMass);
    if (meshRadius_ > 0.0f)
        body.SetSphereInertia(meshRadius_);
    body.SetKinematic();
    body.Disable();
    return rocket;
}

std::unique_ptr<Blast> RocketFlights::BuildBlast()
{
    auto blast = std::make_unique<Blast>();
    auto* sphere = new CollisionSphere(1.0f);
    blast->sphere = sphere;
    sphere->userValue = 0x01;
    blast->body = std::make_unique<RigidBody>(sphere);
    blast->body->Disable();
    return blast;
}

void RocketFlights::Launch(RocketLauncher* launcher, CollisionObject* target, Target* unit, int32_t side,
                           const Vector3&, const Vector3& position, const Quaternion& orientation,
                           const Vector3& offset, float life, int32_t kind)
{
    std::unique_ptr<Rocket> rocket;
    if (freeRockets.empty()) {
        rocket = BuildRocket();
    } else {
        rocket = std::move(freeRockets.front());
        freeRockets.erase(freeRockets.begin());
    }
    Rocket& r = *rocket;
    ProjectileBody& body = *r.body;
    r.launcher = launcher;
    r.sphere->filter.clear();
    if (launcher != nullptr && launcher->owner != nullptr)
        r.sphere->filter.push_back(launcher->owner);

    r.life = life;
    const Vector3 start = position + offset;
    body.SetPosition(start);
    r.previousPosition = start;
    body.SetOrientation(orientation);
    // A pooled body is drawn from its launch, not swept there from where it last was.
    body.ResetDrawnPose();

    r.launchVelocity = Turned(orientation, Vector3(0.0f, 0.0f, -LaunchSpeed));
    body.SetLinearVelocity(r.launchVelocity);
    body.SetAngularVelocity(Vector3(0, 0, 0));
    body.Enable();
    body.ClearKinematic();
    body.AddToWorld();

    r.position = start;
    r.fuseFrom = start;
    MeshBatch::AddFocusPoint(&r.position);

    r.kind = kind;
    const bool guided = kind >= settings_.firstGuidedKind;
    r.target = guided ? target : nullptr;
    r.targetUnit = guided ? unit : nullptr;
    body.side = side;
    body.weaponCode = 2 + std::clamp(kind, 0, 2);

    r.active = true;
    active.push_back(std::move(rocket));
}

void RocketFlights::RemoveRocket(int32_t index)
{
    if (index < 0 || index >= int32_t(active.size()))
        return;
    Rocket& r = *active[size_t(index)];
    r.active = false;
    r.target = nullptr;
    r.targetUnit = nullptr;
    ProjectileBody& body = *r.body;
    body.SetKinematic();
    body.Disable();
    body.RemoveFromWorld();
    body.SetLinearVelocity(Vector3(0, 0, 0));
    body.SetAngularVelocity(Vector3(0, 0, 0));
    r.sphere->filter.clear();
    r.life = 0.0f;
    r.launcher = nullptr;
    MeshBatch::RemoveFocusPoint(&r.position);
    freeRockets.push_back(std::move(active[size_t(index)]));
    active.erase(active.begin() + index);
}

void RocketFlights::ClearFlights()
{
    while (!active.empty())
        RemoveRocket(0);
    while (!activeBlasts.empty())
        EndBlast(0);
}

void RocketFlights::SetBlastRadius(Blast& blast, float scale) { blast.sphere->SetRadius(scale * meshRadius_); }

void RocketFlights::StartBlast(const Vector3& at, float time)
{
    std::unique_ptr<Blast> blast;
    if (freeBlasts.empty()) {
        blast = BuildBlast();
    } else {
        blast = std::move(freeBlasts.front());
        freeBlasts.erase(freeBlasts.begin());
    }
    Blast& b = *blast;
    b.timeLeft = time;
    PlayOnce(ExplosionSound, at);
    b.position = at;
    b.radius = meshRadius_;
    MeshBatch::AddFocusPoint(&b.position);
    // A reused sphere starts small again, not at the size its last blast ended with.
    SetBlastRadius(b, 1.0f);
    RigidBody& body = *b.body;
    body.SetPosition(at);
    body.ResetDrawnPose();
    body.SetLinearVelocity(Vector3(0, 0, 0));
    body.SetAngularVelocity(Vector3(0, 0, 0));
    body.Enable();
    body.ClearKinematic();
    body.AddToWorld();
    activeBlasts.push_back(std::move(blast));
}

void RocketFlights::EndBlast(size_t index)
{
    Blast& b = *activeBlasts[index];
    b.body->RemoveFromWorld();
    b.body->Disable();
    MeshBatch::RemoveFocusPoint(&b.position);
    freeBlasts.push_back(std::move(activeBlasts[index]));
    activeBlasts.erase(activeBlasts.begin() + std::ptrdiff_t(index));
}

void RocketFlights::UpdateFlights(float frameTime)
{
    // By game time, so that a frame of any length pulls as far as the shorter frames it could be
    // cut into, and never past the aim.
    const float pull = BlendOver(settings_.homingRate, frameTime);
    // A blast that a flight ends in here starts growing in the next frame.
    const size_t blasts = activeBlasts.size();
    for (size_t i = 0; i < active.size();) {
        Rocket& r = *active[i];
        r.life -= frameTime;
        r.body->GetPosition(r.position);
        if (r.life < 0.0f) {
            const Vector3 at = r.position;
            const bool bursts = r.kind >= settings_.firstGuidedKind;
            RemoveRocket(int32_t(i));
            if (bursts) {
                ExplosionSprite(at);
                StartBlast(at, AirBlastSeconds);
            }
            continue;
        }
        CollisionObject* target = r.target;
        // A rocket that flies at its aim is drawn off by a flare for good: it keeps the heading it
        // had and never takes its target up again once the flare has burnt out.
        if (target != nullptr && (target->userValue & Fighter::FlareBurning) != 0 && settings_.fliesAtAim) {
            r.launchVelocity = r.body->GetLinearVelocity();
            r.target = nullptr;
            r.targetUnit = nullptr;
            target = nullptr;
        }
        if (target != nullptr && (target->userValue & Fighter::FlareBurning) == 0) {
            RigidBody* targetBody = target->GetRigidBody();
            Target* unit = r.targetUnit != nullptr ? r.targetUnit : Target::FromObject(target);
            // A fighter homed on is told (only fighters are in the manager's map).
            if (Fighter* fighter = FighterOf(unit))
                fighter->OnMissileLocked();
            Vector3 aim;
            if (settings_.leadSeconds > 0.0f && targetBody != nullptr) {
                targetBody->GetPosition(aim);
                float lead = settings_.leadSeconds;
                // A lead longer than the flight to the target puts the aim point beyond it.
                if (settings_.fliesAtAim) {
                    const Vector3 d = aim - r.position;
                    lead = std::min(lead, std::sqrt(d.Dot(d)) / LaunchSpeed);
                }
                aim = aim + targetBody->GetLinearVelocity() * lead;
            } else {
                target->GetPosition(aim);
            }
            const Vector3 p = r.position;
            const Vector3 pulled = p + (aim - p) * pull;
            r.body->SetPosition(pulled);
            if (settings_.fliesAtAim) {
                const Vector3 ahead = aim - pulled;
                const float length = std::sqrt(ahead.Dot(ahead));
                if (length > 0.0f)
                    r.body->SetLinearVelocity(ahead * (LaunchSpeed / length));
            }
            if (settings_.proximityFuse > 0.0f && unit != nullptr && targetBody != nullptr &&
                unit->GetHealth(nullptr) > 0.0f) {
                Vector3 there, here;
                targetBody->GetPosition(there);
                r.body->GetPosition(here);
                // The way since the last look: the physics step's flight, then the pull.
                const Vector3 a = ClosestOnSegment(r.fuseFrom, p, there);
                const Vector3 b = ClosestOnSegment(p, here, there);
                const Vector3 nearest = (a - there).Dot(a - there) < (b - there).Dot(b - there) ? a : b;
                const Vector3 d = there - nearest;
                if (std::sqrt(d.Dot(d)) < settings_.proximityFuse) {
                    unit->SetHealth(unit->GetHealth(nullptr) - settings_.damage, nullptr, false);
                    ExplosionSprite(nearest);
                    RemoveRocket(int32_t(i));
                    continue;
                }
            }
        }
        r.body->GetPosition(r.fuseFrom);
        ++i;
    }

    const size_t waiting = activeBlasts.size() - blasts;
    for (size_t i = 0; i + waiting < activeBlasts.size();) {
        Blast& b = *activeBlasts[i];
        if (b.timeLeft > 0.0f) {
            const float scale = (1.0f - b.timeLeft) * BlastGrowth + 1.0f;
            b.timeLeft -= frameTime;
            b.body->GetPosition(b.position);
            b.radius = scale * meshRadius_;
            SetBlastRadius(b, scale);
            ++i;
        } else {
            EndBlast(i);
        }
    }
}

void RocketFlights::RenderFlights()
{
    GameGlobals& g = Globals();
    TransformStack* stack = Stack();
    for (auto& rocket : active) {
        Rocket& r = *rocket;
        if (settings_.holdsLaunchVelocity && r.target == nullptr)
            r.body->SetLinearVelocity(r.launchVelocity);
        // The trail runs behind the rocket as drawn, between the physics steps, not ahead of it.
        const Vector3 drawn = r.body->GetDrawnPosition();
        const Vector3 d = r.previousPosition - drawn;
        const int n = int(std::sqrt(d.Dot(d)) / TrailStep);
        for (int i = 1; i <= n; ++i) {
            const Vector3 at = drawn + d * (float(i) / float(n));
            if (g.smokeEmitter)
                if (Particle* p = g.smokeEmitter->Acquire(1)) {
                    p->position = at;
                    p->red = p->green = p->blue = 1.0f;
                    p->alpha = 0.7f;
                }
            if (g.fireEmitter)
                if (Particle* p = g.fireEmitter->Acquire(1))
                    p->position = at;
        }
        r.previousPosition = drawn;
        if (mesh == nullptr || stack == nullptr)
            continue;
        const Vector3& p = drawn;
        const Quaternion q = r.body->GetDrawnOrientation();
        Matrix world;
        q.ToMatrix(world);
        world.SetTranslation(p.x, p.y, p.z);
        stack->Push();
        stack->PreMultiply(world);
        mesh->Render();
        stack->Pop();
    }
}

int32_t RocketFlights::IndexOf(const CollisionObject* self) const
{
    for (size_t i = 0; i < active.size(); ++i)
        if (active[i]->sphere == self)
            return int32_t(i);
    return -1;
}

bool RocketFlights::IgnoreCollision(CollisionObject*, CollisionObject* other)
{
    return other != nullptr && (other->userValue & settings_.ignoredCategories) != 0;
}

bool RocketFlights::OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3*,
                              float*)
{
    if (self == nullptr || self->GetRigidBody() == nullptr)
        return false;
    // A rocket taken out earlier in this step is no longer active: its late contacts do nothing.
    const int32_t index = IndexOf(self);
    Rocket* rocket = index >= 0 ? active[size_t(index)].get() : nullptr;

    if (other == nullptr || other->GetRigidBody() == nullptr) {
        if (settings_.crossesTerrain || rocket == nullptr)
            return false;
        const Vector3 at = position != nullptr ? *position : rocket->position;
        // A rocket homing on a unit flies on through the ground round it: its wide sphere meets
        // the ground short of anything low on any line flatter than some thirty degrees, and a
        // ground blast there would spare the unit it was launched at with a lock.
        if (rocket->target != nullptr && (rocket->target->userValue & Fighter::FlareBurning) == 0) {
            Vector3 aim;
            rocket->target->GetPosition(aim);
            const Vector3 d = aim - at;
            if (d.Dot(d) < HomingGroundReach * HomingGroundReach)
                return false;
        }
        RemoveRocket(index);
        ExplosionSprite(at);
        if (GroundExplosion* ground = Globals().groundExplosion.get())
            ground->Spawn(at.x, at.y, at.z, 20, 10.0f);
        StartBlast(at, AirBlastSeconds);
        return true;
    }

    const Touched touched = Inspect(other);
    if (!touched.Live())
        return false;
    Target* victim = touched.target;
    if (settings_.fightersOnly && (!touched.Fighter() || !(victim->GetHealth(other) > 0.0f)))
        return false;
    if (rocket == nullptr)
        return false;

    // Met along its way, it bursts where it was when it touched, not where the frame left it.
    Vector3 here;
    if (position == nullptr || !self->PlaceOnWay(other, *position, here))
        rocket->body->GetPosition(here);
    RocketLauncher* launcher = rocket->launcher;
    RemoveRocket(index);
    if (settings_.blastOnHit) {
        ExplosionSprite(here);
        StartBlast(here, HitBlastSeconds);
    } else {
        Vector3 there;
        victim->body.GetPosition(there);
        ExplosionSprite(there);
        PlayOnce(ExplosionSound, there);
    }
    const float before = victim->GetHealth(other);
    if (settings_.reportsKills && NetworkGame()) {
        // Who shot is unknown once the launcher is gone: the hit then does no damage.
        if (launcher == nullptr)
            return settings_.hitStands;
        victim->SetHealth(before - settings_.damage, other, false);
        if (before > 0.0f && victim->GetHealth(other) <= 0.0f) {
            Fighter* shooter = FighterOf(Target::FromObject(launcher->owner));
            Fighter* killed = FighterOf(victim);
            if (shooter != nullptr && killed != nullptr)
                killed->SendKillBy(shooter->GetNetId(), killed->GetNetId());
        }
        return settings_.hitStands;
    }
    victim->SetHealth(before - settings_.damage, other, false);
    if (settings_.reportsKills && before > 0.0f && victim->GetHealth(other) <= 0.0f && launcher != nullptr) {
        Fighter* shooter = FighterOf(Target::FromObject(launcher->owner));
        GameAppServices* app = InstalledGameServices().app;
        if (shooter != nullptr && shooter->IsPlayersOwn() && FighterOf(victim) != nullptr && app != nullptr)
            app->CountPlayerKill();
    }
    return settings_.hitStands;
}

// ---------------------------------------------------------------- the world's slot

RocketManager::RocketManager(int32_t) : RocketFlights(FighterRocketSettings()) {}

void RocketManager::Update(Camera*, float frameTime) { UpdateFlights(frameTime); }

void RocketManager::Render() { RenderFlights(); }

void RocketManager::ClearAll() { ClearFlights(); }

RocketManager* RocketManager::Installed()
{
    return dynamic_cast<RocketManager*>(Globals().rocketManager.get());
}

} // namespace zk::weapons
