/*
 * Moves, hands out and takes back the particles of one effect. The pool owns its particles through
 * the two lists, and the destructor deletes what both hold. Free slots start null and are filled
 * through CreateParticle on first use, while a parked particle is reset only when Acquire takes it
 * again.
 */
#include "game/world/ParticleEmitter.h"

#include "engine/base/Engine.h"
#include "engine/base/TextureFactory.h"
#include "engine/render/Texture.h"

namespace zk {

ParticleEmitter::ParticleEmitter(int capacity, int batchCapacity)
{
    freeList.assign(size_t(capacity > 0 ? capacity : 0), nullptr);
    if (batchCapacity > 0)
        batch = std::make_unique<BillboardBatch>(batchCapacity);
}

ParticleEmitter::~ParticleEmitter()
{
    for (Particle* p : active)
        delete p;
    for (Particle* p : freeList)
        delete p;
}

Particle* ParticleEmitter::CreateParticle()
{
    auto* p = new Particle;
    p->Reset();
    return p;
}

void ParticleEmitter::Update(float dt)
{
    if (active.empty())
        return;
    const bool still = acceleration.Dot(acceleration) == 0.0f;
    for (Particle* p : active) {
        if ((p->flags & Particle::Alive) == 0)
            continue;
        // Velocity changes before position, so from rest with acceleration 10 and dt 0.1 the first
        // step already moves 0.1.
        if (!still)
            p->velocity = p->velocity + acceleration * dt;
        p->position = p->position + p->velocity * dt;
        if (p->flags & Particle::MoveOnce)
            p->flags = uint16_t(p->flags & ~Particle::Alive);
    }
}

Particle* ParticleEmitter::Acquire(int mode)
{
    if (!freeList.empty()) {
        Particle* p = freeList.back();
        freeList.pop_back();
        if (p != nullptr)
            p->Reset();
        else
            p = CreateParticle();
        active.push_back(p);
        return p;
    }
    // With no free slot left, mode 2 grows the pool, mode 1 takes back the oldest active particle
    // if there is one, and other modes give null, which the caller must expect.
    if (mode == 2) {
        Particle* p = CreateParticle();
        active.push_back(p);
        return p;
    }
    if (mode == 1 && !active.empty()) {
        Particle* p = active.front();
        active.erase(active.begin());
        // Moving it to the back keeps the active list oldest first.
        active.push_back(p);
        p->Reset();
        return p;
    }
    return nullptr;
}

void ParticleEmitter::Free(int index)
{
    if (index < 0 || size_t(index) >= active.size())
        return;
    Particle* p = active[size_t(index)];
    // Later particles shift down one index, which AgeAll relies on.
    active.erase(active.begin() + index);
    freeList.push_back(p);
}

void ParticleEmitter::FreeAll()
{
    freeList.insert(freeList.end(), active.begin(), active.end());
    active.clear();
}

void ParticleEmitter::Render()
{
    if (batch)
        batch->Render();
}

void ParticleEmitter::LoadTextures(const std::vector<SharedString>& names)
{
    for (const SharedString& name : names)
        textures.push_back(LoadEffectTexture(name));
}

std::unique_ptr<TextureHandle> LoadEffectTexture(const SharedString& name)
{
    TextureHandle* handle = nullptr;
    if (TextureFactory* factory = TextureFactory::Instance())
        handle = factory->Get(name, true);
    // The caller owns the handle and gets a non-null pointer even when loading fails.
    return std::unique_ptr<TextureHandle>(handle != nullptr ? handle : new TextureHandle);
}

float EngineFrameTime()
{
    const Engine* engine = Engine::Instance();
    return engine != nullptr ? engine->frameTime : 0.0f;
}

} // namespace zk
