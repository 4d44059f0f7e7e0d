#include "AudioTestSupport.h"

#include "engine/audio/DS8Audio.h"
#include "engine/audio/DS8SoftwareAudio.h"
#include "tools/writers/OggWriter.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace zk {
namespace {

using testing::RmsLeft;
using testing::TempDir;

constexpr uint32_t kRate = 44100;
constexpr size_t kWindow = kRate / 100;  // levels are read in windows of 0.01 s
constexpr float kLoud = 0.05f;
constexpr float kSilent = 1e-4f;
constexpr float kToneSeconds = 0.6f;
constexpr auto kWait = std::chrono::seconds(10);
// A started stream is heard within the software mixer's lead over the output, far below the
// second of its ring.
constexpr double kStartLatency = 0.1;

// Streamed sounds in the layouts the loaders deliver: all hold kToneSeconds of a steady tone.
struct Layout {
    const char* file;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
};
const Layout kLayouts[] = {
    {"Music.ogg", 2, 44100, 16},
    {"Voice.wav", 1, 22050, 16},
    {"Old.wav", 1, 11025, 8},
};

// The seconds from the start of mix to the first loud window, and to the end of the last one.
struct Heard {
    double first = -1.0;
    double last = -1.0;
};

Heard Find(const std::vector<float>& mix) {
    Heard heard;
    for (size_t at = 0; at + kWindow <= mix.size() / 2; at += kWindow) {
        if (RmsLeft(mix, at, kWindow) > kLoud) {
            if (heard.first < 0.0) {
                heard.first = double(at) / kRate;
            }
            heard.last = double(at + kWindow) / kRate;
        }
    }
    return heard;
}

// Every window between two times (seconds into mix) is loud, or every one is silent.
void ExpectAllWindows(const std::vector<float>& mix, double from, double to, bool loud) {
    for (size_t at = static_cast<size_t>(from * kRate); at + kWindow <= static_cast<size_t>(to * kRate); at += kWindow) {
        float level = RmsLeft(mix, at, kWindow);
        if (loud ? level <= kLoud : level >= kSilent) {
            ADD_FAILURE() << (loud ? "quiet" : "heard") << " at " << double(at) / kRate << " s: " << level;
            return;
        }
    }
}

// Both devices, each rendering into a loopback device that the test reads back.
class StreamTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        testing::UseFactoryIn(dir);
        for (const Layout& layout : kLayouts) {
            uint32_t frames = static_cast<uint32_t>(kToneSeconds * static_cast<float>(layout.rate));
            std::vector<int16_t> tone = testing::Sine(layout.channels, layout.rate, frames, 440.0f);
            SharedString path(dir.File(layout.file));
            if (std::string(layout.file).ends_with(".ogg")) {
                ASSERT_TRUE(OggWriter(layout.channels, layout.rate).Write(path, tone));
            } else if (layout.bits == 8) {
                std::vector<uint8_t> bytes(tone.size());
                for (size_t i = 0; i < tone.size(); ++i) {
                    bytes[i] = static_cast<uint8_t>(128 + tone[i] / 256);
                }
                ASSERT_TRUE(WavWriter(layout.channels, layout.rate, 8).Write(path, bytes));
            } else {
                ASSERT_TRUE(WavWriter(layout.channels, layout.rate, 16).Write(path, tone));
            }
        }
        audio = CreateAudioFacility(GetParam());
        ds8 = dynamic_cast<DS8Audio*>(audio.get());
        soft = dynamic_cast<DS8SoftwareAudio*>(audio.get());
        ASSERT_TRUE(ds8 != nullptr || soft != nullptr);
        auto device = port::sound::Device::OpenLoopback(kRate);
        ASSERT_NE(device, nullptr);
        if (ds8 != nullptr) {
            ds8->InitWithDevice(std::move(device));
        } else {
            soft->InitWithDevice(std::move(device));
        }
    }
    void TearDown() override {
        audio.reset();
        SoundFactory::Clear();
    }

    port::sound::Device& Output() { return ds8 != nullptr ? *ds8->GetDevice() : *soft->GetDevice(); }

    RefillStream* StreamOf(Sound* sound) {
        if (ds8 != nullptr) {
            return static_cast<DS8Sound*>(sound)->stream;
        }
        return static_cast<SoftSound*>(sound)->stream;
    }

    bool IsPlaying(Sound* sound) {
        return ds8 != nullptr ? static_cast<DS8Sound*>(sound)->IsPlaying() : static_cast<SoftSound*>(sound)->IsPlaying();
    }

    // After each step the mixer has mixed what the output took and the stream has written
    // behind the cursor. The software mixer's steps are one chunk, within its lead.
    std::vector<float> Render(Sound* sound, float seconds) {
        RefillStream* stream = StreamOf(sound);
        return testing::RenderSynced(Output(), kRate, seconds, soft != nullptr ? kRate / 50 : kRate / 20, [&] {
            if (soft != nullptr) {
                ASSERT_TRUE(soft->WaitForMixer(kWait));
            }
            ASSERT_TRUE(stream->WaitForRound(kWait));
        });
    }

    TempDir dir;
    std::unique_ptr<AudioFacility> audio;
    DS8Audio* ds8 = nullptr;
    DS8SoftwareAudio* soft = nullptr;
};

