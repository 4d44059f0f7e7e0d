#include "tools/datagen/Synth.h"

#include "tools/datagen/Noise.h"

#include <algorithm>
#include <cmath>

namespace zk::datagen {

Signal::Signal(uint32_t rate, double seconds, uint16_t channels, bool loop)
    : rate_(rate), channels_(std::max<uint16_t>(channels, 1)), loop_(loop),
      frames_(static_cast<size_t>(std::llround(seconds * rate))), data_(frames_ * channels_, 0.0f)
{
}

void Signal::Add(int64_t frame, int ch, float v)
{
    const auto n = static_cast<int64_t>(frames_);
    if (n == 0) return;
    if (frame < 0 || frame >= n) {
        if (!loop_) return;
        frame %= n;
        if (frame < 0) frame += n;
    }
    const size_t base = static_cast<size_t>(frame) * channels_;
    if (ch < 0) {
        for (uint16_t c = 0; c < channels_; ++c) data_[base + c] += v;
    } else if (ch < channels_) {
        data_[base + static_cast<size_t>(ch)] += v;
    }
}

Pcm Signal::ToPcm(float peak) const
{
    float loudest = 0.0f;
    for (float v : data_) loudest = std::max(loudest, std::fabs(v));
    const float gain = loudest > 0.0f ? peak / loudest : 0.0f;
    Pcm pcm;
    pcm.channels = channels_;
    pcm.rate = rate_;
    pcm.samples.resize(data_.size());
    for (size_t i = 0; i < data_.size(); ++i) {
        const float v = std::clamp(data_[i] * gain, -1.0f, 1.0f);
        pcm.samples[i] = static_cast<int16_t>(std::lround(v * 32767.0f));
    }
    return pcm;
}

float AttackDecay(double t, double attack, double decay)
{
    if (t < 0.0) return 0.0f;
    if (t < attack) return static_cast<float>(t / attack);
    return static_cast<float>(std::exp(-(t - attack) / decay));
}

float Noise(uint32_t seed, int64_t i)
{
    return HashSigned(seed, static_cast<int32_t>(i & 0x7fffffff), static_cast<int32_t>(i >> 31));
}

void BandPass::Tune(double rate, double hz, double q)
{
    const double w = kTwoPi * std::clamp(hz, 10.0, rate * 0.45) / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0_ = alpha / a0;
    b2_ = -alpha / a0;
    a1_ = -2.0 * std::cos(w) / a0;
    a2_ = (1.0 - alpha) / a0;
}

float BandPass::Step(float x)
{
    const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return static_cast<float>(y);
}

void LowPass::Tune(double rate, double hz) { k_ = 1.0 - std::exp(-kTwoPi * hz / rate); }

float LowPass::Step(float x)
{
    y_ += k_ * (x - y_);
    return static_cast<float>(y_);
}

void AddTone(Signal& s, const Tone& tone)
{
    const double rate = s.Rate();
    const auto first = static_cast<int64_t>(std::llround(tone.start * rate));
    const auto count = static_cast<int64_t>(std::llround(tone.seconds * rate));
    // The glide multiplies the frequency by the same factor every sample.
    const double glide = count > 0 ? std::pow(tone.toHz / tone.fromHz, 1.0 / static_cast<double>(count)) : 1.0;
    double hz = tone.fromHz;
    double phase = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += hz / rate;
        phase -= std::floor(phase);
        // A short fade at the end keeps a cut-off tail from clicking.
        const double tailLeft = tone.seconds - t;
        const float fade = tailLeft < 0.004 ? static_cast<float>(tailLeft / 0.004) : 1.0f;
        // Harmonics by the recurrence sin(n a) = 2 cos(a) sin((n - 1) a) - sin((n - 2) a).
        const double a = kTwoPi * phase;
        const double twoCos = 2.0 * std::cos(a);
        double previous = 0.0;
        double current = std::sin(a);
        double v = 0.0;
        for (size_t h = 0; h < tone.harmonics.size(); ++h) {
            if (hz * static_cast<double>(h + 1) >= rate * 0.45) break;  // nothing above the band
            v += tone.harmonics[h] * current;
            const double next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        s.Add(first + i, tone.ch, static_cast<float>(v) * tone.gain * fade * AttackDecay(t, tone.attack, tone.decay));
        hz *= glide;
    }
}

std::vector<float> PeriodicNoise(uint32_t seed, uint32_t rate, double seconds, double lowHz, double highHz)
{
    const auto frames = static_cast<size_t>(std::llround(seconds * rate));
    std::vector<float> out(frames, 0.0f);
    if (frames == 0) return out;
    const auto kLow = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(lowHz * seconds)));
    const auto kHigh = static_cast<int64_t>(std::floor(highHz * seconds));
    const double centre = std::sqrt(lowHz * highHz);
    // A partial: its amplitude, its phasor and the phasor's turn a frame.
    struct Partial {
        double amplitude, re, im, cs, sn;
    };
    const auto partial = [&](int64_t k) {
        const double hz = static_cast<double>(k) / seconds;
        // Soft band edges on a log scale around the centre.
        const double octaves = std::log2(hz / centre);
        const double halfWidth = std::log2(highHz / lowHz) * 0.5;
        const double shape = std::cos(std::clamp(octaves / halfWidth, -1.0, 1.0) * kTwoPi * 0.25);
        Partial p{};
        p.amplitude = shape * shape * (0.5 + 0.5 * HashUnit(seed, static_cast<int32_t>(k), 1));
        const double phase = HashUnit(seed, static_cast<int32_t>(k), 2);
        // Rotating a unit phasor keeps the partial exact over the whole period.
        const double step = kTwoPi * static_cast<double>(k) / static_cast<double>(frames);
        p.cs = std::cos(step);
        p.sn = std::sin(step);
        p.re = std::cos(kTwoPi * phase);
        p.im = std::sin(kTwoPi * phase);
        return p;
    };
    // A partial's phasor one frame on.
    const auto turn = [](Partial& q) {
        const double r = q.re * q.cs - q.im * q.sn;
        q.im = q.re * q.sn + q.im * q.cs;
        q.re = r;
    };
    // Four partials at a time, each frame adding them in the order of k as one at a time would,
    // so the sum is the same to the bit: their rotations do not wait on each other, which makes
    // the tool's longest loop (thousands of partials over every frame) several times quicker.
    // Plain locals rather than an array of four: they stay in registers.
    int64_t k = kLow;
    for (; k + 3 <= kHigh; k += 4) {
        Partial a = partial(k), b = partial(k + 1), c = partial(k + 2), d = partial(k + 3);
        float* o = out.data();
        for (size_t i = 0; i < frames; ++i) {
            float v = o[i];
            v += static_cast<float>(a.amplitude * a.im);
            v += static_cast<float>(b.amplitude * b.im);
            v += static_cast<float>(c.amplitude * c.im);
            v += static_cast<float>(d.amplitude * d.im);
            o[i] = v;
            turn(a);
            turn(b);
            turn(c);
            turn(d);
        }
    }
    for (; k <= kHigh; ++k) {
        Partial p = partial(k);
        for (size_t i = 0; i < frames; ++i) {
            out[i] += static_cast<float>(p.amplitude * p.im);
            turn(p);
        }
    }
    float loudest = 0.0f;
    for (float v : out) loudest = std::max(loudest, std::fabs(v));
    if (loudest > 0.0f) {
        for (float& v : out) v /= loudest;
    }
    return out;
}

}  // namespace zk::datagen
