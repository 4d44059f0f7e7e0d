#include "tools/datagen/EffectsParts.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/Synth.h"

#include <cmath>
#include <cstdint>

namespace zk::datagen {

namespace {

constexpr uint32_t kRate = 22050;

// A ground explosion heard from a few hundred metres: a sharp crack, a deep boom falling in
// pitch, a rumble that rolls away, and earth and splinters pattering down. Mono, as the game
// places it in 3D.
Pcm GroundExplosionSound()
{
    Signal s(kRate, 2.8);
    const auto frames = static_cast<int64_t>(s.Frames());
    // The crack: bright noise, gone in a few hundredths of a second.
    LowPass crackTone;
    crackTone.Tune(kRate, 5000.0);
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        if (t > 0.25) break;
        s.Add(i, -1, crackTone.Step(Noise(901, i)) * 0.9f * AttackDecay(t, 0.0015, 0.025));
    }
    // The boom.
    AddTone(s, {.start = 0.0, .seconds = 1.8, .fromHz = 64.0, .toHz = 27.0, .attack = 0.006, .decay = 0.42,
                .gain = 1.0f, .harmonics = {1.0f, 0.45f, 0.2f}});
    // The rumble: noise through two low-passes whose corner falls as it rolls away.
    LowPass first, second;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double corner = 900.0 * std::pow(120.0 / 900.0, std::min(1.0, t / 1.6));
        first.Tune(kRate, corner);
        second.Tune(kRate, corner);
        const double left = s.Seconds() - t;
        const float fade = left < 0.2 ? static_cast<float>(left / 0.2) : 1.0f;
        s.Add(i, -1, second.Step(first.Step(Noise(902, i))) * 2.2f * fade * AttackDecay(t, 0.012, 0.65));
    }
    // Debris: short knocks scattered over the first two seconds, fewer and softer later.
    for (int k = 0; k < 60; ++k) {
        const double at = 0.2 + 1.7 * std::pow(HashUnit(903, k), 1.6);
        const float level = 0.25f * static_cast<float>(std::exp(-at / 0.9)) * (0.4f + HashUnit(904, k));
        BandPass knock;
        knock.Tune(kRate, 900.0 + 2600.0 * HashUnit(905, k), 3.0);
        const auto start = static_cast<int64_t>(at * kRate);
        for (int64_t i = 0; i < 400; ++i) {
            const double t = static_cast<double>(i) / kRate;
            s.Add(start + i, -1, knock.Step(Noise(906u + static_cast<uint32_t>(k), i)) * level * AttackDecay(t, 0.0005, 0.006));
        }
    }
    return s.ToPcm(0.92f);
}

}  // namespace

void EffectsSounds(DataTree& tree)
{
    tree.Wav("Audio/groundExpl.WAV", GroundExplosionSound());
}

}  // namespace zk::datagen
