/*
 * Runs blasts whose fragments are never drawn themselves: they fly under gravity as moving sources
 * of puffs. Spawn adds a blast, Update moves its fragments and takes particles from two emitters,
 * and Render draws those emitters. Blasts share the emitters, so erasing one leaves its puffs
 * there.
 */
#include "game/world/GroundExplosion.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundGroup.h"
#include "engine/core/Random.h"
#include "engine/services/EngineServices.h"
#include "game/world/ExplosionFireEmitter.h"
#include "game/world/ExplosionSmokeEmitter.h"
#include "game/world/GameAppServices.h"
#include "game/world/GameServices.h"

namespace zk {

namespace {

// The in-game effects group's volume; the engine's own effects group before the game
// application is installed.
float EffectsVolume()
{
    if (GameAppServices* app = InstalledGameServices().app)
        if (SoundGroup* group = app->GetEffectsGroup())
            return group->GetVolume();
    return EffectsGroup().GetVolume();
}

} // namespace

GroundExplosion::GroundExplosion(int)
    : smoke(std::make_unique<ExplosionSmokeEmitter>()), fire(std::make_unique<ExplosionFireEmitter>())
{
}

GroundExplosion::~GroundExplosion() = default;

void GroundExplosion::Spawn(float x, float y, float z, int size, float life)
{
    // size is both the blast limit and the fragment count: with 3, a fourth blast is refused,
    // sound included. Zero or less always returns, so resize never gets a negative count.
    if (int64_t(explosions.size()) >= size)
        return;
    const Vector3 at(x, y, z);
    if (AudioFacility* audio = Audio())
        audio->PlaySound3D(SharedString("groundExpl.WAV"), &at, 1000.0f, 5000.0f, EffectsVolume());
    GroundBlast blast;
    blast.life = life;
    blast.fragments.resize(size_t(size));
    for (BlastFragment& f : blast.fragments) {
        f.position = at;
        f.emitTimer = 0.1f;
        int a = Random::Next() % 200;
        const int b = Random::Next() % 60 + 30;
        int c = Random::Next() % 200;
        if (Random::Next() % 2 == 0)
            a = -a;
        if (Random::Next() % 2 == 0)
            c = -c;
        f.velocity = Vector3(float(a), float(b), float(c));
    }
    explosions.push_back(std::move(blast));
}

void GroundExplosion::Update(Camera* camera, float dt)
{
    // erase moves the next blast into slot i, so i advances only when nothing was removed.
    for (size_t i = 0; i < explosions.size();) {
        explosions[i].life -= dt;
        if (explosions[i].life < 0.0f)
            explosions.erase(explosions.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    const float dt3 = 3.0f * dt;  // fragments fly at three times the frame time
    for (GroundBlast& blast : explosions) {
        for (BlastFragment& f : blast.fragments) {
            f.emitTimer -= dt;
            // The default gravity of -35 takes 105 off the upward speed per second of dt, so a
            // fragment launched at 60 peaks after about 0.57 s.
            f.velocity = f.velocity + gravity * dt3;
            f.position = f.position + f.velocity * dt3;
            if (f.emitTimer < 0.0f) {
                // Set afresh, not topped up, so a 0.35 s frame still gives one puff.
                f.emitTimer = 0.1f;
                if (Particle* p = smoke->Acquire(1))
                    p->position = f.position;
                if (Particle* p = fire->Acquire(1))
                    p->position = f.position;
            }
        }
    }
    // Outside the loop, so the emitters keep running after the last blast is gone.
    smoke->Update(camera, dt);
    fire->Update(camera, dt);
}

void GroundExplosion::Render()
{
    smoke->Render();
    fire->Render();
}

} // namespace zk
