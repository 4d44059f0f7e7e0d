#pragma once

#include "engine/core/Vector3.h"
#include "engine/physics/CollisionListener.h"

#include <array>
#include <memory>

namespace zk {

class CollisionRay;
class TextureHandle;

// The sky's sun flare: its five textures and a ray in the physics world that marks a hit. The
// ray is never aimed and nothing draws the flare or reads the hit flag.
class LensFlare : public CollisionListener {
public:
    explicit LensFlare(const Vector3* direction);
    ~LensFlare() override;
    LensFlare(const LensFlare&) = delete;
    LensFlare& operator=(const LensFlare&) = delete;

    bool OnContact(CollisionObject* self, CollisionObject* other, Vector3* position, Vector3* normal,
                   float* depth) override;

    // "vlare0.ZKT" to "vlare4.ZKT", loaded by the first lens flare and kept for the program.
    static const std::array<std::unique_ptr<TextureHandle>, 5>& Textures();

    uint8_t hit = 0;
    CollisionRay* ray = nullptr;
    Vector3 direction;
};

} // namespace zk
