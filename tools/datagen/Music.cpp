#include "tools/datagen/Areas.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/Synth.h"

#include <array>
#include <cmath>
#include <vector>

namespace zk::datagen {

namespace {

constexpr uint32_t kRate = 22050;
constexpr double kChordSeconds = 4.0;

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct Chord {
    int bass;
    std::vector<int> pad;
};

// A slow progression around D minor: Dm9, Bbmaj7, Fmaj7, Cadd9, Dm9, Bbmaj7, Gm9, Asus4.
const std::vector<Chord>& Progression()
{
    static const std::vector<Chord> chords = {
        {38, {50, 53, 57, 60, 64}}, {34, {46, 50, 53, 57, 60}}, {41, {53, 57, 60, 64}}, {36, {48, 55, 62, 64}},
        {38, {50, 53, 57, 60, 64}}, {34, {46, 50, 53, 57, 62}}, {43, {55, 58, 62, 65, 69}}, {45, {57, 62, 64, 69}},
    };
    return chords;
}

// One cycle of a soft, band-limited saw: the pad's timbre.
std::vector<float> PadWave()
{
    std::vector<float> table(4096);
    for (size_t i = 0; i < table.size(); ++i) {
        const double p = kTwoPi * static_cast<double>(i) / static_cast<double>(table.size());
        double v = 0.0;
        for (int n = 1; n <= 10; ++n) v += std::sin(p * n) / n * std::exp(-n / 3.5);
        table[i] = static_cast<float>(v);
    }
    return table;
}

// The table's size is a power of two, so wrapping is a mask.
float Lookup(const std::vector<float>& table, double phase)
{
    const double pos = phase * static_cast<double>(table.size());
    const auto i = static_cast<size_t>(pos);
    const auto frac = static_cast<float>(pos - static_cast<double>(i));
    const size_t mask = table.size() - 1;
    const float a = table[i & mask];
    const float b = table[(i + 1) & mask];
    return a + (b - a) * frac;
}

// A slow swell that holds for the chord and dies away after it.
float PadEnvelope(double t, double hold)
{
    const double attack = 1.4;
    const double release = 1.6;
    if (t < 0.0) return 0.0f;
    const double rise = t < attack ? 0.5 - 0.5 * std::cos(kTwoPi * 0.5 * t / attack) : 1.0;
    if (t < hold) return static_cast<float>(rise);
    return static_cast<float>(rise * std::exp(-(t - hold) / (release * 0.4)));
}

void AddPad(Signal& s, const std::vector<float>& wave, double start, const Chord& chord)
{
    const double rate = s.Rate();
    const double length = kChordSeconds + 3.0;
    const auto first = static_cast<int64_t>(std::llround(start * rate));
    const auto count = static_cast<int64_t>(std::llround(length * rate));
    std::vector<float> envelope(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        envelope[static_cast<size_t>(i)] = PadEnvelope(static_cast<double>(i) / rate, kChordSeconds) * 0.11f;
    }
    for (size_t n = 0; n < chord.pad.size(); ++n) {
        const double hz = NoteHz(chord.pad[n]);
        // Two voices a few cents apart, one to each side, make the pad wide and slowly beating.
        for (int voice = 0; voice < 2; ++voice) {
            const double detune = voice == 0 ? 0.9977 : 1.0023;
            const float left = voice == 0 ? 0.72f : 0.38f;
            const float right = 1.1f - left;
            double phase = HashUnit(31, chord.pad[n], voice);
            const double step = hz * detune / rate;
            for (int64_t i = 0; i < count; ++i) {
                const float v = Lookup(wave, phase) * envelope[static_cast<size_t>(i)];
                phase += step;
                phase -= std::floor(phase);
                s.Add(first + i, 0, v * left);
                s.Add(first + i, 1, v * right);
            }
        }
    }
    // A round bass under the pad.
    AddTone(s, {.start = start, .seconds = length, .fromHz = NoteHz(chord.bass), .toHz = NoteHz(chord.bass),
                .attack = 0.6, .decay = 2.6, .gain = 0.3f, .harmonics = {1.0f, 0.25f, 0.06f}});
}

// Sparse bell notes over the chord, placed by a fixed hash so the melody is the same every time.
void AddBells(Signal& s, double start, const Chord& chord, int chordIndex)
{
    for (int step = 0; step < 8; ++step) {
        if (HashUnit(77, chordIndex, step) < 0.45f) continue;
        const size_t pick = Hash(78, chordIndex, step) % chord.pad.size();
        const int note = chord.pad[pick] + 12;
        const double hz = NoteHz(note);
        const double t0 = start + step * (kChordSeconds / 8.0);
        const float gain = 0.11f + 0.05f * HashUnit(79, chordIndex, step);
        const int ch = step % 2;
        AddTone(s, {.start = t0, .seconds = 2.2, .fromHz = hz, .toHz = hz, .attack = 0.003, .decay = 0.55,
                    .gain = gain, .ch = ch, .harmonics = {1.0f, 0.0f, 0.12f}});
        AddTone(s, {.start = t0, .seconds = 2.2, .fromHz = hz, .toHz = hz, .attack = 0.003, .decay = 0.6,
                    .gain = gain * 0.35f, .ch = 1 - ch, .harmonics = {1.0f}});
    }
}

// Two quiet echoes, read around the loop so that they continue across its end.
void AddEchoes(Signal& s)
{
    const size_t n = s.Frames();
    std::vector<float> dry(n * 2);
    for (size_t i = 0; i < n; ++i) {
        dry[i * 2] = s.Get(i, 0);
        dry[i * 2 + 1] = s.Get(i, 1);
    }
    const size_t delays[2] = {static_cast<size_t>(0.375 * kRate), static_cast<size_t>(0.5 * kRate)};
    for (size_t i = 0; i < n; ++i) {
        for (uint16_t ch = 0; ch < 2; ++ch) {
            const size_t d = delays[ch];
            const size_t d2 = d * 2;
            const float echo = 0.28f * dry[((i + n - d % n) % n) * 2 + (1 - ch)] +
                               0.14f * dry[((i + n - d2 % n) % n) * 2 + ch];
            s.Set(i, ch, s.Get(i, ch) + echo);
        }
    }
}

}  // namespace

// The menu music: a calm pad loop of 32 seconds. Every note is written into a looping signal,
// so the tails at the end ring on at the start and the piece repeats without a seam.
void Music(DataTree& tree)
{
    const std::vector<Chord>& chords = Progression();
    Signal s(kRate, kChordSeconds * static_cast<double>(chords.size()), 2, true);
    const std::vector<float> wave = PadWave();
    for (size_t i = 0; i < chords.size(); ++i) {
        const double start = kChordSeconds * static_cast<double>(i) - 0.7;  // swell in ahead of the beat
        AddPad(s, wave, start, chords[i]);
        AddBells(s, kChordSeconds * static_cast<double>(i), chords[i], static_cast<int>(i));
    }
    AddEchoes(s);
    tree.Ogg("Audio/Intro.OGG", s.ToPcm(0.8f), 0.3f);
}

}  // namespace zk::datagen
