/*
 * Resets pooled sprites and decides which texture handle each one draws with. Reset empties the
 * quads; SizedParticle then adds its one quad back, which recomputes the radius. The texture
 * pointer survives a reset and refers to the particle's own handle or to a borrowed one.
 */
#include "game/world/Particle.h"

#include "engine/core/MathUtil.h"
#include "engine/core/Random.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>

namespace zk {

Particle::~Particle() = default;

void Particle::Reset()
{
    position = Vector3();
    radius = 0.0f;
    velocity = Vector3();
    angle = 0.0f;
    red = green = blue = alpha = 1.0f;
    shaderIndex = 0;
    // Bits not named here, such as Visible, survive: 0x28 becomes 0x27.
    flags = uint16_t((flags & ~(MoveOnce | DrawOnce)) | Alive | Drawn | FrustumTest);
    quads.clear();
}

void Particle::UpdateRadius()
{
    // A centred 6 by 8 quad has its far corner at (3, 4), so the radius is 5.
    float largest = 0.0f;
    for (const BillboardQuad& q : quads) {
        const float a = q.x + q.width;
        const float b = q.y + q.height;
        largest = std::max(largest, std::sqrt(a * a + b * b));
    }
    radius = largest;
}

void Particle::ShareTexture(const TextureHandle* source)
{
    Texture* shared = source != nullptr && source->texture != nullptr ? source->texture->Share() : nullptr;
    ownTexture_ = std::make_unique<TextureHandle>(shared);
    texture = ownTexture_.get();
}

void Particle::UseTexture(TextureHandle* emitterHandle)
{
    ownTexture_.reset();
    texture = emitterHandle;
}

void Particle::AddCentredQuad(float width, float height)
{
    BillboardQuad q;
    q.x = -width / 2;
    q.y = -height / 2;
    q.width = width;
    q.height = height;
    quads.push_back(q);
    UpdateRadius();
}

void SizedParticle::Reset()
{
    // Must come first, as it clears the angle and the quads set below.
    Particle::Reset();
    angle = RandomFloat(0.0f, 1.0f) * TwoPi;
    AddCentredQuad(quadWidth_, quadHeight_);
}

int8_t RandomSpin() { return int8_t(Random::Next() % 20 - 10); }

} // namespace zk
