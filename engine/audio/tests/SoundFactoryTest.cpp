/*
 * Checks how sound groups scale volumes, how the sound factory finds files, and what the audio
 * facility hands out when a file or the device is missing. The group tests use a fake sound that
 * stores the volume it ends up with, so they need neither files nor a device. The factory tests
 * share a fixture that points the factory at a temporary directory, writes a short tone there and
 * starts the audio without a device. From then on results are read mainly from the log lines,
 * since no output can be listened to.
 */
#include "AudioTestSupport.h"

#include "engine/audio/DS8Audio.h"
#include "engine/audio/OggLoader.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/SoundGroup.h"
#include "engine/audio/WavLoader.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zk {
namespace {

using testing::LogRecorder;
using testing::TempDir;

// Records what the groups apply.
class FakeSound : public Sound {
public:
    // Keeps the sound's own volume apart from the product with its group's volume, so the group
    // can apply a new factor later without compounding the old one.
    void SetVolume(float v) override {
        volume = v;
        applied = group != nullptr ? group->GetVolume() * v : v;
    }
    Sound* Clone() override { return nullptr; }
    void Play(bool) override {}
    void Stop() override {}
    void Rewind() override {}
    void StopAndRewind() override {}
    void SetPitch(float) override {}
    void SetPriority(float) override {}
    void SetPan(float) override {}
    void SetDistances(float, float) override {}
    void SetPosition(const Vector3*) override {}
    void SetVelocity(const Vector3*) override {}
    // Starts at a value that no volume used here can give, so a sound the group never reached
    // fails the comparison.
    float applied = -1.0f;
};

TEST(SoundGroupTest, VolumesMultiplyDownTheTree) {
    SoundGroup root;
    SoundGroup music;
    music.parent = &root;
    root.SetVolume(0.5f);
    music.SetVolume(0.5f);
    EXPECT_FLOAT_EQ(music.GetVolume(), 0.25f);
    FakeSound sound;
    // Set on the field, not through SetVolume, so only Add can bring applied to 0.25 * 0.8 = 0.2.
    sound.volume = 0.8f;
    music.Add(&sound);
    EXPECT_EQ(sound.group, &music);
    EXPECT_FLOAT_EQ(sound.applied, 0.2f);
    // The root still halves: 0.5 * 1.0 * 0.8 = 0.4. The held sound must be updated without being
    // added again.
    music.SetVolume(1.0f);
    EXPECT_FLOAT_EQ(sound.applied, 0.4f);
    // Removed: re-applied at once without the group's factor.
    music.Remove(&sound);
    EXPECT_EQ(sound.group, nullptr);
    EXPECT_FLOAT_EQ(sound.applied, 0.8f);
    EXPECT_TRUE(music.sounds.empty());
}

// Screens that load on worker threads join the menu's group while the main thread adds its own
// sounds: none may be lost.
TEST(SoundGroupTest, SoundsAddedFromSeveralThreadsAtOnceAreAllKept) {
    SoundGroup group;
    constexpr int Threads = 4;
    constexpr int PerThread = 2000;
    // Sized once and never grown, so the pointers given to the group stay valid. Thread t uses
    // indices t * 2000 to t * 2000 + 1999; the threads share the group but no sound.
    std::vector<FakeSound> sounds(Threads * PerThread);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) group.Add(&sounds[size_t(t * PerThread + i)]);
        });
    // Joining comes before the unlocked read of the list, and also leaves each slot free for a new
    // thread: assigning over a joinable std::thread ends the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(group.sounds.size(), sounds.size());
    for (int t = 0; t < Threads; ++t)
        threads[size_t(t)] = std::thread([&, t] {
            for (int i = 0; i < PerThread; ++i) group.Remove(&sounds[size_t(t * PerThread + i)]);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(group.sounds.empty());
}

class SoundFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::UseFactoryIn(dir);
        std::vector<int16_t> tone = testing::Sine(1, 22050, 2205, 440.0f);
        ASSERT_TRUE(WavWriter(1, 22050, 16).Write(SharedString(dir.File("Beep.wav")), tone));
        // These arguments leave the facility without a device, which the silent device test relies
        // on.
        audio.Init(-1, nullptr);
    }
    void TearDown() override { SoundFactory::Clear(); }

    TempDir dir;
    DS8Audio audio;
};

