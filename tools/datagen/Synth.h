#pragma once

#include "tools/datagen/DataTree.h"

#include <cstdint>
#include <vector>

namespace zk::datagen {

constexpr double kTwoPi = 6.283185307179586;

// A float sound being built: frames of `channels` interleaved samples. With `loop` set, writes
// past the end wrap to the start, so tails of notes near the end sound at the beginning and the
// sound repeats without a seam.
class Signal {
public:
    Signal(uint32_t rate, double seconds, uint16_t channels = 1, bool loop = false);

    uint32_t Rate() const { return rate_; }
    uint16_t Channels() const { return channels_; }
    size_t Frames() const { return frames_; }
    double Seconds() const { return static_cast<double>(frames_) / rate_; }

    // Adds v to channel ch (or to every channel when ch is -1) of the frame; frames outside the
    // sound are dropped, or wrapped when it loops.
    void Add(int64_t frame, int ch, float v);
    float Get(size_t frame, uint16_t ch) const { return data_[frame * channels_ + ch]; }
    void Set(size_t frame, uint16_t ch, float v) { data_[frame * channels_ + ch] = v; }

    // 16-bit samples scaled so that the loudest sample reaches `peak` of full scale.
    Pcm ToPcm(float peak) const;

private:
    uint32_t rate_;
    uint16_t channels_;
    bool loop_;
    size_t frames_;
    std::vector<float> data_;
};

// Linear attack then exponential decay (time constant `decay`), 0 before t = 0.
float AttackDecay(double t, double attack, double decay);

// White noise in [-1, 1) for sample i of stream `seed`.
float Noise(uint32_t seed, int64_t i);

// Resonant band-pass filter (constant peak gain) that can be retuned every sample.
class BandPass {
public:
    void Tune(double rate, double hz, double q);
    float Step(float x);

private:
    double b0_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// One-pole low-pass filter.
class LowPass {
public:
    void Tune(double rate, double hz);
    float Step(float x);

private:
    double k_ = 1.0;
    double y_ = 0.0;
};

// A tone whose pitch glides exponentially from `fromHz` to `toHz` over `seconds`, made of the
// given harmonic amplitudes (1 = fundamental), shaped by AttackDecay and added to channel `ch`
// (-1 every channel) from `start` seconds on with gain `gain`.
struct Tone {
    double start = 0.0;
    double seconds = 0.1;
    double fromHz = 440.0;
    double toHz = 440.0;
    double attack = 0.005;
    double decay = 0.05;
    float gain = 1.0f;
    int ch = -1;
    std::vector<float> harmonics = {1.0f};
};
void AddTone(Signal& s, const Tone& tone);

// Noise that repeats exactly every `seconds` (a sum of partials with whole numbers of cycles over
// the period, random phases), with a spectrum shaped as a band from lowHz to highHz.
std::vector<float> PeriodicNoise(uint32_t seed, uint32_t rate, double seconds, double lowHz, double highHz);

}  // namespace zk::datagen