TEST_P(StreamTest, LoopedStreamIsHeardAtOnceAndGoesOn) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.file);
        Sound* music = audio->CreateSound(SharedString(layout.file), false, true, false);
        ASSERT_NE(StreamOf(music), nullptr);
        music->Play(true);
        std::vector<float> mix = Render(music, 3.0f);
        // The ring was filled before the sound started: no second of silence first.
        Heard heard = Find(mix);
        EXPECT_GE(heard.first, 0.0);
        EXPECT_LE(heard.first, kStartLatency);
        // The tone, round and round, without a gap.
        ExpectAllWindows(mix, heard.first + 0.02, 3.0, true);
        EXPECT_TRUE(IsPlaying(music));
        audio->DestroySound(music);
        // What the software mixer had mixed ahead of the output is heard out.
        testing::RenderSynced(Output(), kRate, 0.2f, kRate / 50, [&] {
            if (soft != nullptr) {
                ASSERT_TRUE(soft->WaitForMixer(kWait));
            }
        });
    }
}

TEST_P(StreamTest, StreamPlayedOnceIsHeardAtOnceToItsEndThenStops) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.file);
        Sound* music = audio->CreateSound(SharedString(layout.file), false, true, false);
        ASSERT_NE(StreamOf(music), nullptr);
        // Asked again after it has ended, it plays again from its start.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            music->Play(false);
            std::vector<float> mix = Render(music, 2.4f);
            Heard heard = Find(mix);
            EXPECT_GE(heard.first, 0.0);
            EXPECT_LE(heard.first, kStartLatency);
            EXPECT_NEAR(heard.last - heard.first, kToneSeconds, 0.02);
            ExpectAllWindows(mix, heard.first + 0.02, heard.first + kToneSeconds - 0.02, true);
            ExpectAllWindows(mix, heard.last + 0.01, 2.4, false);
            EXPECT_FALSE(IsPlaying(music));
        }
        audio->DestroySound(music);
    }
}

// A rewind while a play once counts down to its end starts the sound again: it is heard whole
// from there, then stops.
TEST_P(StreamTest, RewindDuringAPlayOnceStartsItAgain) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.file);
        Sound* music = audio->CreateSound(SharedString(layout.file), false, true, false);
        ASSERT_NE(StreamOf(music), nullptr);
        music->Play(false);
        std::vector<float> before = Render(music, 0.4f);
        ExpectAllWindows(before, kStartLatency, 0.4, true);
        music->Rewind();
        std::vector<float> mix = Render(music, 1.6f);
        Heard heard = Find(mix);
        EXPECT_GE(heard.first, 0.0);
        EXPECT_LE(heard.first, 0.02);
        // What the software mixer had mixed ahead of the rewind comes first, without a gap.
        EXPECT_GE(heard.last, kToneSeconds - 0.02);
        EXPECT_LE(heard.last, kToneSeconds + kStartLatency);
        ExpectAllWindows(mix, 0.0, kToneSeconds - 0.02, true);
        ExpectAllWindows(mix, heard.last + 0.01, 1.6, false);
        EXPECT_FALSE(IsPlaying(music));
        audio->DestroySound(music);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, StreamTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "DS8Audio" : "DS8SoftwareAudio");
                         });

} // namespace
} // namespace zk
