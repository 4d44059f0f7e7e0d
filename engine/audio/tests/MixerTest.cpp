/*
 * Plays small sources with known samples through a Mixer and compares the sums in its accumulator
 * with values worked out by hand. Voices are added by pointer; each Mix call takes a size in
 * bytes, 4 for each output frame, and moves every voice on, writing its position and state back
 * into the Voice. The tests cover gain, looping, resampling, the voice limit and clamping, which
 * happens only when the sums are written out as 16-bit samples.
 */
#include "engine/audio/Mixer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zk {
namespace {

// Stereo samples are interleaved left, right, so they make half as many frames. The data is kept
// as raw bytes, two for each sample.
std::shared_ptr<SoundSource> Source16(std::vector<int16_t> samples, bool stereo, int32_t rate = 44100) {
    auto source = std::make_shared<SoundSource>();
    source->stereo = stereo;
    source->sixteenBit = true;
    source->rate = rate;
    source->frames = static_cast<int32_t>(samples.size() / (stereo ? 2 : 1));
    source->data.resize(samples.size() * 2);
    std::memcpy(source->data.data(), samples.data(), source->data.size());
    return source;
}

// Reads the 32-bit sums before clamping, so values outside the 16-bit range can be checked.
std::vector<int32_t> Left(const Mixer& mixer) {
    std::vector<int32_t> out;
    for (const auto& frame : mixer.Accumulator()) {
        out.push_back(frame.first);
    }
    return out;
}

std::vector<int32_t> Right(const Mixer& mixer) {
    std::vector<int32_t> out;
    for (const auto& frame : mixer.Accumulator()) {
        out.push_back(frame.second);
    }
    return out;
}

// The gains go in directly, without SetGains. A loop count of 1 plays once and -1 plays without
// end.
Voice MakeVoice(std::shared_ptr<SoundSource> source, int32_t left, int32_t right, int32_t loop = 1) {
    Voice voice;
    voice.source = std::move(source);
    voice.leftGain = left;
    voice.rightGain = right;
    voice.loop = loop;
    return voice;
}

TEST(MixerTest, MonoVoiceAddsEachSampleTimesItsGainOver65535) {
    Mixer mixer;
    Voice voice = MakeVoice(Source16({1000, -2000, 32767, -32768}, false), 65535, 32767);
    mixer.Add(&voice);
    // 16 bytes are 4 frames, exactly the length of the source. The voice stays in the mixer at
    // position 4 because its end is noticed only when another frame is wanted.
    mixer.Mix(16);
    EXPECT_EQ(Left(mixer), (std::vector<int32_t>{1000, -2000, 32767, -32768}));
    // Truncated toward zero: 1000 x 32767 / 65535 = 499.99...
    EXPECT_EQ(Right(mixer), (std::vector<int32_t>{499, -999, 16383, -16383}));
    EXPECT_EQ(voice.position, 4);
    EXPECT_TRUE(voice.inMixer);
    // The next frame is past the end of a voice played once: it finishes, ready to play again.
    mixer.Mix(8);
    EXPECT_EQ(Left(mixer), (std::vector<int32_t>{0, 0}));
    EXPECT_FALSE(voice.inMixer);
    EXPECT_FALSE(mixer.Contains(&voice));
    EXPECT_EQ(voice.position, 0);
}

TEST(MixerTest, LoopCountsWrapAndEnd) {
    struct Case {
        int32_t loop;
        std::vector<int32_t> expected;
        bool stillPlaying;
    };
    const Case cases[] = {
        {-1, {1, 2, 3, 1, 2, 3, 1, 2}, true},
        {2, {1, 2, 3, 1, 2, 3, 0, 0}, false},
        {1, {1, 2, 3, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        Mixer mixer;
        Voice voice = MakeVoice(Source16({1, 2, 3}, false), 65535, 65535, c.loop);
        mixer.Add(&voice);
        // Asks for 8 frames of a 3-frame sound. Two rounds fill 6 of them and leave 2 silent, and
        // the voice leaves the mixer within this same call.
        mixer.Mix(32);
        EXPECT_EQ(Left(mixer), c.expected) << "loop " << c.loop;
        EXPECT_EQ(voice.inMixer, c.stillPlaying) << "loop " << c.loop;
    }
}

TEST(MixerTest, OtherRatesReadTheNearestFrameBelowWithoutInterpolation) {
    struct Case {
        int32_t rate;
        float pitch;
        std::vector<int32_t> expected;
        int32_t position;
    };
    // The step for each output frame is rate x pitch / 44100. With 1.5 the positions 0, 1.5, 3,
    // 4.5, 6 read frames 0, 1, 3, 4, 6, which hold 10, 20, 40, 50, 70. Eight steps end at 12.
    const Case cases[] = {
        {22050, 1.0f, {10, 10, 20, 20, 30, 30, 40, 40}, 4},
        {44100, 1.5f, {10, 20, 40, 50, 70, 80, 100, 110}, 12},
        {44100, 0.5f, {10, 10, 20, 20, 30, 30, 40, 40}, 4},
    };
    for (const Case& c : cases) {
        Mixer mixer;
        std::vector<int16_t> samples;
        for (int16_t i = 1; i <= 16; ++i) {
            samples.push_back(static_cast<int16_t>(i * 10));
        }
        Voice voice = MakeVoice(Source16(samples, false, c.rate), 65535, 65535, -1);
        voice.pitch = c.pitch;
        mixer.Add(&voice);
        mixer.Mix(32);
        EXPECT_EQ(Left(mixer), c.expected) << c.rate << " x " << c.pitch;
        EXPECT_EQ(voice.position, c.position) << c.rate << " x " << c.pitch;
    }
}

TEST(MixerTest, StereoAndEightBitSourcesAndClampedOutput) {
    Mixer mixer;
    Voice stereo = MakeVoice(Source16({30000, -30000, 20000, 5}, true), 65535, 65535);
    Voice loud = MakeVoice(Source16({30000, -30000}, false), 65535, 65535);
    auto eight = std::make_shared<SoundSource>();
    eight->sixteenBit = false;
    eight->rate = 44100;
    eight->frames = 2;
    eight->data = {228, 28};  // +100 and -100 around 128
    // 8-bit gains are not divided afterwards: 100 x 255 = 25500 on the left and 100 x 127 = 12700
    // on the right.
    Voice small = MakeVoice(eight, 255, 127);
    mixer.Add(&stereo);
    mixer.Add(&loud);
    mixer.Add(&small);
    uint8_t out[8];
    mixer.MixInto(out, 8);
    EXPECT_EQ(Left(mixer), (std::vector<int32_t>{30000 + 30000 + 25500, 20000 - 30000 - 25500}));
    EXPECT_EQ(Right(mixer), (std::vector<int32_t>{-30000 + 30000 + 12700, 5 - 30000 - 12700}));
    int16_t written[4];
    std::memcpy(written, out, 8);
    // The left sum 85500 is cut to 32767 while 12700 passes unchanged. Both sums of the second
    // frame, -35500 and -42695, fall below the range and become -32768.
    EXPECT_EQ(written[0], 32767);
    EXPECT_EQ(written[1], 12700);
    EXPECT_EQ(written[2], -32768);
    EXPECT_EQ(written[3], -32768);
}

TEST(MixerTest, BeyondTheVoiceLimitTheLowestPriorityOnlyMovesOn) {
    Mixer mixer;
    auto silence = Source16(std::vector<int16_t>(64, 0), false);
    // Created at full size before any Add, because the mixer holds pointers to the elements and
    // growing the vector would move them. The copies share one source.
    std::vector<Voice> quiet(Mixer::maxVoices, MakeVoice(silence, 65535, 65535, -1));
    for (Voice& v : quiet) {
        v.priority = 0.5f;
        mixer.Add(&v);
    }
    Voice low = MakeVoice(Source16(std::vector<int16_t>(64, 1000), false), 65535, 65535, -1);
    low.priority = 0.1f;
    mixer.Add(&low);
    mixer.Mix(40);
    EXPECT_EQ(Left(mixer), std::vector<int32_t>(10, 0));
    // Left out of the sum, the voice still advances by 10 frames, so it is in step when it is
    // heard again.
    EXPECT_EQ(low.position, 10);
    // Raised while the voice is in the mixer: the next Mix ranks the voices afresh and lets this
    // one in.
    low.priority = 1.0f;
    mixer.Mix(8);
    EXPECT_EQ(Left(mixer), std::vector<int32_t>(2, 1000));
}

TEST(MixerTest, GainsFromVolumeAndPan) {
    struct Case {
        float volume;
        float pan;
        bool sixteen;
        int32_t left;
        int32_t right;
    };
    // Pan lowers only the side away from it, and fractions are dropped. Volume 0.5 with pan -0.5
    // gives 65535 x 0.5 = 32767 on the left and 65535 x 0.25 = 16383 on the right. 8-bit sources
    // use 255 as full gain.
    const Case cases[] = {
        {1.0f, 0.0f, true, 65535, 65535},  {1.0f, 0.5f, true, 32767, 65535}, {1.0f, -1.0f, true, 65535, 0},
        {0.5f, -0.5f, true, 32767, 16383}, {1.0f, 1.0f, false, 0, 255},      {0.5f, 0.0f, false, 127, 127},
    };
    for (const Case& c : cases) {
        Voice voice;
        // The source has to be in place before SetGains, since its sample size decides the gain
        // range.
        voice.source = std::make_shared<SoundSource>();
        voice.source->sixteenBit = c.sixteen;
        voice.SetGains(c.volume, c.pan);
        EXPECT_EQ(voice.leftGain, c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(voice.rightGain, c.right) << c.volume << " " << c.pan;
    }
}

} // namespace
} // namespace zk
