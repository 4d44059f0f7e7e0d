// The aircraft's loops: the engine, the afterburner, the sea under a low aircraft and the two
// guns. Each repeats without a seam, because the game plays them looped for as long as they last.
#include "tools/datagen/AircraftKit.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/Synth.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace zk::datagen {

namespace {

constexpr uint32_t Rate = 22050;

void AddNoise(Signal& s, const std::vector<float>& noise, float gain, const std::function<float(double)>& envelope = {})
{
    for (size_t i = 0; i < noise.size() && i < s.Frames(); ++i) {
        const double t = double(i) / Rate;
        s.Add(int64_t(i), -1, noise[i] * gain * (envelope ? envelope(t) : 1.0f));
    }
}

// A sine of a whole number of cycles over the loop, so that it joins itself.
void AddLoopTone(Signal& s, double hz, float gain, double wobble = 0.0)
{
    const double seconds = s.Seconds();
    const double cycles = std::round(hz * seconds);
    for (size_t i = 0; i < s.Frames(); ++i) {
        const double t = double(i) / Rate;
        const double phase = cycles * t / seconds + wobble * std::sin(kTwoPi * t / seconds) / kTwoPi;
        s.Add(int64_t(i), -1, float(std::sin(kTwoPi * phase)) * gain);
    }
}

// The jet's steady sound: a low rumble, a hiss and the turbine's whine.
Pcm Engine()
{
    Signal s(Rate, 2.0, 1, true);
    AddNoise(s, PeriodicNoise(31, Rate, 2.0, 40.0, 320.0), 0.8f);
    AddNoise(s, PeriodicNoise(32, Rate, 2.0, 900.0, 2600.0), 0.18f,
             [](double t) { return float(0.8 + 0.2 * std::sin(kTwoPi * t / 2.0)); });
    AddLoopTone(s, 1150.0, 0.06f, 3.0);
    AddLoopTone(s, 2300.0, 0.025f, 6.0);
    return s.ToPcm(0.8f);
}

// The afterburner: a broad roar with a crackle of short pops.
Pcm SuperEngine()
{
    Signal s(Rate, 2.0, 1, true);
    AddNoise(s, PeriodicNoise(41, Rate, 2.0, 50.0, 1800.0), 1.0f);
    AddNoise(s, PeriodicNoise(42, Rate, 2.0, 30.0, 120.0), 0.6f);
    BandPass pop;
    pop.Tune(Rate, 1400.0, 0.9);
    for (int k = 0; k < 40; ++k) {
        const auto start = int64_t(HashUnit(43, k) * 2.0f * float(Rate));
        const float gain = 0.25f + 0.35f * HashUnit(44, k);
        for (int64_t i = 0; i < int64_t(0.025 * Rate); ++i)
            s.Add(start + i, -1,
                  pop.Step(Noise(45 + uint32_t(k), i)) * gain * AttackDecay(double(i) / Rate, 0.0005, 0.006));
    }
    return s.ToPcm(0.85f);
}

// Surf: washing noise rising and falling with two waves per loop.
Pcm Ocean()
{
    Signal s(Rate, 4.0, 1, true);
    auto waves = [](double t) {
        const double w = std::sin(kTwoPi * t / 4.0 * 2.0 * 0.5);
        return float(0.35 + 0.65 * w * w);
    };
    AddNoise(s, PeriodicNoise(51, Rate, 4.0, 250.0, 2400.0), 0.7f, waves);
    AddNoise(s, PeriodicNoise(52, Rate, 4.0, 50.0, 250.0), 0.45f);
    return s.ToPcm(0.7f);
}

// Shots every `interval` seconds: a burst of noise centred on `hz` over a thump at `thumpHz`.
Pcm Gun(uint32_t seed, double seconds, int shots, double hz, double thumpHz, double decay)
{
    Signal s(Rate, seconds, 1, true);
    const double interval = seconds / shots;
    for (int k = 0; k < shots; ++k) {
        BandPass burst;
        burst.Tune(Rate, hz * (0.9 + 0.2 * HashUnit(seed, k)), 0.8);
        const auto start = int64_t(std::llround(k * interval * Rate));
        const auto length = int64_t(std::min(interval, decay * 6.0) * Rate);
        for (int64_t i = 0; i < length; ++i) {
            const double t = double(i) / Rate;
            const float body = burst.Step(Noise(seed + 1 + uint32_t(k), i)) * AttackDecay(t, 0.0005, decay);
            const float thump = float(std::sin(kTwoPi * thumpHz * t)) * 0.6f * AttackDecay(t, 0.001, decay * 1.5);
            s.Add(start + i, -1, body + thump);
        }
    }
    return s.ToPcm(0.85f);
}

}  // namespace

void AircraftSounds(DataTree& tree)
{
    tree.Wav("Audio/Engine.wav", Engine());
    tree.Wav("Audio/SuperEngine.wav", SuperEngine());
    tree.Wav("Audio/ocean.wav", Ocean());
    // The heavy gun fires a shot each 0.15 s; the light one rattles twice as fast.
    tree.Wav("Audio/mgun.WAV", Gun(61, 0.6, 4, 900.0, 85.0, 0.03));
    tree.Wav("Audio/machinegun.WAV", Gun(71, 0.6, 8, 1900.0, 140.0, 0.018));
}

}  // namespace zk::datagen
