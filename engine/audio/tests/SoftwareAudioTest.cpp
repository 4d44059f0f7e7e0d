#include "AudioTestSupport.h"

#include "engine/audio/DS8SoftwareAudio.h"
#include "engine/audio/OggLoader.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/WavLoader.h"
#include "tools/writers/OggWriter.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <initializer_list>

namespace zk {
namespace {

using testing::RmsLeft;
using testing::TempDir;

constexpr uint32_t kRate = 44100;
constexpr auto kWait = std::chrono::seconds(10);

class SoftwareAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::UseFactoryIn(dir);
        ASSERT_TRUE(WavWriter(1, 22050, 16).Write(SharedString(dir.File("Beep.wav")), testing::Sine(1, 22050, 22050, 440.0f)));
        ASSERT_TRUE(WavWriter(1, 22050, 16).Write(SharedString(dir.File("Blip.wav")), testing::Sine(1, 22050, 2205, 440.0f)));
        audio = std::make_unique<DS8SoftwareAudio>();
        audio->InitWithDevice(port::sound::Device::OpenLoopback(kRate));
        ASSERT_NE(audio->GetDevice(), nullptr);
    }
    void TearDown() override {
        audio.reset();
        SoundFactory::Clear();
    }

    // The mixer thread fills the output behind its cursor: after each step of one chunk (within
    // the mixer's lead) it has mixed what the output took, and the streams given have written
    // behind their voices.
    std::vector<float> Render(float seconds, std::initializer_list<Sound*> streamed = {}) {
        return testing::RenderSynced(*audio->GetDevice(), kRate, seconds, kRate / 50, [&] {
            ASSERT_TRUE(audio->WaitForMixer(kWait));
            for (Sound* sound : streamed) {
                ASSERT_TRUE(static_cast<SoftSound*>(sound)->stream->WaitForRound(kWait));
            }
        });
    }
    int32_t PositionOf(Sound* sound) {
        MutexLock lock(audio->mixer.mutex);
        return static_cast<SoftSound*>(sound)->voice.position;
    }
    float Heard(float seconds = 0.3f) {
        std::vector<float> mix = Render(seconds);
        size_t frames = mix.size() / 2;
        return RmsLeft(mix, frames / 2, frames / 2);
    }

    TempDir dir;
    std::unique_ptr<DS8SoftwareAudio> audio;
};

TEST_F(SoftwareAudioTest, MixedSoundIsHeardAndStoppedOneIsNot) {
    Sound* sound = audio->CreateSound(SharedString("Beep.wav"), false, false, false);
    sound->Play(true);
    EXPECT_GT(Heard(), 0.1f);
    sound->Stop();
    EXPECT_LT(Heard(), 1e-4f);
    audio->DestroySound(sound);
}

TEST_F(SoftwareAudioTest, AShortSoundPlaysAgainAfterItHasEnded) {
    Sound* sound = audio->CreateSound(SharedString("Blip.wav"), false, false, false);
    auto* soft = static_cast<SoftSound*>(sound);
    sound->Play(false);
    Render(0.3f);
    EXPECT_FALSE(soft->IsPlaying());
    sound->Play(false);
    EXPECT_TRUE(soft->IsPlaying());
    std::vector<float> again = Render(0.2f);
    EXPECT_GT(RmsLeft(again, 0, again.size() / 2), 0.02f);
    // A copy shares the decoded data.
    Sound* copy = sound->Clone();
    EXPECT_EQ(static_cast<SoftSound*>(copy)->voice.source, soft->voice.source);
    audio->DestroySound(copy);
    audio->DestroySound(sound);
}

TEST_F(SoftwareAudioTest, OneShotSoundsAndStreamsPlayAndEndCleanly) {
    ASSERT_TRUE(OggWriter(1, 22050).Write(SharedString(dir.File("Music.ogg")), testing::Sine(1, 22050, 33075, 330.0f)));
    Sound* music = audio->CreateSound(SharedString("Music.ogg"), false, true, false);
    music->Play(true);
    audio->PlaySound(SharedString("Blip.wav"), 1.0f);
    Vector3 at(1.0f, 0.0f, 0.0f);
    audio->PlaySound3D(SharedString("Blip.wav"), &at, 1.0f, 10.0f, 1.0f);
    std::vector<float> mix = Render(1.6f, {music});
    // The stream starts with the second its source was made with, then the music runs on.
    EXPECT_GT(RmsLeft(mix, kRate * 13 / 10, kRate / 5), 0.05f);
    audio->Update(0.016f);
    EXPECT_EQ(audio->OneShotCount(), 0u);
    music->Stop();
    music->Stop();
    music->Play(true);
    Render(0.1f, {music});
    audio.reset();  // stops and waits for the mixer, the workers and the stream
}

