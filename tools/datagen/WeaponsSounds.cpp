// The weapons' one-shot sounds, all mono (the game places them in 3D): ten ricochets, the three
// rocket launches, the blast of rockets and bombs, the bomb's release and the flare.
#include "tools/datagen/Noise.h"
#include "tools/datagen/Synth.h"
#include "tools/datagen/WeaponsKit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace zk::datagen {

namespace {

constexpr uint32_t kRate = 22050;

// Band-passed noise from `start` for `seconds`, its centre gliding exponentially from fromHz to
// toHz, shaped by AttackDecay and faded out over its last 50 ms.
struct NoiseBand {
    uint32_t seed = 0;
    double start = 0.0;
    double seconds = 0.1;
    double fromHz = 1000.0;
    double toHz = 1000.0;
    double q = 1.0;
    double attack = 0.001;
    double decay = 0.05;
    float gain = 1.0f;
};

void AddNoiseBand(Signal& s, const NoiseBand& n)
{
    BandPass filter;
    const auto first = static_cast<int64_t>(n.start * kRate);
    const auto count = static_cast<int64_t>(n.seconds * kRate);
    for (int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        filter.Tune(kRate, n.fromHz * std::pow(n.toHz / n.fromHz, t / n.seconds), n.q);
        const double left = n.seconds - t;
        const float tail = left < 0.05 ? static_cast<float>(left / 0.05) : 1.0f;
        s.Add(first + i, -1, filter.Step(Noise(n.seed, i)) * n.gain * tail * AttackDecay(t, n.attack, n.decay));
    }
}

// A bullet glancing off metal: a sharp tick, a ring of the struck plate's inharmonic partials and
// the whine of the bullet tumbling away, falling in pitch. Sound k of ten: each struck plate and
// each whine is a little different.
Pcm Ricochet(int k)
{
    const uint32_t seed = 1100u + static_cast<uint32_t>(k) * 16u;
    const double whine = 0.25 + 0.3 * HashUnit(seed, 1);
    Signal s(kRate, whine + 0.12);
    AddNoiseBand(s, {.seed = seed + 2, .seconds = 0.03, .fromHz = 5200.0, .toHz = 3000.0, .q = 0.8, .attack = 0.0003,
                     .decay = 0.004, .gain = 1.6f});
    const double plate = 900.0 + 900.0 * HashUnit(seed, 3);
    const double partials[3] = {1.0, 2.41 + 0.3 * HashUnit(seed, 4), 4.1 + 0.6 * HashUnit(seed, 5)};
    for (int p = 0; p < 3; ++p)
        AddTone(s, {.start = 0.0, .seconds = 0.2, .fromHz = plate * partials[p], .toHz = plate * partials[p] * 0.99,
                    .attack = 0.0005, .decay = 0.025 + 0.03 * HashUnit(seed, 6 + p), .gain = 0.35f / float(p + 1)});
    const double high = 2600.0 + 1400.0 * HashUnit(seed, 9);
    const double fall = 0.4 + 0.25 * HashUnit(seed, 10);
    AddTone(s, {.start = 0.01, .seconds = whine, .fromHz = high, .toHz = high * fall, .attack = 0.02,
                .decay = whine * 0.45, .gain = 0.45f, .harmonics = {1.0f, 0.18f}});
    AddNoiseBand(s, {.seed = seed + 11, .start = 0.01, .seconds = whine, .fromHz = high, .toHz = high * fall, .q = 6.0,
                     .attack = 0.02, .decay = whine * 0.4, .gain = 0.5f});
    return s.ToPcm(0.85f);
}

// A rocket leaving the rail: the motor's bang and a roar that recedes, its hiss falling in pitch as
// it flies away. Heavier rockets roar longer and lower; the guided ones add their motor's shriek.
struct Launch {
    uint32_t seed;
    double seconds;
    double roarFromHz, roarToHz;
    double shriekHz;  // 0 for none
};

Pcm RocketLaunch(const Launch& l)
{
    Signal s(kRate, l.seconds);
    AddNoiseBand(s, {.seed = l.seed, .seconds = 0.12, .fromHz = 2500.0, .toHz = 900.0, .q = 0.7, .attack = 0.0008,
                     .decay = 0.02, .gain = 1.2f});
    AddTone(s, {.start = 0.0, .seconds = 0.35, .fromHz = 95.0, .toHz = 45.0, .attack = 0.002, .decay = 0.07,
                .gain = 0.9f, .harmonics = {1.0f, 0.4f}});
    AddNoiseBand(s, {.seed = l.seed + 1, .start = 0.015, .seconds = l.seconds - 0.02, .fromHz = l.roarFromHz,
                     .toHz = l.roarToHz, .q = 0.6, .attack = 0.04, .decay = l.seconds * 0.35, .gain = 1.4f});
    AddNoiseBand(s, {.seed = l.seed + 2, .start = 0.015, .seconds = l.seconds - 0.02, .fromHz = 220.0, .toHz = 90.0,
                     .q = 0.5, .attack = 0.03, .decay = l.seconds * 0.3, .gain = 1.0f});
    if (l.shriekHz > 0.0)
        AddTone(s, {.start = 0.05, .seconds = l.seconds - 0.08, .fromHz = l.shriekHz, .toHz = l.shriekHz * 0.6,
                    .attack = 0.06, .decay = l.seconds * 0.3, .gain = 0.12f, .harmonics = {1.0f, 0.5f, 0.25f}});
    return s.ToPcm(0.85f);
}

// A rocket or bomb going off close by: a hard crack, a deep boom and a roll of thunder that dies
// away. Harder and shorter than the ground explosions' boom.
Pcm Blast()
{
    Signal s(kRate, 2.2);
    const auto frames = static_cast<int64_t>(s.Frames());
    AddNoiseBand(s, {.seed = 1601, .seconds = 0.2, .fromHz = 3500.0, .toHz = 1200.0, .q = 0.5, .attack = 0.0008,
                     .decay = 0.03, .gain = 2.0f});
    AddTone(s, {.start = 0.0, .seconds = 1.4, .fromHz = 58.0, .toHz = 30.0, .attack = 0.004, .decay = 0.3, .gain = 1.1f,
                .harmonics = {1.0f, 0.5f, 0.25f}});
    LowPass first, second;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double corner = 1400.0 * std::pow(150.0 / 1400.0, std::min(1.0, t / 1.2));
        first.Tune(kRate, corner);
        second.Tune(kRate, corner);
        const double left = s.Seconds() - t;
        const float fade = left < 0.2 ? static_cast<float>(left / 0.2) : 1.0f;
        s.Add(i, -1, second.Step(first.Step(Noise(1602, i))) * 2.4f * fade * AttackDecay(t, 0.006, 0.5));
    }
    return s.ToPcm(0.95f);
}

