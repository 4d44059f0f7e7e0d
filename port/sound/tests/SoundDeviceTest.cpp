/*
 * Plays buffers on a loopback device and judges them by the samples that come back, so volume,
 * pan, distance and cursors are tested as heard and not only as stored. A typical test makes a
 * buffer, fills it with a sine, starts it, renders interleaved stereo floats and compares levels.
 * Sound time moves on through Render, so cursors and endings can be worked out from the frames
 * rendered. Many measurements skip the opening frames so that the change from the previous state
 * does not count.
 */
#include "port/sound/Device.h"
#include "port/sound/Volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace port::sound {
namespace {

constexpr uint32_t kRate = 44100;

// Derives alignment and byte rate so that the record agrees with itself: two channels of 16 bits
// at 44100 give 4 bytes a frame and 176400 a second. Some of the rejection cases spoil a single
// field afterwards.
WaveFormat Pcm(uint16_t channels, uint16_t bits, uint32_t rate = kRate) {
    WaveFormat f;
    f.formatTag = 1;
    f.channels = channels;
    f.samplesPerSecond = rate;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.averageBytesPerSecond = rate * f.blockAlign;
    f.bitsPerSample = bits;
    return f;
}

// Fills a buffer with a 440 Hz sine at the given amplitude (0..1) in every channel.
void FillSine(Buffer& buffer, float amplitude, float hz = 440.0f) {
    LockedRegion region;
    ASSERT_TRUE(buffer.Lock(0, 0, region));
    const WaveFormat& f = buffer.Format();
    uint32_t frames = region.firstBytes / f.blockAlign;
    for (uint32_t i = 0; i < frames; ++i) {
        float s = amplitude * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / static_cast<float>(f.samplesPerSecond));
        for (uint16_t c = 0; c < f.channels; ++c) {
            // Frame 3, channel 1 of 16-bit stereo lies at byte 3 * 4 + 1 * 16 / 8 = 14.
            uint8_t* p = region.first + i * f.blockAlign + c * f.bitsPerSample / 8;
            if (f.bitsPerSample == 16) {
                auto v = static_cast<int16_t>(std::lround(s * 32767.0f));
                std::memcpy(p, &v, 2);
            } else {
                *p = static_cast<uint8_t>(std::lround(128.0f + s * 127.0f));
            }
        }
    }
    buffer.Unlock(region);
}

struct Levels {
    float left = 0.0f;
    float right = 0.0f;
};

// Root mean square of each channel from firstFrame on; a sine of amplitude 0.5 gives about 0.35 at
// unity gain. The sums are doubles so that many small squares keep their precision.
Levels Rms(const std::vector<float>& mix, uint32_t firstFrame = 0) {
    double l = 0.0;
    double r = 0.0;
    uint32_t frames = static_cast<uint32_t>(mix.size() / 2);
    for (uint32_t i = firstFrame; i < frames; ++i) {
        l += double(mix[i * 2]) * mix[i * 2];
        r += double(mix[i * 2 + 1]) * mix[i * 2 + 1];
    }
    // An empty range divides by 1 and yields silence instead of 0 / 0.
    double n = frames > firstFrame ? frames - firstFrame : 1;
    return {static_cast<float>(std::sqrt(l / n)), static_cast<float>(std::sqrt(r / n))};
}

// Gives each test its own loopback device. Buffers are locals of the test bodies, so they are gone
// before the device member is destroyed.
class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = Device::OpenLoopback(kRate);
        ASSERT_NE(device, nullptr);
    }

    std::vector<float> Render(float seconds) {
        // Whole frames first, then doubled for two channels: 0.05 s is 2205 frames and 4410
        // floats.
        std::vector<float> mix(static_cast<size_t>(seconds * kRate) * 2);
        EXPECT_TRUE(device->Render(mix.data(), static_cast<uint32_t>(mix.size() / 2)));
        return mix;
    }

    // Volume and frequency control are always added, so flags name only what a test needs besides.
    // A tenth of a second of 16-bit mono comes to 8820 bytes, or 4410 frames.
    std::unique_ptr<Buffer> Make(uint32_t flags, WaveFormat format, float seconds = 1.0f) {
        BufferDesc desc;
        desc.flags = flags | kBufferCtrlVolume | kBufferCtrlFrequency;
        desc.format = format;
        desc.bytes = static_cast<uint32_t>(seconds * static_cast<float>(format.averageBytesPerSecond));
        return device->CreateBuffer(desc);
    }

    std::unique_ptr<Device> device;
};

