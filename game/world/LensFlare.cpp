/*
 * Loads the flare's five textures once into a program-wide array and puts a ghost ray into the
 * physics world with the flare as its listener. Contacts come back through OnContact, which
 * records them in the hit flag, and the destructor takes the ray out of the world before deleting
 * it.
 */
#include "game/world/LensFlare.h"

#include "engine/core/SharedString.h"
#include "engine/physics/CollisionObject.h"
#include "engine/physics/CollisionShapes.h"
#include "engine/render/Texture.h"
#include "game/world/ParticleEmitter.h"

namespace zk {

namespace {

std::array<std::unique_ptr<TextureHandle>, 5>& Handles()
{
    // Program-wide and never released, like the factories that made them.
    static auto* handles = new std::array<std::unique_ptr<TextureHandle>, 5>();
    return *handles;
}

} // namespace

const std::array<std::unique_ptr<TextureHandle>, 5>& LensFlare::Textures() { return Handles(); }

LensFlare::LensFlare(const Vector3* direction_)
{
    mask = MaskOnContact;
    hit = 0;
    if (direction_ != nullptr)
        direction = *direction_;
    // Loaded once: later flares find them in place.
    auto& handles = Handles();
    for (size_t i = 0; i < handles.size(); ++i) {
        // A slot still empty after an earlier flare is tried again here.
        if (handles[i])
            continue;
        SharedString name;
        SharedString::Format(name, "vlare%d.ZKT", int(i));
        handles[i] = LoadEffectTexture(name);
    }
    ray = new CollisionRay(10000000.0f);
    ray->SetFlag(CollisionFlags::Ghost, true);
    ray->SetFlag(CollisionFlags::AlwaysCollide, true);
    ray->AddListener(this);
    ray->AddToWorld();
}

LensFlare::~LensFlare()
{
    ray->RemoveFromWorld();
    delete ray;
}

bool LensFlare::OnContact(CollisionObject*, CollisionObject* other, Vector3*, Vector3*, float*)
{
    // A missing object counts as a hit; otherwise bit 1 decides: user value 1 sets the flag, 2 or
    // 3 does not.
    if (other == nullptr || (other->userValue & 0x02) == 0)
        hit = 1;
    return false;
}

} // namespace zk
