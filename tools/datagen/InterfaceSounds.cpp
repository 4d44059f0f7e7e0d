#include "tools/datagen/Areas.h"
#include "tools/datagen/Synth.h"

#include <cmath>

namespace zk::datagen {

namespace {

constexpr uint32_t kRate = 22050;
// Interface sounds stay well below full scale; the menus' groups set the final level.
constexpr float kPeak = 0.7f;

// Band-passed noise whose centre glides exponentially from fromHz to toHz, shaped by
// AttackDecay, added from `start` seconds on.
void NoiseSweep(Signal& s, uint32_t seed, double start, double seconds, double fromHz, double toHz, double q,
                double attack, double decay, float gain)
{
    BandPass filter;
    const auto first = static_cast<int64_t>(std::llround(start * s.Rate()));
    const auto count = static_cast<int64_t>(std::llround(seconds * s.Rate()));
    for (int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / s.Rate();
        filter.Tune(s.Rate(), fromHz * std::pow(toHz / fromHz, t / seconds), q);
        const double left = seconds - t;
        const float fade = left < 0.01 ? static_cast<float>(left / 0.01) : 1.0f;
        s.Add(first + i, -1, filter.Step(Noise(seed, i)) * gain * fade * AttackDecay(t, attack, decay));
    }
}

// A soft tick: a very short burst of bright noise over a quiet high sine.
Pcm Click()
{
    Signal s(kRate, 0.05);
    NoiseSweep(s, 1, 0.0, 0.012, 3200.0, 2600.0, 1.2, 0.0005, 0.0025, 1.0f);
    AddTone(s, {.start = 0.0, .seconds = 0.045, .fromHz = 1900.0, .toHz = 1800.0, .attack = 0.001, .decay = 0.011,
                .gain = 0.35f, .harmonics = {1.0f, 0.2f}});
    return s.ToPcm(kPeak * 0.8f);
}

// The focus moved: a short rising blip.
Pcm MenuMove()
{
    Signal s(kRate, 0.11);
    AddTone(s, {.start = 0.0, .seconds = 0.1, .fromHz = 700.0, .toHz = 1050.0, .attack = 0.004, .decay = 0.028,
                .gain = 1.0f, .harmonics = {1.0f, 0.25f, 0.08f}});
    AddTone(s, {.start = 0.012, .seconds = 0.08, .fromHz = 1400.0, .toHz = 1575.0, .attack = 0.003, .decay = 0.02,
                .gain = 0.25f, .harmonics = {1.0f}});
    return s.ToPcm(kPeak * 0.75f);
}

// A screen is left: a falling breath of air under a low two-step tone.
Pcm MenuLeave()
{
    Signal s(kRate, 0.36);
    NoiseSweep(s, 2, 0.0, 0.34, 2600.0, 420.0, 1.6, 0.06, 0.11, 1.0f);
    AddTone(s, {.start = 0.0, .seconds = 0.3, .fromHz = 330.0, .toHz = 220.0, .attack = 0.02, .decay = 0.12,
                .gain = 0.45f, .harmonics = {1.0f, 0.3f, 0.1f}});
    return s.ToPcm(kPeak);
}

// Going back: two blips, the second lower.
Pcm Back()
{
    Signal s(kRate, 0.2);
    AddTone(s, {.start = 0.0, .seconds = 0.09, .fromHz = 988.0, .toHz = 988.0, .attack = 0.003, .decay = 0.032,
                .gain = 1.0f, .harmonics = {1.0f, 0.2f}});
    AddTone(s, {.start = 0.07, .seconds = 0.12, .fromHz = 740.0, .toHz = 740.0, .attack = 0.003, .decay = 0.04,
                .gain = 0.9f, .harmonics = {1.0f, 0.2f}});
    return s.ToPcm(kPeak * 0.75f);
}

// Refused: two low, hollow buzzes.
Pcm Refusal()
{
    Signal s(kRate, 0.27);
    for (double start : {0.0, 0.12}) {
        AddTone(s, {.start = start, .seconds = 0.1, .fromHz = 196.0, .toHz = 185.0, .attack = 0.005, .decay = 0.05,
                    .gain = 1.0f, .harmonics = {1.0f, 0.0f, 0.33f, 0.0f, 0.2f, 0.0f, 0.14f}});
    }
    return s.ToPcm(kPeak * 0.8f);
}

// The exit question opens: a two-note chime.
Pcm ExitChime()
{
    Signal s(kRate, 0.75);
    AddTone(s, {.start = 0.0, .seconds = 0.6, .fromHz = 587.3, .toHz = 587.3, .attack = 0.004, .decay = 0.2,
                .gain = 0.8f, .harmonics = {1.0f, 0.35f, 0.12f, 0.05f}});
    AddTone(s, {.start = 0.14, .seconds = 0.6, .fromHz = 880.0, .toHz = 880.0, .attack = 0.004, .decay = 0.24,
                .gain = 0.8f, .harmonics = {1.0f, 0.3f, 0.1f, 0.04f}});
    return s.ToPcm(kPeak);
}

// The console slides: a mechanical swish that ends in a soft thump.
Pcm ConsoleSlide()
{
    Signal s(kRate, 0.42);
    NoiseSweep(s, 3, 0.0, 0.32, 600.0, 1900.0, 2.2, 0.09, 0.1, 1.0f);
    AddTone(s, {.start = 0.27, .seconds = 0.14, .fromHz = 110.0, .toHz = 70.0, .attack = 0.002, .decay = 0.04,
                .gain = 0.8f, .harmonics = {1.0f, 0.5f, 0.2f}});
    return s.ToPcm(kPeak * 0.8f);
}

// The motion sound: one second of airy noise that loops without a seam (it plays looped, its
// volume and pitch following the mouse).
Pcm Woosh()
{
    Signal s(kRate, 1.0);
    const std::vector<float> air = PeriodicNoise(4, kRate, 1.0, 250.0, 2200.0);
    for (size_t i = 0; i < s.Frames() && i < air.size(); ++i) s.Set(i, 0, air[i]);
    return s.ToPcm(kPeak * 0.7f);
}

// The slider's feedback: a soft tone with a slow tremolo; half a second holding whole cycles of
// both, so it loops cleanly while its pitch follows the value.
Pcm SliderTone()
{
    Signal s(kRate, 0.5);
    for (size_t i = 0; i < s.Frames(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double p = kTwoPi * 440.0 * t;
        const double tone = std::sin(p) + 0.3 * std::sin(2.0 * p) + 0.12 * std::sin(3.0 * p);
        const double tremolo = 0.85 + 0.15 * std::sin(kTwoPi * 8.0 * t);
        s.Set(i, 0, static_cast<float>(tone * tremolo));
    }
    return s.ToPcm(kPeak * 0.6f);
}

}  // namespace

void InterfaceSounds(DataTree& tree)
{
    tree.Wav("Audio/Click.WAV", Click());
    tree.Wav("Audio/MenuMove.WAV", MenuMove());
    tree.Wav("Audio/Menu.WAV", MenuLeave());
    tree.Wav("Audio/Back.WAV", Back());
    tree.Wav("Audio/False.WAV", Refusal());
    tree.Wav("Audio/Exit.WAV", ExitChime());
    tree.Wav("Audio/Console.WAV", ConsoleSlide());
    tree.Wav("Audio/Woosh.WAV", Woosh());
    tree.Wav("Audio/Slider.WAV", SliderTone());
}

}  // namespace zk::datagen