TEST_F(SoundDeviceTest, PlayedBufferIsHeardAndStoppedOneIsNot) {
    for (uint16_t bits : {8, 16}) {
        for (uint16_t channels : {1, 2}) {
            auto buffer = Make(kBufferCtrlPan, Pcm(channels, bits));
            ASSERT_NE(buffer, nullptr);
            FillSine(*buffer, 0.5f);
            EXPECT_LT(Rms(Render(0.05f)).left, 1e-4f);
            ASSERT_TRUE(buffer->Play(true));
            Levels heard = Rms(Render(0.2f), 512);
            EXPECT_GT(heard.left, 0.1f) << bits << " bits, " << channels << " channels";
            EXPECT_GT(heard.right, 0.1f);
            EXPECT_TRUE(buffer->IsPlaying());
            buffer->Stop();
            EXPECT_FALSE(buffer->IsPlaying());
            Levels stopped = Rms(Render(0.1f), 512);
            EXPECT_LT(stopped.left, 1e-4f);
        }
    }
}

// A stopped sound whose volume is lowered while it is stopped plays on at the new volume from
// its first sample: nothing of the old level is heard when it starts again.
TEST_F(SoundDeviceTest, AVolumeChangedWhileStoppedHoldsFromTheFirstSampleOfThePlay) {
    for (int32_t lowered : {kVolumeMin, -2000}) {
        auto buffer = Make(kBufferCtrl3D, Pcm(1, 16));
        ASSERT_NE(buffer, nullptr);
        FillSine(*buffer, 0.5f);
        ASSERT_TRUE(buffer->Play(true));
        const float before = Rms(Render(0.1f)).left;
        // The checks below are measured against this level; near zero they would pass without
        // proving anything.
        ASSERT_GT(before, 0.05f);
        buffer->Stop();
        ASSERT_TRUE(buffer->SetVolume(lowered));
        // It goes on from where it stopped.
        uint32_t stoppedAt = 0, resumedAt = 0;
        ASSERT_TRUE(buffer->GetCurrentPosition(&stoppedAt, nullptr));
        ASSERT_GT(stoppedAt, 0u);
        ASSERT_TRUE(buffer->Play(true));
        ASSERT_TRUE(buffer->GetCurrentPosition(&resumedAt, nullptr));
        EXPECT_EQ(resumedAt, stoppedAt);
        buffer->Stop();
        ASSERT_TRUE(buffer->SetCurrentPosition(0));
        ASSERT_TRUE(buffer->Play(true));
        // The first hundredth of a second and the rest: both at the lowered level.
        const float expected = before * GainFromHundredths(lowered);
        // No opening frames are skipped here, since they are the subject. 441 frames hold only
        // about 4.4 periods of 440 Hz, so the tolerance is wide; a start at the old level would
        // still miss it by far.
        const std::vector<float> start = Render(0.01f);
        EXPECT_NEAR(Rms(start).left, expected, 0.1f * before + 1e-4f) << lowered;
        EXPECT_NEAR(Rms(Render(0.1f)).left, expected, 0.1f * before + 1e-4f) << lowered;
    }
}

TEST_F(SoundDeviceTest, VolumeInHundredthsOfDecibelScalesTheHeardLevel) {
    auto buffer = Make(kBufferCtrlPan, Pcm(1, 16));
    FillSine(*buffer, 0.5f);
    buffer->Play(true);
    Levels full = Rms(Render(0.3f), 4096);
    // -669 / 2000 = -0.3345, and 10 to that power is about 0.463.
    ASSERT_TRUE(buffer->SetVolume(-669));
    Levels half = Rms(Render(0.3f), 4096);
    EXPECT_NEAR(half.left / full.left, std::pow(10.0f, -669.0f / 2000.0f), 0.01f);
    buffer->SetVolume(kVolumeMin);
    EXPECT_LT(Rms(Render(0.2f), 4096).left, full.left * 2e-5f);
    EXPECT_EQ(buffer->GetVolume(), kVolumeMin);
}

