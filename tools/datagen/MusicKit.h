#pragma once

#include "tools/datagen/Synth.h"

#include <vector>

namespace zk::datagen {

// The instruments the menu music and the play tracks share, so that all of them sound like one
// soundtrack.

constexpr uint32_t kMusicRate = 22050;

// Equal-tempered pitch of a MIDI note number (69 = A 440 Hz).
double NoteHz(int midi);

struct Chord {
    int bass;
    std::vector<int> pad;
};

// One cycle of a soft, band-limited saw (the pad's timbre) and its interpolated lookup.
std::vector<float> PadWave();
float Lookup(const std::vector<float>& table, double phase);

// How a pad chord swells in, holds and dies away, and how loud it and its bass note are.
struct PadStyle {
    double hold = 4.0;
    double attack = 1.4;
    double release = 1.6;
    double tail = 3.0;  // seconds written after the hold
    float gain = 0.11f;
    float bassGain = 0.3f;  // 0: no bass note under the chord
};

// Two detuned voices per chord note, spread across the stereo field, plus a round bass note.
void AddPad(Signal& s, const std::vector<float>& wave, double start, const Chord& chord, const PadStyle& style);

// Two quiet echoes of a stereo signal: each channel hears the other after its delay and itself
// after twice the delay. They are read around the loop so that they continue across its end.
struct EchoStyle {
    double leftDelay = 0.375;
    double rightDelay = 0.5;
    float cross = 0.28f;
    float self = 0.14f;
};
void AddEchoes(Signal& s, const EchoStyle& style);

}  // namespace zk::datagen
