/*
 * Keeps timed smoke sources and the puffs they give off. SmokeTrail::Update first ages the sources
 * and drops the spent ones, then lets the others emit, and last has the emitter age and fade the
 * puffs. The small variants differ in the particle that CreateParticle makes. The shared ageing
 * casts every particle to SmokeTrailParticle, so an emitter derived from this one must create that
 * type or a subclass of it.
 */
#include "game/world/SmokeTrail.h"

#include "engine/core/Random.h"

#include <algorithm>

namespace zk {

SmokeTrailEmitter::SmokeTrailEmitter() : SmokeTrailEmitter(500, 10000, "Smoke.ZKT") {}

SmokeTrailEmitter::SmokeTrailEmitter(int capacity, int batchCapacity, const char* texture)
    : ParticleEmitter(capacity, batchCapacity)
{
    LoadTextures({SharedString(texture)});
}

Particle* SmokeTrailEmitter::CreateParticle()
{
    auto* p = new SmokeTrailParticle;
    // For a random number of 0 or more the divisor is 12 to 23, so a puff starting at alpha 1
    // lasts divisor / 3, from 4 to about 7.7 s.
    p->divisor = uint8_t(Random::Next() % 12 + 12);
    p->spin = 1;
    p->Reset();
    p->ShareTexture(textures[0].get());
    return p;
}

void SmokeTrailEmitter::Update(Camera* camera, float dt)
{
    ParticleEmitter::Update(dt);
    AgeAll([dt](Particle& base) {
        auto& p = static_cast<SmokeTrailParticle&>(base);
        // The clamp to exactly 0 is what lets the equality test below end the puff.
        p.alpha = std::max(p.alpha - 3.0f * dt / float(p.divisor), 0.0f);
        p.angle += float(p.spin) * dt;
        return p.alpha == 0.0f;
    });
    if (batch)
        batch->SetContext(camera, this);
}

SmallSmokeTrailEmitter::SmallSmokeTrailEmitter() : SmokeTrailEmitter(500, 10000, "Smoke.ZKT") {}

Particle* SmallSmokeTrailEmitter::CreateParticle()
{
    auto* p = new SmallSmokeTrailParticle;
    p->divisor = uint8_t(Random::Next() % 12 + 12);
    p->spin = 1;
    p->Reset();
    p->ShareTexture(textures[0].get());
    return p;
}

SmokeTrail::SmokeTrail(int capacity_, float interval_)
    : SmokeTrail(capacity_, interval_, std::make_unique<SmokeTrailEmitter>())
{
}

SmokeTrail::SmokeTrail(int capacity_, float interval_, std::unique_ptr<SmokeTrailEmitter> own)
    : emitter(std::move(own)), capacity(capacity_), interval(interval_)
{
    if (emitter->batch)
        emitter->batch->SetBlendModes({ModulateBlend(), AddBlend()});
    emitter->SetAcceleration(Vector3(0, 0, 0));
}

SmokeTrail::~SmokeTrail() = default;

SmallSmokeTrail::SmallSmokeTrail(int capacity_, float interval_)
    : SmokeTrail(capacity_, interval_, std::make_unique<SmallSmokeTrailEmitter>())
{
}

void SmokeTrail::AddSource(float x, float y, float z, float life)
{
    const SmokeSource source{Vector3(x, y, z), life, 0.0f};
    if (int32_t(sources.size()) < capacity) {
        sources.push_back(source);
        return;
    }
    // Least life left, first of equals; with every life at 1000 s or more the first goes.
    size_t victim = 0;
    float least = 1000.0f;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].life < least) {
            least = sources[i].life;
            victim = i;
        }
    }
    if (!sources.empty())
        sources.erase(sources.begin() + std::ptrdiff_t(victim));
    sources.push_back(source);
}

void SmokeTrail::Update(Camera* camera, float dt)
{
    for (size_t i = 0; i < sources.size();) {
        sources[i].life -= dt;
        // A source with exactly 0 s left still gets this update. The index moves on only when
        // nothing was erased, as the next source slides into the freed place.
        if (sources[i].life < 0.0f)
            sources.erase(sources.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    for (SmokeSource& s : sources) {
        s.timer += dt;
        if (s.timer > interval) {
            // The overshoot is dropped, so a source gives at most one puff per update: with an
            // interval of 0.1, a step of 0.25 still gives one. The timer restarts even when
            // Acquire yields no particle.
            s.timer = 0.0f;
            if (Particle* p = emitter->Acquire(1)) {
                p->velocity = Vector3(0, 100, 0);
                p->red = p->green = p->blue = 0.0f;
                p->alpha = 1.0f;
                p->position = Vector3(s.position.x, s.position.y - 30.0f, s.position.z);
            }
        }
    }
    emitter->Update(camera, EngineFrameTime());
}

void SmokeTrail::Render() { emitter->Render(); }

void SmokeTrail::Clear()
{
    emitter->FreeAll();
    sources.clear();
}

} // namespace zk