// The rack letting go: the clunk of the hooks, a short ring of the pylon and the rush of air.
Pcm BombRelease()
{
    Signal s(kRate, 0.7);
    AddNoiseBand(s, {.seed = 1701, .seconds = 0.08, .fromHz = 520.0, .toHz = 380.0, .q = 2.0, .attack = 0.0005,
                     .decay = 0.02, .gain = 1.5f});
    AddNoiseBand(s, {.seed = 1702, .start = 0.035, .seconds = 0.08, .fromHz = 1300.0, .toHz = 1100.0, .q = 3.0,
                     .attack = 0.0005, .decay = 0.015, .gain = 0.9f});
    AddTone(s, {.start = 0.0, .seconds = 0.3, .fromHz = 740.0, .toHz = 735.0, .attack = 0.001, .decay = 0.06,
                .gain = 0.25f, .harmonics = {1.0f, 0.0f, 0.3f}});
    AddTone(s, {.start = 0.0, .seconds = 0.15, .fromHz = 110.0, .toHz = 70.0, .attack = 0.001, .decay = 0.03,
                .gain = 0.7f});
    AddNoiseBand(s, {.seed = 1703, .start = 0.05, .seconds = 0.6, .fromHz = 1400.0, .toHz = 500.0, .q = 0.7,
                     .attack = 0.08, .decay = 0.2, .gain = 0.6f});
    return s.ToPcm(0.8f);
}

// A decoy flare: the pop of its cartridge and the fizz of the burning magnesium, crackling.
Pcm FlareBurn()
{
    Signal s(kRate, 1.6);
    AddNoiseBand(s, {.seed = 1801, .seconds = 0.06, .fromHz = 1800.0, .toHz = 800.0, .q = 0.8, .attack = 0.0005,
                     .decay = 0.012, .gain = 1.6f});
    AddTone(s, {.start = 0.0, .seconds = 0.12, .fromHz = 160.0, .toHz = 90.0, .attack = 0.001, .decay = 0.025,
                .gain = 0.8f});
    BandPass fizz;
    fizz.Tune(kRate, 3200.0, 0.45);
    const auto frames = static_cast<int64_t>(s.Frames());
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Crackle: the burn's level wanders every few milliseconds.
        const float crackle = 0.6f + 0.4f * HashUnit(1802, static_cast<int32_t>(t * 180.0));
        const double left = s.Seconds() - t;
        const float fade = left < 0.4 ? static_cast<float>(left / 0.4) : 1.0f;
        s.Add(i, -1, fizz.Step(Noise(1803, i)) * 0.8f * crackle * fade * AttackDecay(t - 0.02, 0.05, 0.9));
    }
    return s.ToPcm(0.75f);
}

}  // namespace

void WeaponsSounds(DataTree& tree)
{
    for (int k = 0; k < 10; ++k) tree.Wav("Audio/bullethit_reflected" + std::to_string(k) + ".wav", Ricochet(k));
    // Kinds 0, 1 and 2: the unguided rocket, the guided one against ground targets, the guided one
    // against aircraft (which the SAM sites fire too).
    tree.Wav("Audio/fire_rocket2.wav", RocketLaunch({1901, 1.3, 2400.0, 700.0, 0.0}));
    tree.Wav("Audio/fire_rocket3.wav", RocketLaunch({1911, 1.5, 2000.0, 550.0, 1500.0}));
    tree.Wav("Audio/fire_rocket4.wav", RocketLaunch({1921, 1.7, 3000.0, 800.0, 2300.0}));
    // The rockets ask for "Explosion.wav" and the bombs for "Explosion.WAV": one file serves both.
    tree.Wav("Audio/Explosion.wav", Blast());
    tree.Wav("Audio/BombLaunch.WAV", BombRelease());
    tree.Wav("Audio/Flare.WAV", FlareBurn());
}

}  // namespace zk::datagen