TEST_F(SoftwareAudioTest, MixerCatchesUpWithAnOutputThatRanAhead) {
    // At the mixing rate a voice's place counts the frames mixed for it.
    ASSERT_TRUE(WavWriter(1, kRate, 16).Write(SharedString(dir.File("Hum.wav")), testing::Sine(1, kRate, kRate, 440.0f)));
    Sound* sound = audio->CreateSound(SharedString("Hum.wav"), false, false, false);
    sound->Play(true);
    Render(0.1f);
    const int32_t start = PositionOf(sound);
    // The output takes six chunks at once, as one rendered faster than real time does, or any
    // after the mixer thread was held up. One look of the mixer mixes all of them.
    const uint32_t ahead = kRate * 12 / 100;
    std::vector<float> mix(static_cast<size_t>(ahead) * 2);
    ASSERT_TRUE(audio->GetDevice()->Render(mix.data(), ahead));
    ASSERT_TRUE(audio->WaitForMixer(kWait));
    const int32_t moved = (PositionOf(sound) - start + static_cast<int32_t>(kRate)) % static_cast<int32_t>(kRate);
    EXPECT_GT(moved, static_cast<int32_t>(ahead / 2));
    EXPECT_LT(moved, static_cast<int32_t>(ahead * 3 / 2));
    // From there on the voice is heard again at once.
    std::vector<float> after = Render(0.1f);
    EXPECT_GT(RmsLeft(after, kRate / 20, kRate / 20), 0.1f);
    audio->DestroySound(sound);
}

TEST(SoftwareAudio3DTest, GainsAndPanFromTheListener) {
    SoftSound::Record3D record;
    record.minDistance = 10.0f;
    record.maxDistance = 100.0f;
    Quaternion facing;
    float gain = -1.0f;
    float pan = -2.0f;
    record.position = Vector3(55.0f, 0.0f, 0.0f);
    DS8SoftwareAudio::Gains3D(record, 0.8f, Vector3(), facing, gain, pan);
    EXPECT_FLOAT_EQ(gain, 0.55f * 0.8f);
    EXPECT_FLOAT_EQ(pan, 1.0f);
    record.position = Vector3(0.0f, 0.0f, 500.0f);
    DS8SoftwareAudio::Gains3D(record, 1.0f, Vector3(), facing, gain, pan);
    EXPECT_FLOAT_EQ(gain, 0.0f);
    EXPECT_FLOAT_EQ(pan, 0.0f);
    // Turned half round about y, the sound on the world's +x is on the listener's left.
    Quaternion turned(Vector3(0.0f, 1.0f, 0.0f), 3.14159265f);
    record.position = Vector3(20.0f, 0.0f, 0.0f);
    DS8SoftwareAudio::Gains3D(record, 1.0f, Vector3(), turned, gain, pan);
    EXPECT_NEAR(pan, -1.0f, 1e-5f);
    // A quarter turn about y: the listener's axes are those the sound device gets (front the
    // third column of the rotation), so the world's +z is on the right, as it is there.
    Quaternion quarter(Vector3(0.0f, 1.0f, 0.0f), 3.14159265f / 2.0f);
    record.position = Vector3(0.0f, 0.0f, 20.0f);
    DS8SoftwareAudio::Gains3D(record, 1.0f, Vector3(), quarter, gain, pan);
    EXPECT_NEAR(pan, 1.0f, 1e-5f);
    // At the listener: centred, not NaN.
    record.position = Vector3(3.0f, 4.0f, 5.0f);
    DS8SoftwareAudio::Gains3D(record, 1.0f, Vector3(3.0f, 4.0f, 5.0f), facing, gain, pan);
    EXPECT_FLOAT_EQ(pan, 0.0f);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    // No fading range: heard within the minimum distance, silent beyond, never NaN.
    record.maxDistance = 0.0f;
    record.position = Vector3(5.0f, 0.0f, 0.0f);
    DS8SoftwareAudio::Gains3D(record, 1.0f, Vector3(), facing, gain, pan);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    record.position = Vector3(50.0f, 0.0f, 0.0f);
    DS8SoftwareAudio::Gains3D(record, 1.0f, Vector3(), facing, gain, pan);
    EXPECT_FLOAT_EQ(gain, 0.0f);
}

TEST(SoftwareAudioDeviceTest, KindOneIsTheSoftwareDeviceAndClosesWhileMixing) {
    std::unique_ptr<AudioFacility> facility = CreateAudioFacility(1);
    auto* soft = dynamic_cast<DS8SoftwareAudio*>(facility.get());
    ASSERT_NE(soft, nullptr);
    soft->InitWithDevice(port::sound::Device::OpenLoopback(kRate));
    std::vector<float> mix(4410 * 2);
    soft->GetDevice()->Render(mix.data(), 4410);
    facility.reset();
}

} // namespace
} // namespace zk
