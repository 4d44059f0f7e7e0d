/*
 * Manages mission targets that are reused by model. Made() owns them, while Active() and Pool()
 * hold plain pointers to those in play and those released, and a name map serves lookup. Spawn
 * rearms a pooled target of the same model or makes one, places it and adds it to the scene.
 * OnContact reads the health in the target's Target record and, once it is 0 or below, reports the
 * kill and moves the model far below the ground. ReleaseAll takes the targets out of the scene and
 * pools them, so a pointer kept from an earlier Spawn may later carry another name.
 */
#include "game/world/StaticTarget.h"

#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/Matrix.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/render/TransformStack.h"
#include "game/world/interfaces/FighterInterface.h"
#include "game/world/interfaces/FighterManagerInterface.h"
#include "game/world/GameServices.h"
#include "game/world/GroundExplosion.h"
#include "game/world/interfaces/MissionInterface.h"
#include "game/world/Target.h"
#include "game/world/World.h"
#include "game/world/WorldBase.h"

#include <algorithm>
#include <cmath>

namespace zk {

WorldBase* StaticTarget::scene = nullptr;
GroundExplosion* StaticTarget::explosions = nullptr;
TextureHandle* StaticTarget::radarTexture_ = nullptr;
bool StaticTarget::radarLoaded_ = false;

namespace {

// The axis-aligned box over the mesh's points; a mesh without points gives a zero box.
BoundingBox MeshBox(const Mesh* mesh)
{
    if (mesh == nullptr || mesh->frames.empty() || mesh->frames.front().points.empty()) {
        return BoundingBox();
    }
    // Only the first frame is measured, so movement in later frames does not widen the box.
    const std::vector<Vector3>& points = mesh->frames.front().points;
    Vector3 lo = points.front();
    Vector3 hi = points.front();
    for (const Vector3& p : points) {
        lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // Centre and half extents: x from -2 to 6 gives centre 2 and half extent 4.
    return BoundingBox(Vector3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f),
                       Vector3((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f));
}

// Building a std::string from a null pointer is undefined, so a name without text becomes the
// empty key.
std::string Key(const SharedString& name)
{
    const char* text = name.CStr();
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

std::vector<StaticTarget*>& StaticTarget::Pool()
{
    static std::vector<StaticTarget*> pool;
    return pool;
}

std::vector<StaticTarget*>& StaticTarget::Active()
{
    static std::vector<StaticTarget*> active;
    return active;
}

std::map<std::string, StaticTarget*>& StaticTarget::NameMap()
{
    static std::map<std::string, StaticTarget*> names;
    return names;
}

std::vector<std::unique_ptr<StaticTarget>>& StaticTarget::Made()
{
    // Never destroyed at exit: the bodies must not outlive the physics library's shutdown.
    static auto* made = new std::vector<std::unique_ptr<StaticTarget>>();
    return *made;
}

// The pointer lists are emptied before Made() deletes the targets, so none of them is left
// pointing at a deleted one. Resetting radarLoaded_ lets the next target made load the texture
// again.
void StaticTarget::DestroyAllForTests()
{
    Pool().clear();
    Active().clear();
    NameMap().clear();
    Made().clear();
    // The handle is this class's own hold on the texture, loaded once for the program.
    delete radarTexture_;
    radarTexture_ = nullptr;
    radarLoaded_ = false;
}

StaticTarget::StaticTarget(const SharedString& newName, const SharedString& model) : modelName(model)
{
    if (!radarLoaded_) {
        // Set before the load, so a missing factory or a failed load is not tried again for each
        // new target.
        radarLoaded_ = true;
        if (TextureFactory* textures = TextureFactory::Instance()) {
            radarTexture_ = textures->Load("Textures\\target.zkt", nullptr, true);
        }
    }
    if (MeshFactory* meshes = MeshFactory::Instance()) {
        SharedString file;
        SharedString::Format(file, "Models\\%s.ZKM", model.CStr() != nullptr ? model.CStr() : "");
        mesh = meshes->Load(file, nullptr, true);
    }

    const BoundingBox box = MeshBox(mesh);
    boundCentre = box.centre;
    // Five times the half diagonal of the box: half extents (3, 0, 4) have length 5 and give a
    // radius of 25. The wide sphere keeps a target drawn well past the edge of the view.
    boundRadius = 5.0f * std::sqrt(box.halfExtents.Dot(box.halfExtents));

    // The shape is given full edge lengths, hence the doubled half extents.
    auto* shape = new CollisionBox(Vector3(2.0f * box.halfExtents.x, 2.0f * box.halfExtents.y,
                                           2.0f * box.halfExtents.z));
    target_ = std::make_unique<Target>(shape, "Static", FullHealth, 1);
    body = &target_->body;
    body->SetMass(10000.0f);
    body->SetSphereInertia(10000.0f);
    body->SetMassOffset(box.centre);
    shape->SetFlag(CollisionFlags::Heavy, true);
    // contactListener_ is declared before target_ and so destroyed after it, which keeps the
    // listener alive while the target and its body are torn down.
    shape->AddListener(&contactListener_);
    body->SetKinematic();
    // Only its update places it: left enabled, the world's gravity would carry the body down
    // through the ground between updates, as the ground defences' bodies are kept from doing.
    body->Disable();
    shape->userValue = UserValue;

    flags = SceneFlags::Updated | SceneFlags::Drawable | SceneFlags::Physical | SceneFlags::Listed;
    // Needs target_ to exist, since it sets the health there.
    Rearm(newName);
}

StaticTarget::~StaticTarget()
{
    if (mesh != nullptr) {
        if (MeshFactory* meshes = MeshFactory::Instance()) {
            meshes->ReleaseResource(mesh);
        }
    }
}

// Resets name, state and health, for new and pooled targets alike. The position is left alone: a
// target destroyed earlier still lies far below the ground until Spawn places it.
void StaticTarget::Rearm(const SharedString& newName)
{
    name = newName;
    destroyed = false;
    target_->SetHealth(FullHealth, nullptr, false);
}

bool StaticTarget::HasModel(const SharedString& model) const
{
    return modelName == model;
}

StaticTarget* StaticTarget::Spawn(const SharedString& newName, const SharedString& model, const Vector3* offset)
{
    StaticTarget* target = nullptr;
    std::vector<StaticTarget*>& pool = Pool();
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        if ((*it)->HasModel(model)) {
            target = *it;
            // Erasing invalidates the iterator, so the target is taken out first and the loop is
            // left at once.
            pool.erase(it);
            target->Rearm(newName);
            break;
        }
    }
    if (target == nullptr) {
        Made().push_back(std::make_unique<StaticTarget>(newName, model));
        target = Made().back().get();
    }

    const Vector3 origin = World::GetZoneOrigin();
    const Vector3 shift = offset != nullptr ? *offset : Vector3();
    // A null offset puts the target at the zone origin itself. The position is set before the
    // target joins the scene, so a reused one does not enter it at its old place.
    target->position = Vector3(origin.x + shift.x, origin.y + shift.y, origin.z + shift.z);
    target->position.changed = 1;
    target->body->SetPosition(target->position);

    Active().push_back(target);
    if (scene != nullptr) {
        scene->AddObject(target);
    }
    // emplace keeps an existing entry: of two targets with the same name, Find returns the one
    // spawned first.
    NameMap().emplace(Key(newName), target);
    return target;
}

// Destroyed targets are found too, until ReleaseAll empties the map; null means that no target of
// this name was spawned since then.
StaticTarget* StaticTarget::Find(const SharedString& name)
{
    const auto it = NameMap().find(Key(name));
    return it != NameMap().end() ? it->second : nullptr;
}

// False for an unknown name as well as for a destroyed target. With equal names the earliest
// spawned decides, as in Find.
bool StaticTarget::IsAlive(const SharedString& name)
{
    for (StaticTarget* target : Active()) {
        if (target->name == name) {
            return !target->destroyed;
        }
    }
    return false;
}

void StaticTarget::ReleaseAll()
{
    for (StaticTarget* target : Active()) {
        if (scene != nullptr) {
            scene->RemoveObject(target);
        }
        // Destroyed targets are pooled like the others, since Rearm restores them.
        Pool().push_back(target);
    }
    Active().clear();
    NameMap().clear();
}

uint32_t StaticTarget::Update(WorldBase*, Camera*)
{
    body->SetPosition(position);
    // A contact wakes the body; put to sleep again with no speed, the world's gravity cannot
    // gather speed between these updates and carry the box down from where it is placed.
    body->SetLinearVelocity(Vector3(0.0f, 0.0f, 0.0f));
    body->Disable();
    return 0;
}

// Returns 0 when the bounding sphere lies wholly behind one of the planes, otherwise 2. With a
// radius of 25, a centre 25 behind a plane is culled and one 24 behind it is kept.
int StaticTarget::QueryVisibility(WorldBase*, Camera* camera)
{
    if (destroyed || camera == nullptr) {
        return 0;
    }
    const Vector3 centre(position.x + boundCentre.x, position.y + boundCentre.y, position.z + boundCentre.z);
    for (const Plane& plane : camera->frustum) {
        if (plane.normal.Dot(centre) - plane.d <= -boundRadius) {
            return 0;
        }
    }
    // Entries of clipPlanes may be null and are skipped.
    for (const Plane* plane : camera->clipPlanes) {
        if (plane != nullptr && plane->normal.Dot(centre) - plane->d <= -boundRadius) {
            return 0;
        }
    }
    return 2;
}

void StaticTarget::Render(WorldBase*, Camera*)
{
    Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    if (facility == nullptr || facility->transformStack == nullptr || mesh == nullptr) {
        return;
    }
    TransformStack* stack = facility->transformStack;
    // Push and Pop must stay paired, or this target's translation would carry over to whatever is
    // drawn next.
    stack->Push();
    Matrix translation;
    translation.SetTranslation(position.x, position.y, position.z);
    stack->Multiply(translation);
    mesh->Render();
    stack->Pop();
}

bool StaticTarget::GetBody(int, RigidBody*& out)
{
    out = body;
    return true;
}

// Contacts do not lower the health here, they only check it. The destroyed flag makes the report
// and the blast happen once per spawn, however many contacts follow.
bool StaticTarget::OnContact(CollisionObject* self)
{
    if (destroyed) {
        return true;
    }
    Target* hit = self != nullptr ? Target::FromBody(self->GetRigidBody()) : nullptr;
    if (hit == nullptr || hit->GetHealth(nullptr) > 0.0f) {
        return true;
    }
    Mission::ReportKill(1, name, KillKind);
    if (explosions != nullptr) {
        // The blast needs the position from before the move below.
        explosions->Spawn(position.x, position.y, position.z, 15, 10.0f);
    }
    destroyed = true;
    // Takes the wreck out of play without leaving the scene; the body follows at the next Update,
    // which copies position to it.
    position = Vector3(0.0f, -100000.0f, 0.0f);
    position.changed = 1;
    return true;
}

void StaticTarget::DrawRadarDots(float x, float y, float radius, float scale)
{
    Engine* engine = Engine::Instance();
    RenderFacility* facility = engine != nullptr ? engine->renderFacility.get() : nullptr;
    DrawRadarDots(facility != nullptr ? facility->spriteRenderer : nullptr, x, y, radius, scale);
}

void StaticTarget::DrawRadarDots(SpriteRenderer* renderer, float x, float y, float radius, float scale)
{
    FighterManager* fighters = Globals().fighterManager.get();
    Fighter* player = fighters != nullptr ? fighters->GetPlayerFighter() : nullptr;
    RigidBody* playerBody = player != nullptr ? player->GetTargetBody() : nullptr;
    if (renderer == nullptr || playerBody == nullptr) {
        return;
    }
    Vector3 p;
    playerBody->GetPosition(p);
    for (StaticTarget* target : Active()) {
        if (target->destroyed) {
            continue;
        }
        float dx = (p.x - target->position.x) / scale;
        float dz = (p.z - target->position.z) / scale;
        const float length = std::sqrt(dx * dx + dz * dz);
        // Marks beyond the rim are pulled onto it along their own direction. For offsets 60 and 80
        // the length is 100, so a radius of 50 gives 30 and 40. The test against 0 avoids a
        // division by zero when the radius is 0 and the target is at the player's position.
        if (length >= radius && length > 0.0f) {
            dx = dx * radius / length;
            dz = dz * radius / length;
        }
        // The cast drops the fraction, so marks land on whole coordinates. z is subtracted where x
        // is added: offsets 30 and 40 around (100, 100) give (130, 60).
        const float at[2] = {static_cast<float>(static_cast<int32_t>(x + dx)),
                             static_cast<float>(static_cast<int32_t>(y - dz))};
        renderer->DrawTextureAligned(radarTexture_, nullptr, 9, at, 9, nullptr, 1);
    }
}

} // namespace zk
