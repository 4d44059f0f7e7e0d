#include "tools/datagen/Areas.h"
#include "tools/datagen/MusicKit.h"
#include "tools/datagen/Noise.h"

#include <vector>

namespace zk::datagen {

namespace {

constexpr double kChordSeconds = 4.0;

// A slow progression around D minor: Dm9, Bbmaj7, Fmaj7, Cadd9, Dm9, Bbmaj7, Gm9, Asus4.
const std::vector<Chord>& Progression()
{
    static const std::vector<Chord> chords = {
        {38, {50, 53, 57, 60, 64}}, {34, {46, 50, 53, 57, 60}}, {41, {53, 57, 60, 64}}, {36, {48, 55, 62, 64}},
        {38, {50, 53, 57, 60, 64}}, {34, {46, 50, 53, 57, 62}}, {43, {55, 58, 62, 65, 69}}, {45, {57, 62, 64, 69}},
    };
    return chords;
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

}  // namespace

// The menu music: a calm pad loop of 32 seconds. Every note is written into a looping signal,
// so the tails at the end ring on at the start and the piece repeats without a seam. The file
// name is in lower case: the game's playlist takes every "Audio\*.ogg" except names beginning
// with the exact bytes "intr", while the menus ask for "Intro.OGG" and find it regardless of case.
void Music(DataTree& tree)
{
    const std::vector<Chord>& chords = Progression();
    Signal s(kMusicRate, kChordSeconds * static_cast<double>(chords.size()), 2, true);
    const std::vector<float> wave = PadWave();
    const PadStyle pad{.hold = kChordSeconds};
    for (size_t i = 0; i < chords.size(); ++i) {
        const double start = kChordSeconds * static_cast<double>(i) - 0.7;  // swell in ahead of the beat
        AddPad(s, wave, start, chords[i], pad);
        AddBells(s, kChordSeconds * static_cast<double>(i), chords[i], static_cast<int>(i));
    }
    AddEchoes(s, EchoStyle{});
    tree.Ogg("Audio/intro.ogg", s.ToPcm(0.8f), 0.3f);
}

}  // namespace zk::datagen
