#include "tools/datagen/Areas.h"
#include "tools/datagen/MusicKit.h"
#include "tools/datagen/Noise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zk::datagen {

namespace {

constexpr int kBeatsPerChord = 8;  // two bars of four

// One play track: a tempo, a progression of two-bar chords and the patterns its sequencer
// plays over them. The loop holds a whole number of bars, so the beat runs on across its end.
struct TrackPlan {
    const char* path;
    double bpm;
    std::vector<Chord> chords;
    std::vector<int> arp;         // per sixteenth: an index into the chord's pad notes
    std::vector<int> bassOctave;  // per eighth of a bar: semitones above the chord's bass
    int hatsPerBeat;
    uint32_t seed;
};

const std::vector<TrackPlan>& Plans()
{
    static const std::vector<TrackPlan> plans = {
        // D minor at 150 beats a minute, 25.6 s: Dm, Bb, C, Am, Dm, Bb, Gm, A.
        {"Audio/Track01.ogg",
         150.0,
         {{38, {50, 53, 57, 62}}, {34, {50, 53, 58, 62}}, {36, {52, 55, 60, 64}}, {33, {52, 57, 60, 64}},
          {38, {50, 53, 57, 62}}, {34, {50, 53, 58, 62}}, {43, {50, 55, 58, 62}}, {45, {52, 57, 61, 64}}},
         {0, 1, 2, 3, 1, 2, 3, 2},
         {0, 0, 12, 0, 0, 12, 0, 12},
         2,
         101},
        // E minor at 160 beats a minute, 24 s: Em, C, D, Bm, Em, C, Am, B.
        {"Audio/Track02.ogg",
         160.0,
         {{40, {52, 55, 59, 64}}, {36, {52, 55, 60, 64}}, {38, {50, 54, 57, 62}}, {35, {50, 54, 59, 62}},
          {40, {52, 55, 59, 64}}, {36, {52, 55, 60, 64}}, {33, {52, 57, 60, 64}}, {35, {51, 54, 59, 63}}},
         {0, 2, 3, 1, 3, 2, 1, 2, 0, 3, 2, 3, 1, 3, 2, 1},
         {0, 12, 0, 12, 0, 12, 0, 12},
         4,
         202},
    };
    return plans;
}

// A hit of band-passed noise, panned from -1 (left) to 1 (right).
void NoiseHit(Signal& s, uint32_t seed, double start, double seconds, double hz, double q, double decay, float gain,
              float pan)
{
    BandPass filter;
    filter.Tune(s.Rate(), hz, q);
    const float left = gain * (1.0f - std::max(pan, 0.0f));
    const float right = gain * (1.0f + std::min(pan, 0.0f));
    const auto first = static_cast<int64_t>(std::llround(start * s.Rate()));
    const auto count = static_cast<int64_t>(std::llround(seconds * s.Rate()));
    for (int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / s.Rate();
        const double tailLeft = seconds - t;
        const float fade = tailLeft < 0.01 ? static_cast<float>(tailLeft / 0.01) : 1.0f;
        const float v = filter.Step(Noise(seed, i)) * fade * AttackDecay(t, 0.001, decay);
        s.Add(first + i, 0, v * left);
        s.Add(first + i, 1, v * right);
    }
}

// Kick on every beat, snare on the second and fourth, closed hats between, a crash on the first
// beat of each half of the loop.
void AddDrums(Signal& s, const TrackPlan& plan, double beat, int beats)
{
    for (int b = 0; b < beats; ++b) {
        const double t = beat * b;
        AddTone(s, {.start = t, .seconds = 0.32, .fromHz = 150.0, .toHz = 42.0, .attack = 0.002, .decay = 0.1,
                    .gain = 0.95f, .harmonics = {1.0f, 0.1f}});
        if (b % 2 == 1) {
            NoiseHit(s, Hash(plan.seed, b, 1), t, 0.25, 1900.0, 0.7, 0.085, 0.9f, 0.0f);
            AddTone(s, {.start = t, .seconds = 0.12, .fromHz = 200.0, .toHz = 170.0, .attack = 0.001, .decay = 0.04,
                        .gain = 0.3f, .harmonics = {1.0f, 0.3f}});
        }
        for (int h = 1; h < plan.hatsPerBeat; ++h) {
            const bool offBeat = h * 2 == plan.hatsPerBeat;
            const float gain = offBeat ? 0.5f : 0.22f;
            const float pan = (b + h) % 2 == 0 ? 0.35f : -0.35f;
            NoiseHit(s, Hash(plan.seed, b, 10 + h), t + beat * h / plan.hatsPerBeat, 0.08, 8000.0, 1.2, 0.02, gain,
                     pan);
        }
        if (b % (beats / 2) == 0) NoiseHit(s, Hash(plan.seed, b, 2), t, 1.6, 5200.0, 0.5, 0.45, 0.35f, 0.0f);
    }
}

// A pulsing saw bass in eighths on the chord's root.
void AddBass(Signal& s, const TrackPlan& plan, double beat)
{
    const double eighth = beat / 2.0;
    for (size_t c = 0; c < plan.chords.size(); ++c) {
        for (int e = 0; e < kBeatsPerChord * 2; ++e) {
            const int note = plan.chords[c].bass + plan.bassOctave[static_cast<size_t>(e) % plan.bassOctave.size()];
            const double hz = NoteHz(note);
            const float accent = e % 2 == 0 ? 1.0f : 0.8f;
            AddTone(s, {.start = eighth * (static_cast<double>(c) * kBeatsPerChord * 2 + e), .seconds = eighth * 0.9,
                        .fromHz = hz, .toHz = hz, .attack = 0.004, .decay = 0.14, .gain = 0.3f * accent,
                        .harmonics = {1.0f, 0.5f, 0.33f, 0.25f, 0.2f, 0.16f, 0.14f}});
        }
    }
}

// Bell sixteenths two octaves above the pad, as the menu's bells but running; a few are left out
// by a fixed hash so the figure breathes.
void AddArpeggio(Signal& s, const TrackPlan& plan, double beat)
{
    const double sixteenth = beat / 4.0;
    for (size_t c = 0; c < plan.chords.size(); ++c) {
        const Chord& chord = plan.chords[c];
        for (int k = 0; k < kBeatsPerChord * 4; ++k) {
            const auto ci = static_cast<int32_t>(c);
            if (k % 4 != 0 && HashUnit(plan.seed + 1, ci, k) < 0.15f) continue;
            const int step = plan.arp[static_cast<size_t>(k) % plan.arp.size()];
            const size_t pick = static_cast<size_t>(step) % chord.pad.size();
            const double hz = NoteHz(chord.pad[pick] + 24);
            const float gain = (k % 4 == 0 ? 0.1f : 0.07f) + 0.02f * HashUnit(plan.seed + 2, ci, k);
            const int ch = k % 2;
            const double t0 = sixteenth * (static_cast<double>(c) * kBeatsPerChord * 4 + k);
            AddTone(s, {.start = t0, .seconds = 0.3, .fromHz = hz, .toHz = hz, .attack = 0.002, .decay = 0.09,
                        .gain = gain, .ch = ch, .harmonics = {1.0f, 0.0f, 0.12f}});
            AddTone(s, {.start = t0, .seconds = 0.3, .fromHz = hz, .toHz = hz, .attack = 0.002, .decay = 0.1,
                        .gain = gain * 0.5f, .ch = 1 - ch, .harmonics = {1.0f}});
        }
    }
}

// A saw lead over the second half of the loop: notes of one or two beats on chord tones, placed
// by a fixed hash.
void AddLead(Signal& s, const TrackPlan& plan, double beat)
{
    const size_t half = plan.chords.size() / 2;
    for (size_t c = half; c < plan.chords.size(); ++c) {
        const Chord& chord = plan.chords[c];
        const auto ci = static_cast<int32_t>(c);
        for (int b = 0; b < kBeatsPerChord;) {
            const int length = HashUnit(plan.seed + 3, ci, b) < 0.4f ? 2 : 1;
            if (b == 0 || HashUnit(plan.seed + 4, ci, b) < 0.75f) {
                const size_t pick = Hash(plan.seed + 5, ci, b) % chord.pad.size();
                const double hz = NoteHz(chord.pad[pick] + 12);
                AddTone(s, {.start = beat * (static_cast<double>(c) * kBeatsPerChord + b),
                            .seconds = beat * length * 0.95, .fromHz = hz, .toHz = hz, .attack = 0.012,
                            .decay = 0.25 + 0.2 * length, .gain = 0.11f,
                            .harmonics = {1.0f, 0.5f, 0.33f, 0.25f, 0.2f, 0.16f}});
            }
            b += length;
        }
    }
}

void Mix(Signal& into, const Signal& from)
{
    for (size_t i = 0; i < into.Frames(); ++i) {
        for (uint16_t ch = 0; ch < into.Channels(); ++ch) into.Set(i, ch, into.Get(i, ch) + from.Get(i, ch));
    }
}

// The tonal parts go through the echoes; drums and bass stay dry and tight. Both signals loop,
// so every tail that runs past the end sounds at the start.
Pcm Track(const TrackPlan& plan, const std::vector<float>& wave)
{
    const double beat = 60.0 / plan.bpm;
    const int beats = static_cast<int>(plan.chords.size()) * kBeatsPerChord;
    const double seconds = beat * beats;
    Signal tonal(kMusicRate, seconds, 2, true);
    const PadStyle pad{.hold = beat * kBeatsPerChord - 0.1, .attack = 0.3, .release = 0.8, .tail = 1.2,
                       .gain = 0.06f, .bassGain = 0.0f};
    for (size_t c = 0; c < plan.chords.size(); ++c) {
        AddPad(tonal, wave, beat * kBeatsPerChord * static_cast<double>(c) - 0.05, plan.chords[c], pad);
    }
    AddArpeggio(tonal, plan, beat);
    AddLead(tonal, plan, beat);
    AddEchoes(tonal, {.leftDelay = beat * 0.75, .rightDelay = beat * 0.5, .cross = 0.22f, .self = 0.1f});
    Signal beatParts(kMusicRate, seconds, 2, true);
    AddDrums(beatParts, plan, beat, beats);
    AddBass(beatParts, plan, beat);
    Mix(tonal, beatParts);
    return tonal.ToPcm(0.85f);
}

}  // namespace

// The in-play music: two driving loops for combat, in the menu music's instruments.
void PlayMusic(DataTree& tree)
{
    const std::vector<float> wave = PadWave();
    for (const TrackPlan& plan : Plans()) tree.Ogg(plan.path, Track(plan, wave), 0.3f);
}

}  // namespace zk::datagen