TEST_F(SoundDeviceTest, PanMovesTheSoundBetweenChannels) {
    for (uint16_t channels : {1, 2}) {
        auto buffer = Make(kBufferCtrlPan, Pcm(channels, 16));
        FillSine(*buffer, 0.5f);
        buffer->Play(true);
        Levels centre = Rms(Render(0.2f), 4096);
        EXPECT_NEAR(centre.left, centre.right, centre.left * 0.01f);
        buffer->SetPan(kPanRight);
        Levels right = Rms(Render(0.2f), 4096);
        EXPECT_GT(right.right, right.left * 4.0f) << channels;
        buffer->SetPan(-2000);
        Levels left = Rms(Render(0.2f), 4096);
        EXPECT_GT(left.left, left.right * 1.2f) << channels;
        EXPECT_EQ(buffer->GetPan(), -2000);
    }
}

TEST_F(SoundDeviceTest, ThreeDimensionalSoundFadesWithDistanceAndIsSilentBeyondMaxDistance) {
    auto buffer = Make(kBufferCtrl3D | kBufferMute3DAtMaxDistance, Pcm(1, 16));
    FillSine(*buffer, 0.5f);
    buffer->SetMinDistance(10.0f, true);
    buffer->SetMaxDistance(100.0f, true);
    // The listener is still at the origin, so z is the distance. At 10, the minimum distance, the
    // sound is not yet attenuated.
    buffer->SetPosition({0.0f, 0.0f, 10.0f}, true);
    device->CommitDeferredSettings();
    buffer->Play(true);
    Levels near = Rms(Render(0.2f), 4096);
    EXPECT_GT(near.left, 0.1f);
    // Deferred: nothing changes before the commit.
    buffer->SetPosition({0.0f, 0.0f, 40.0f}, true);
    Levels unchanged = Rms(Render(0.2f), 4096);
    EXPECT_NEAR(unchanged.left, near.left, near.left * 0.02f);
    device->CommitDeferredSettings();
    Levels far = Rms(Render(0.2f), 4096);
    // Beyond the minimum distance the level falls as minimum over distance: 10 / 40 = 0.25.
    EXPECT_NEAR(far.left / near.left, 0.25f, 0.02f);
    buffer->SetPosition({0.0f, 0.0f, 101.0f}, false);
    // The distance 101 is past the maximum of 100. The state is asked for before anything is
    // rendered, so an immediate move has to update it by itself.
    EXPECT_TRUE(buffer->IsMutedByDistance());
    EXPECT_LT(Rms(Render(0.2f), 4096).left, 1e-5f);
    // The listener walking up to it brings it back.
    device->GetListener().SetPosition({0.0f, 0.0f, 60.0f}, false);
    // The listener at 60 is 41 away from the sound at 101, inside the maximum again; 10 / 41
    // leaves about a quarter of the near level.
    EXPECT_FALSE(buffer->IsMutedByDistance());
    EXPECT_GT(Rms(Render(0.2f), 4096).left, 0.05f);
}

TEST_F(SoundDeviceTest, LeftHandedPositionsKeepLeftAndRight) {
    auto buffer = Make(kBufferCtrl3D, Pcm(1, 16));
    FillSine(*buffer, 0.5f);
    // Facing +z with y up, +x is on the right in a left-handed space.
    buffer->SetPosition({5.0f, 0.0f, 0.1f}, false);
    buffer->Play(true);
    Levels right = Rms(Render(0.2f), 4096);
    EXPECT_GT(right.right, right.left * 2.0f);
    // Turned to face -z with the same up, the listener has +x on the left, so the louder channel
    // must swap although the sound has not moved.
    device->GetListener().SetOrientation({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, false);
    Levels turned = Rms(Render(0.2f), 4096);
    EXPECT_GT(turned.left, turned.right * 2.0f);
}

TEST_F(SoundDeviceTest, FrequencyIsThePlaybackRate) {
    auto buffer = Make(0, Pcm(1, 16), 0.1f);
    FillSine(*buffer, 0.5f);
    // 4410 frames at twice their rate last 0.05 s: 0.04 s of rendering leaves the sound running
    // and another 0.02 s takes it past the end. This needs a play that does not loop.
    ASSERT_TRUE(buffer->SetFrequency(kRate * 2));
    buffer->Play(false);
    Render(0.04f);
    EXPECT_TRUE(buffer->IsPlaying());
    Render(0.02f);
    EXPECT_FALSE(buffer->IsPlaying());
    // A rate below the range is accepted and clamped to 100, not refused.
    EXPECT_TRUE(buffer->SetFrequency(1));
    EXPECT_EQ(buffer->GetFrequency(), kFrequencyMin);
}

TEST_F(SoundDeviceTest, DuplicateSharesTheBytesAndPlaysOnItsOwn) {
    auto buffer = Make(kBufferCtrlPan, Pcm(1, 16));
    FillSine(*buffer, 0.5f);
    buffer->SetFrequency(30000);
    // The copy takes over the frequency set on the original, which stays stopped; what is heard
    // can only come from the copy.
    auto copy = device->DuplicateBuffer(*buffer);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFrequency(), 30000u);
    copy->Play(true);
    EXPECT_GT(Rms(Render(0.2f), 512).left, 0.1f);
    // The copy is still playing, so the shared bytes must outlive the buffer they were written
    // through.
    buffer.reset();
    EXPECT_GT(Rms(Render(0.2f), 512).left, 0.1f);
}

