#include "tools/datagen/Areas.h"
#include "tools/datagen/Synth.h"

#include <cmath>
#include <string>
#include <vector>

namespace zk::datagen {

namespace {

constexpr uint32_t kRate = 22050;
constexpr float kPeak = 0.75f;

// Short even beeps that repeat every `period` seconds; the sound holds whole periods, so it
// loops without a seam.
Pcm LockTone(double seconds, double period, double beep, double hz)
{
    Signal s(kRate, seconds, 1, true);
    for (double start = 0.0; start + 1e-9 < seconds; start += period)
        AddTone(s, {.start = start, .seconds = beep, .fromHz = hz, .toHz = hz, .attack = 0.003, .decay = beep,
                    .gain = 1.0f, .harmonics = {1.0f, 0.0f, 0.3f}});
    return s.ToPcm(kPeak * 0.8f);
}

// Notes one after another, each a bell-like tone: the cockpit's calls are told apart by their
// tunes.
Pcm Chime(const std::vector<double>& notes, double step, double ring)
{
    Signal s(kRate, step * static_cast<double>(notes.size()) + ring + 0.05);
    double start = 0.0;
    for (double hz : notes) {
        AddTone(s, {.start = start, .seconds = ring, .fromHz = hz, .toHz = hz, .attack = 0.004, .decay = ring * 0.35,
                    .gain = 1.0f, .harmonics = {1.0f, 0.4f, 0.15f, 0.06f}});
        start += step;
    }
    return s.ToPcm(kPeak);
}

// High-altitude wind: two seconds of low, airy noise that repeats exactly.
Pcm Wind()
{
    Signal s(kRate, 2.0);
    const std::vector<float> air = PeriodicNoise(11, kRate, 2.0, 120.0, 900.0);
    for (size_t i = 0; i < s.Frames() && i < air.size(); ++i)
        s.Set(i, 0, air[i]);
    return s.ToPcm(kPeak * 0.7f);
}

// An aircraft passing: band noise rising then falling, over an engine tone that drops in pitch.
Pcm FlyBy()
{
    const double seconds = 1.6;
    Signal s(kRate, seconds);
    BandPass filter;
    const auto count = static_cast<int64_t>(seconds * kRate);
    for (int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double x = (t - 0.6) / 0.35;
        const double swell = std::exp(-x * x);
        filter.Tune(kRate, 500.0 + 1400.0 * swell, 1.4);
        s.Add(i, -1, filter.Step(Noise(12, i)) * static_cast<float>(swell));
    }
    AddTone(s, {.start = 0.2, .seconds = 1.2, .fromHz = 330.0, .toHz = 190.0, .attack = 0.35, .decay = 0.3,
                .gain = 0.35f, .harmonics = {1.0f, 0.5f, 0.25f}});
    return s.ToPcm(kPeak);
}

// A short two-step blip whose pitch names the weapon.
Pcm WeaponSelect(int weapon)
{
    Signal s(kRate, 0.16);
    const double hz = 660.0 * std::pow(2.0, weapon / 4.0);
    AddTone(s, {.start = 0.0, .seconds = 0.06, .fromHz = hz, .toHz = hz, .attack = 0.002, .decay = 0.025,
                .gain = 0.8f, .harmonics = {1.0f, 0.2f}});
    AddTone(s, {.start = 0.06, .seconds = 0.09, .fromHz = hz * 1.5, .toHz = hz * 1.5, .attack = 0.002, .decay = 0.03,
                .gain = 1.0f, .harmonics = {1.0f, 0.2f}});
    return s.ToPcm(kPeak * 0.8f);
}

}  // namespace

void PlayerSounds(DataTree& tree)
{
    tree.Wav("Audio/MissileLock.wav", LockTone(0.5, 0.125, 0.07, 1320.0));
    tree.Wav("Audio/RadarLock.wav", LockTone(1.0, 0.5, 0.25, 880.0));
    tree.Wav("Audio/MissileLockVoice.wav", Chime({1175.0, 1397.0, 1175.0, 1397.0}, 0.11, 0.3));
    tree.Wav("Audio/RadarLockVoice.wav", Chime({784.0, 988.0, 784.0}, 0.16, 0.35));
    tree.Wav("Audio/HighZ.WAV", Wind());
    tree.Wav("Audio/HighDamageVoice.wav", Chime({466.2, 392.0, 311.1}, 0.2, 0.5));
    tree.Wav("Audio/HighDamageWarning.wav", Chime({1046.5}, 0.1, 0.18));
    tree.Wav("Audio/FlyBy.wav", FlyBy());
    // Fuel calls: the emptier the tank, the more falling notes.
    tree.Wav("Audio/F75.WAV", Chime({659.3, 587.3}, 0.18, 0.45));
    tree.Wav("Audio/F50.WAV", Chime({659.3, 587.3, 523.3}, 0.18, 0.45));
    tree.Wav("Audio/F25.WAV", Chime({659.3, 587.3, 523.3, 440.0}, 0.18, 0.45));
    tree.Wav("Audio/F0.Wav", Chime({440.0, 440.0, 349.2, 349.2, 261.6}, 0.15, 0.5));
    for (int i = 0; i < 4; ++i)
        tree.Wav("Audio/rocksel" + std::to_string(i) + ".wav", WeaponSelect(i));
}

}  // namespace zk::datagen