TEST_F(SoundFactoryTest, FindsFilesInItsDirectoriesWithoutRegardToCase) {
    SharedString path;
    LogRecorder log;
    ASSERT_TRUE(SoundFactory::Resolve(SharedString("BEEP.WAV"), path));
    // A name found through a directory comes back upper-cased as a whole, directory included; a
    // full path, tried below, comes back as it was given.
    SharedString expected(dir.Path() + "\\BEEP.WAV");
    expected.ToUpper();
    EXPECT_EQ(path, expected);
    EXPECT_TRUE(SoundFactory::Resolve(SharedString(dir.File("Beep.wav")), path));
    EXPECT_EQ(path, SharedString(dir.File("Beep.wav")));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_NE(SoundFactory::FindLoader(SharedString("music/intro.ogg")), nullptr);
    EXPECT_EQ(SoundFactory::FindLoader(SharedString("x.wav"))->extensions[0], SharedString(".WAV"));
}

TEST_F(SoundFactoryTest, MissingOrUndecodableFilesGiveTheSilentDefault) {
    {
        LogRecorder log;
        Sound* sound = audio.CreateSound(SharedString("Nothing.wav"), false, false, false);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(log.Count("SOUNDFACTORY: Sound Nothing.wav not found!"), 1u);
        audio.DestroySound(sound);
    }
    // WAV data under another extension: the file is found but not decoded, which gives a different
    // message from a missing file.
    ASSERT_TRUE(WavWriter(1, 22050, 16).Write(SharedString(dir.File("Tune.mid")), std::vector<int16_t>(10)));
    {
        LogRecorder log;
        Sound* sound = audio.CreateSound(SharedString("Tune.mid"), true, true, false);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(log.Count("SOUNDFACTORY: Sound Tune.mid cannot be decoded!"), 1u);
        // The silent default is a plain 2D sound: 3D calls are ignored, copying works.
        sound->SetPosition(nullptr);
        Sound* copy = sound->Clone();
        EXPECT_NE(copy, nullptr);
        audio.DestroySound(copy);
        audio.DestroySound(sound);
    }
}

TEST_F(SoundFactoryTest, PlayingAtNoVolumeDoesNotEvenSearch) {
    LogRecorder log;
    audio.PlaySound(SharedString("Nothing.wav"), 0.0f);
    audio.PlaySound3D(SharedString("Nothing.wav"), nullptr, 1.0f, 10.0f, -1.0f);
    EXPECT_TRUE(log.lines.empty());
    // The same missing name at an audible volume does log, so the empty log above shows that no
    // search took place.
    audio.PlaySound(SharedString("Nothing.wav"), 0.5f);
    EXPECT_EQ(log.Count("SOUNDFACTORY: Sound Nothing.wav not found!"), 1u);
}

TEST_F(SoundFactoryTest, SilentDeviceMakesSoundsWithoutBuffersThatDoNothing) {
    EXPECT_EQ(audio.GetDevice(), nullptr);
    LogRecorder log;
    Sound* sound = audio.CreateSound(SharedString("Beep.wav"), false, false, false);
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(static_cast<DS8Sound*>(sound)->IsPlaying());
    SharedString path(dir.Path() + "\\BEEP.WAV");
    path.ToUpper();
    // The message carries the resolved upper-case path, not the name asked for.
    EXPECT_EQ(log.Count(std::string("DS8Audio: Failed creating buffer for ") + path.CStr()), 1u);
    sound->Play(true);
    sound->SetPitch(2.0f);
    sound->SetPan(1.0f);
    EXPECT_FALSE(static_cast<DS8Sound*>(sound)->IsPlaying());
    // A copy of a sound without a buffer is a silent sound, not nothing.
    Sound* copy = sound->Clone();
    ASSERT_NE(copy, nullptr);
    copy->Play(false);
    Sound* streamed = audio.CreateSound(SharedString("Beep.wav"), false, true, false);
    streamed->Play(true);
    streamed->Stop();
    audio.PlaySound(SharedString("Beep.wav"), 1.0f);
    audio.DestroySound(streamed);
    audio.DestroySound(copy);
    audio.DestroySound(sound);
}

TEST(AudioFacilityTest, KindsOfDevice) {
    // Creating a facility does not open a device here; an unknown kind gives null, so callers must
    // check the result.
    EXPECT_NE(CreateAudioFacility(0), nullptr);
    EXPECT_EQ(CreateAudioFacility(7), nullptr);
    EXPECT_EQ(CreateAudioFacility(-1), nullptr);
}

} // namespace
} // namespace zk