TEST_F(SoundDeviceTest, StreamingRingPlaysWhatIsWrittenBehindItsCursor) {
    BufferDesc desc;
    desc.flags = kBufferStreaming | kBufferCtrlVolume;
    desc.format = Pcm(2, 16);
    desc.bytes = desc.format.averageBytesPerSecond;
    auto ring = device->CreateBuffer(desc);
    ASSERT_NE(ring, nullptr);
    ring->Play(true);
    // A fresh ring is silence.
    EXPECT_LT(Rms(Render(0.1f)).left, 1e-5f);
    uint32_t play = 0;
    uint32_t write = 0;
    ring->GetCurrentPosition(&play, &write);
    EXPECT_GT(play, 0u);
    EXPECT_LT(play, desc.bytes / 2);
    // Write a constant level into the part already taken, then run a full turn of the ring.
    LockedRegion region;
    ASSERT_TRUE(ring->Lock(0, play, region));
    for (uint32_t i = 0; i < region.firstBytes / 2; ++i) {
        int16_t v = 8000;
        std::memcpy(region.first + i * 2, &v, 2);
    }
    ring->Unlock(region);
    // 1.2 s more ends at about 1.3 s, so the written tenth, reached again at 1.0 s, is passed once
    // and not twice.
    std::vector<float> turn = Render(1.2f);
    size_t loud = 0;
    for (size_t i = 0; i < turn.size(); i += 2) {
        // 8000 / 32768 is about 0.24, so written frames pass 0.2 and silent ones do not; the left
        // channel alone is counted.
        loud += turn[i] > 0.2f ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(loud), play / 4.0, 2.0 * 256);
    ring->Stop();
    uint32_t stoppedAt = 0;
    ring->GetCurrentPosition(&stoppedAt, nullptr);
    Render(0.1f);
    uint32_t later = 0;
    ring->GetCurrentPosition(&later, nullptr);
    EXPECT_EQ(stoppedAt, later);
    EXPECT_FALSE(ring->IsPlaying());
}

TEST_F(SoundDeviceTest, StreamingRingPlayCursorIsWhatHasBeenHeard) {
    BufferDesc desc;
    desc.flags = kBufferStreaming | kBufferCtrlVolume;
    desc.format = Pcm(1, 16);
    desc.bytes = desc.format.averageBytesPerSecond;
    auto ring = device->CreateBuffer(desc);
    ASSERT_NE(ring, nullptr);
    ring->Play(true);
    // The write cursor runs ahead by the slices taken for playing; the play cursor counts the
    // frames rendered, lap after lap.
    const uint32_t steps[] = {1000, 2205, 30000, 20000};
    // The running total goes 1000, 3205, 33205, 53205. The ring holds 44100 frames, so the last
    // step goes round its end: 106410 % 88200 = 18210.
    uint32_t rendered = 0;
    for (uint32_t frames : steps) {
        std::vector<float> mix(static_cast<size_t>(frames) * 2);
        ASSERT_TRUE(device->Render(mix.data(), frames));
        rendered += frames;
        uint32_t play = 0;
        uint32_t write = 0;
        ASSERT_TRUE(ring->GetCurrentPosition(&play, &write));
        EXPECT_EQ(play, rendered * 2 % desc.bytes) << rendered;
        // The ring's size is added before subtracting because the write cursor may have wrapped
        // already: with write 1000 and play 88000 the distance is 1200, while a plain unsigned
        // difference would wrap.
        uint32_t ahead = (write + desc.bytes - play) % desc.bytes;
        EXPECT_GT(ahead, 0u) << rendered;
        EXPECT_LT(ahead, desc.bytes / 4) << rendered;
    }
    // Stopped, the cursors stay where the sound was left.
    ring->Stop();
    uint32_t stopped = 0;
    ring->GetCurrentPosition(&stopped, nullptr);
    Render(0.1f);
    uint32_t later = 0;
    ring->GetCurrentPosition(&later, nullptr);
    EXPECT_EQ(later, stopped);
    EXPECT_EQ(stopped, rendered * 2 % desc.bytes);
}

