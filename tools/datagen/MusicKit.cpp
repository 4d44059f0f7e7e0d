/*
 * Renders chords into a Signal as a pad read from a one-cycle wavetable, shaped by an envelope,
 * with an optional bass tone below and echoes on top. The caller builds the table once with
 * PadWave and hands it to each AddPad call. AddEchoes has to come after the notes, because it
 * echoes only what the signal already holds.
 */
#include "tools/datagen/MusicKit.h"

#include "tools/datagen/Noise.h"

#include <cmath>

namespace zk::datagen {

namespace {

// A swell that holds for `hold` seconds and dies away after it.
float PadEnvelope(double t, const PadStyle& style)
{
    if (t < 0.0) return 0.0f;
    // Half a cosine cycle, so the swell starts and ends with no slope: halfway through the attack
    // it is at 0.5.
    const double rise = t < style.attack ? 0.5 - 0.5 * std::cos(kTwoPi * 0.5 * t / style.attack) : 1.0;
    if (t < style.hold) return static_cast<float>(rise);
    // The default release of 1.6 gives a time constant of 0.64 s, so after the 3 s tail about 0.9%
    // is left and the cut is hardly audible.
    return static_cast<float>(rise * std::exp(-(t - style.hold) / (style.release * 0.4)));
}

}  // namespace

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

std::vector<float> PadWave()
{
    std::vector<float> table(4096);
    for (size_t i = 0; i < table.size(); ++i) {
        const double p = kTwoPi * static_cast<double>(i) / static_cast<double>(table.size());
        double v = 0.0;
        // Harmonic n has weight exp(-n / 3.5) / n, a saw's 1/n with the upper partials damped
        // further.
        for (int n = 1; n <= 10; ++n) v += std::sin(p * n) / n * std::exp(-n / 3.5);
        table[i] = static_cast<float>(v);
    }
    return table;
}

// The table's size is a power of two, so wrapping is a mask.
float Lookup(const std::vector<float>& table, double phase)
{
    // The phase counts cycles and must not be negative, since it is cast to an unsigned index;
    // 0.25 reads entry 1024 of 4096.
    const double pos = phase * static_cast<double>(table.size());
    const auto i = static_cast<size_t>(pos);
    const auto frac = static_cast<float>(pos - static_cast<double>(i));
    const size_t mask = table.size() - 1;
    const float a = table[i & mask];
    const float b = table[(i + 1) & mask];
    return a + (b - a) * frac;
}

void AddPad(Signal& s, const std::vector<float>& wave, double start, const Chord& chord, const PadStyle& style)
{
    const double rate = s.Rate();
    const double length = style.hold + style.tail;
    // Signed, because a chord may start before zero: -0.7 s at 22050 Hz is frame -15435.
    const auto first = static_cast<int64_t>(std::llround(start * rate));
    const auto count = static_cast<int64_t>(std::llround(length * rate));
    std::vector<float> envelope(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        envelope[static_cast<size_t>(i)] = PadEnvelope(static_cast<double>(i) / rate, style) * style.gain;
    }
    for (size_t n = 0; n < chord.pad.size(); ++n) {
        const double hz = NoteHz(chord.pad[n]);
        // Two voices a few cents apart, one to each side, make the pad wide and slowly beating.
        for (int voice = 0; voice < 2; ++voice) {
            const double detune = voice == 0 ? 0.9977 : 1.0023;
            const float left = voice == 0 ? 0.72f : 0.38f;
            const float right = 1.1f - left;
            // A hashed start phase keeps the voices from all starting in step, yet is the same on
            // every run.
            double phase = HashUnit(31, chord.pad[n], voice);
            const double step = hz * detune / rate;
            for (int64_t i = 0; i < count; ++i) {
                const float v = Lookup(wave, phase) * envelope[static_cast<size_t>(i)];
                phase += step;
                // Keeps the phase in the range Lookup needs and stops precision fading over long
                // notes.
                phase -= std::floor(phase);
                s.Add(first + i, 0, v * left);
                s.Add(first + i, 1, v * right);
            }
        }
    }
    if (style.bassGain > 0.0f) {
        AddTone(s, {.start = start, .seconds = length, .fromHz = NoteHz(chord.bass), .toHz = NoteHz(chord.bass),
                    .attack = 0.6, .decay = 2.6, .gain = style.bassGain, .harmonics = {1.0f, 0.25f, 0.06f}});
    }
}

void AddEchoes(Signal& s, const EchoStyle& style)
{
    const size_t n = s.Frames();
    if (n == 0 || s.Channels() != 2) return;
    // Echoes are read from this untouched copy; reading the signal while writing it would echo the
    // echoes.
    std::vector<float> dry(n * 2);
    for (size_t i = 0; i < n; ++i) {
        dry[i * 2] = s.Get(i, 0);
        dry[i * 2 + 1] = s.Get(i, 1);
    }
    const size_t delays[2] = {static_cast<size_t>(style.leftDelay * s.Rate()),
                              static_cast<size_t>(style.rightDelay * s.Rate())};
    for (size_t i = 0; i < n; ++i) {
        for (uint16_t ch = 0; ch < 2; ++ch) {
            const size_t d = delays[ch];
            const size_t d2 = d * 2;
            // Adding n before subtracting keeps the unsigned index from underflowing, and d % n
            // allows delays longer than the loop: n = 100, d = 130, i = 10 reads frame 80.
            const float echo = style.cross * dry[((i + n - d % n) % n) * 2 + (1 - ch)] +
                               style.self * dry[((i + n - d2 % n) % n) * 2 + ch];
            s.Set(i, ch, s.Get(i, ch) + echo);
        }
    }
}

}  // namespace zk::datagen