TEST_F(SoundDeviceTest, MutingSilencesEveryVoice) {
    auto buffer = Make(0, Pcm(1, 16));
    FillSine(*buffer, 0.5f);
    buffer->Play(true);
    // Muting leaves the buffer playing: after unmuting, the sound is heard again without another
    // Play.
    device->SetMuted(true);
    EXPECT_LT(Rms(Render(0.2f), 4096).left, 1e-6f);
    device->SetMuted(false);
    EXPECT_GT(Rms(Render(0.2f), 4096).left, 0.1f);
}

TEST_F(SoundDeviceTest, UnplayableDescriptionsMakeNoBuffer) {
    struct Case {
        const char* what;
        WaveFormat format;
        uint32_t bytes;
    };
    WaveFormat adpcm = Pcm(1, 16);
    adpcm.formatTag = 2;
    WaveFormat badAlign = Pcm(2, 16);
    badAlign.blockAlign = 2;
    WaveFormat badRate = Pcm(2, 16);
    badRate.averageBytesPerSecond = 0xFFFFFFFFu;
    const Case cases[] = {
        {"no format", WaveFormat{}, 100},
        {"not PCM", adpcm, 100},
        {"six channels", Pcm(6, 16), 1200},
        {"24 bits", Pcm(1, 24), 300},
        {"wrong block alignment", badAlign, 100},
        {"byte rate that does not match", badRate, 100},
        {"rate 0", Pcm(1, 16, 0), 100},
        {"no bytes", Pcm(1, 16), 0},
        {"less than one frame", Pcm(2, 16), 3},
    };
    // Apart from the empty record, the format cases use sizes of whole frames, such as 1200 bytes
    // for 12-byte frames, so that a refusal does not come from the size. The last two cases turn
    // this round.
    for (const Case& c : cases) {
        BufferDesc desc;
        desc.format = c.format;
        desc.bytes = c.bytes;
        EXPECT_EQ(device->CreateBuffer(desc), nullptr) << c.what;
    }
}

TEST(SoundDeviceOpen, OutputsAreListedAndBadIndicesOpenNothing) {
    std::vector<std::string> names = Device::Enumerate();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(Device::Open(-1), nullptr);
    EXPECT_EQ(Device::Open(static_cast<int>(names.size())), nullptr);
    // Index 0 is the default output: the null output in a headless run. It may be missing, but
    // opening and closing it must not fail loudly.
    auto device = Device::Open(0);
    if (device != nullptr) {
        EXPECT_FALSE(device->IsLoopback());
        EXPECT_GT(device->OutputRate(), 0u);
    }
}

// Outputs opened as loopback devices: each valid index gives one whose mix can be read back,
// bad indices still give none, and switching back gives real outputs again.
TEST(SoundDeviceOpen, OutputsCanBeOpenedAsLoopbackDevices) {
    // This switch is static, not part of a device, and applies to outputs opened after it. It is
    // turned off again before the first fatal assertion, so a failure cannot leave it on for other
    // tests. The device already open remains a loopback.
    Device::OpenOutputsAsLoopback(kRate);
    auto device = Device::Open(0);
    EXPECT_EQ(Device::Open(-1), nullptr);
    EXPECT_EQ(Device::Open(static_cast<int>(Device::Enumerate().size())), nullptr);
    Device::OpenOutputsAsLoopback(0);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsLoopback());
    EXPECT_EQ(device->OutputRate(), kRate);
    BufferDesc desc;
    desc.flags = kBufferCtrlVolume;
    desc.format = Pcm(1, 16);
    desc.bytes = desc.format.averageBytesPerSecond;
    auto buffer = device->CreateBuffer(desc);
    ASSERT_NE(buffer, nullptr);
    FillSine(*buffer, 0.5f);
    ASSERT_TRUE(buffer->Play(true));
    std::vector<float> mix(kRate / 5 * 2);
    ASSERT_TRUE(device->Render(mix.data(), kRate / 5));
    EXPECT_GT(Rms(mix, 512).left, 0.1f);
    buffer.reset();

    auto output = Device::Open(0);
    if (output != nullptr) EXPECT_FALSE(output->IsLoopback());
}

} // namespace
} // namespace port::sound
