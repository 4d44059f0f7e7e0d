/*
 * Drives DS8Audio on a loopback device and judges it mostly by the level of the samples it
 * renders. The fixture writes two small WAV files, points the sound factory at their directory and
 * opens the audio; each test then creates sounds, changes them and renders a stretch to measure.
 * Decoding and refilling run on threads of their own, so tests first wait for a count, a gate or a
 * refill round before they trust a measurement. Changes to 3D positions and to the listener are
 * followed by Update, which commits them.
 */
#include "AudioTestSupport.h"

#include "engine/audio/DS8Audio.h"
#include "engine/audio/OggLoader.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/SoundGroup.h"
#include "engine/audio/WavLoader.h"
#include "tools/writers/OggWriter.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <thread>

namespace zk {
namespace {

using testing::LogRecorder;
using testing::TempDir;

constexpr uint32_t kRate = 44100;

struct Levels {
    float left = 0.0f;
    float right = 0.0f;
};

// Root mean square of each channel of interleaved stereo. A sine of amplitude 0.5 gives 0.5 /
// sqrt(2), about 0.354; frames must not be zero, as the sums are divided by it.
Levels Rms(const float* mix, size_t frames) {
    double l = 0.0;
    double r = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        l += double(mix[i * 2]) * mix[i * 2];
        r += double(mix[i * 2 + 1]) * mix[i * 2 + 1];
    }
    return {static_cast<float>(std::sqrt(l / double(frames))), static_cast<float>(std::sqrt(r / double(frames)))};
}

// A tone whose pitch keeps rising, so no stretch of it repeats.
std::vector<int16_t> Chirp(uint16_t channels, uint32_t rate, uint32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        // The phase 300t + 100t² gives a pitch of 300 + 200t Hz: 300 Hz at the start, 500 Hz after
        // one second and 640 Hz after 1.7 s.
        double s = 0.5 * std::sin(2.0 * 3.14159265358979 * (300.0 * t + 100.0 * t * t));
        for (uint16_t c = 0; c < channels; ++c) {
            out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lround(s * 32767.0));
        }
    }
    return out;
}

class DS8AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::UseFactoryIn(dir);
        ASSERT_TRUE(WavWriter(1, 22050, 16).Write(SharedString(dir.File("Beep.wav")), testing::Sine(1, 22050, 22050, 440.0f)));
        // 2205 frames at 11025 Hz last 0.2 s; two channels of one byte each make the 4410 bytes.
        ASSERT_TRUE(WavWriter(2, 11025, 8).Write(SharedString(dir.File("Short.wav")), std::vector<uint8_t>(2205 * 2, 0xF0)));
        audio = std::make_unique<DS8Audio>();
        auto device = port::sound::Device::OpenLoopback(kRate);
        ASSERT_NE(device, nullptr);
        audio->InitWithDevice(std::move(device));
        ASSERT_NE(audio->GetDevice(), nullptr);
    }
    void TearDown() override {
        // Resetting the audio joins its threads, so none of them is still running when the
        // factory's loaders are cleared.
        audio.reset();
        SoundFactory::Clear();
    }

    std::vector<float> Render(float seconds) {
        // Two floats a frame, while the device is asked for frames: 0.2 s is 8820 frames in 17640
        // floats.
        std::vector<float> mix(static_cast<size_t>(seconds * kRate) * 2);
        audio->GetDevice()->Render(mix.data(), static_cast<uint32_t>(mix.size() / 2));
        return mix;
    }
    // The level of the last part of a rendering, once the voices have settled.
    Levels Heard(float seconds = 0.2f) {
        std::vector<float> mix = Render(seconds);
        // Counted in frames, about 46 ms. The rendering must be longer than this or the unsigned
        // subtraction below wraps: Heard(0.05f) renders 2205 frames and measures the last 157.
        size_t skip = 2048;
        return Rms(mix.data() + skip * 2, mix.size() / 2 - skip);
    }
    // Renders in steps of 0.05 s, after each of which the refill threads of the streams given
    // have written behind the cursor.
    std::vector<float> RenderStreams(float seconds, std::initializer_list<Sound*> streamed) {
        return testing::RenderSynced(*audio->GetDevice(), kRate, seconds, kRate / 20, [&] {
            for (Sound* sound : streamed) {
                // Only streamed sounds may be listed, since stream is used unchecked. A timeout
                // fails the test but returns from this lambda alone, so the rendering loop itself
                // carries on.
                ASSERT_TRUE(static_cast<DS8Sound*>(sound)->stream->WaitForRound(std::chrono::seconds(10)));
            }
        });
    }
    int32_t VolumeOf(Sound* sound) { return static_cast<DS8Sound*>(sound)->GetBuffer()->GetVolume(); }

    TempDir dir;
    std::unique_ptr<DS8Audio> audio;
};

TEST(DS8SoundVolumeTest, LinearVolumeToHundredthsOfDecibel) {
    EXPECT_EQ(DS8Sound::VolumeToHundredths(1.0f), 0);
    EXPECT_EQ(DS8Sound::VolumeToHundredths(0.0f), -10000);
    // Not a plain decibel conversion: 20 * log10(0.5) would give -602. Code that relies on these
    // values must go through VolumeToHundredths.
    EXPECT_EQ(DS8Sound::VolumeToHundredths(0.5f), -669);
    EXPECT_EQ(DS8Sound::VolumeToHundredths(0.25f), -1294);
    // Input outside 0 to 1 is held at the ends of the scale. NaN compares false with everything,
    // so a clamp built on comparisons alone could let it through; it has to land on the silent
    // end.
    EXPECT_EQ(DS8Sound::VolumeToHundredths(2.0f), 0);
    EXPECT_EQ(DS8Sound::VolumeToHundredths(-1.0f), -10000);
    EXPECT_EQ(DS8Sound::VolumeToHundredths(std::nanf("")), -10000);
}

TEST_F(DS8AudioTest, PlayedWavIsHeardAndStoppedOneIsNot) {
    Sound* sound = audio->CreateSound(SharedString("Beep.wav"), false, false, false);
    ASSERT_NE(static_cast<DS8Sound*>(sound)->GetBuffer(), nullptr);
    EXPECT_LT(Heard().left, 1e-5f);
    sound->Play(true);
    EXPECT_GT(Heard().left, 0.1f);
    sound->Stop();
    EXPECT_LT(Heard().left, 1e-5f);
    // Stop keeps the place; a rewind and a play start again.
    sound->StopAndRewind();
    sound->Play(false);
    EXPECT_TRUE(static_cast<DS8Sound*>(sound)->IsPlaying());
    // Beep.wav holds 22050 frames at 22050 Hz, one second, so 1.1 s of output runs past its end
    // and a sound played without looping must have stopped by itself.
    Render(1.1f);
    EXPECT_FALSE(static_cast<DS8Sound*>(sound)->IsPlaying());
    audio->DestroySound(sound);
}

TEST_F(DS8AudioTest, VolumeHalfIsMinus669AndSoundsThatQuiet) {
    Sound* sound = audio->CreateSound(SharedString("Beep.wav"), false, false, false);
    sound->Play(true);
    Levels full = Heard();
    sound->SetVolume(0.5f);
    EXPECT_EQ(VolumeOf(sound), -669);
    Levels half = Heard();
    // Hundredths of a decibel become an amplitude ratio by 10^(v / 2000): -669 gives about 0.463.
    // Dividing by the full level cancels the tone's own loudness.
    EXPECT_NEAR(half.left / full.left, std::pow(10.0f, -669.0f / 2000.0f), 0.01f);
    audio->DestroySound(sound);
}

TEST_F(DS8AudioTest, GroupVolumesMultiplyAndMasterAppliesToGroupedSoundsOnly) {
    SoundGroup root;
    SoundGroup effects;
    effects.parent = &root;
    Sound* grouped = audio->CreateSound(SharedString("Beep.wav"), false, false, false);
    Sound* alone = audio->CreateSound(SharedString("Beep.wav"), false, false, false);
    effects.Add(grouped);
    root.SetVolume(0.5f);
    effects.SetVolume(0.5f);
    // The sound's own volume is 1, so its group and the parent group leave 0.5 * 0.5 = 0.25; the
    // master volume then halves that to 0.125.
    EXPECT_EQ(VolumeOf(grouped), DS8Sound::VolumeToHundredths(0.25f));
    audio->SetMasterVolume(0.5f);
    EXPECT_EQ(VolumeOf(grouped), DS8Sound::VolumeToHundredths(0.125f));
    EXPECT_EQ(VolumeOf(alone), 0);

    // The ungrouped sound is still at full volume and serves as the reference. It is stopped
    // before the grouped one starts, or both would be in the second measurement.
    alone->Play(true);
    Levels reference = Heard();
    alone->Stop();
    grouped->Play(true);
    Levels heard = Heard();
    EXPECT_NEAR(heard.left / reference.left, std::pow(10.0f, DS8Sound::VolumeToHundredths(0.125f) / 2000.0f), 0.01f);
    audio->DestroySound(grouped);
    // Destroying a sound has to take it out of its group, or the group's list would still name it.
    EXPECT_TRUE(effects.sounds.empty());
    audio->DestroySound(alone);
}

TEST_F(DS8AudioTest, PanMovesTheSoundBetweenChannels) {
    Sound* sound = audio->CreateSound(SharedString("Beep.wav"), false, false, false);
    sound->Play(true);
    sound->SetPan(1.0f);
    // The buffer counts pan in steps of 1/10000, so 1.0 reads back as 10000.
    EXPECT_EQ(static_cast<DS8Sound*>(sound)->GetBuffer()->GetPan(), 10000);
    Levels right = Heard();
    EXPECT_GT(right.right, right.left * 4.0f);
    sound->SetPan(-5.0f);
    Levels left = Heard();
    EXPECT_GT(left.left, left.right * 4.0f);
    audio->DestroySound(sound);
}

TEST_F(DS8AudioTest, PositionalSoundFadesWithDistanceAndIsSilentBeyondMaxDistance) {
    Sound* sound = audio->CreateSound(SharedString("Beep.wav"), true, false, false);
    ASSERT_TRUE(static_cast<DS8Sound*>(sound)->Has3D());
    // Full level up to 10 units, then falling as 10 / distance: at 20 units the level is 10 / 20 =
    // 0.5 of the first measurement. Past 100 units nothing is heard.
    sound->SetDistances(10.0f, 100.0f);
    Vector3 at(0.0f, 0.0f, 10.0f);
    sound->SetPosition(&at);
    audio->Update(0.016f);
    sound->Play(true);
    Levels near = Heard();
    EXPECT_GT(near.left, 0.05f);
    at = Vector3(0.0f, 0.0f, 20.0f);
    sound->SetPosition(&at);
    audio->Update(0.016f);
    EXPECT_NEAR(Heard().left / near.left, 0.5f, 0.02f);
    at = Vector3(0.0f, 0.0f, 150.0f);
    sound->SetPosition(&at);
    audio->Update(0.016f);
    EXPECT_LT(Heard().left, 1e-5f);
    // The listener follows: in range again.
    Vector3 listener(0.0f, 0.0f, 140.0f);
    // The sound stays at 150, so a listener at 140 is again 10 units away.
    audio->SetPosition(&listener);
    audio->Update(0.016f);
    EXPECT_GT(Heard().left, 0.05f);
    audio->DestroySound(sound);
}

TEST_F(DS8AudioTest, ListenerOrientationTurnsWhatIsLeftAndRight) {
    Sound* sound = audio->CreateSound(SharedString("Beep.wav"), true, false, false);
    // Ten units sideways against half a unit ahead put the sound almost wholly on one side, which
    // leaves room for the 2:1 comparison.
    Vector3 right(10.0f, 0.0f, 0.5f);
    sound->SetPosition(&right);
    audio->Update(0.016f);
    sound->Play(true);
    Levels ahead = Heard();
    EXPECT_GT(ahead.right, ahead.left * 2.0f);
    // Turned half round about the up axis, the same sound is on the left.
    audio->SetOrientation(Quaternion(Vector3(0.0f, 1.0f, 0.0f), 3.14159265f));
    audio->Update(0.016f);
    Levels turned = Heard();
    EXPECT_GT(turned.left, turned.right * 2.0f);
    // A quarter turn: front is the third column, so a sound on the world's +z is on the right.
    audio->SetOrientation(Quaternion(Vector3(0.0f, 1.0f, 0.0f), 3.14159265f / 2.0f));
    // A half turn looks the same whichever way it is made, and its matrix equals its transpose.
    // Only this quarter turn shows that the rotation's direction and its columns are read
    // correctly.
    Vector3 along(0.5f, 0.0f, 10.0f);
    sound->SetPosition(&along);
    audio->Update(0.016f);
    Levels quarter = Heard();
    EXPECT_GT(quarter.right, quarter.left * 2.0f);
    audio->DestroySound(sound);
}

TEST_F(DS8AudioTest, DeferredSettingsWaitForTheCommitInterval) {
    // Two updates of 0.05 s are needed to reach the interval: the first leaves the old position in
    // force, the second commits the new one.
    audio->listenerInterval = 0.1f;
    Sound* sound = audio->CreateSound(SharedString("Beep.wav"), true, false, false);
    sound->SetDistances(1.0f, 10.0f);
    Vector3 far(0.0f, 0.0f, 50.0f);
    sound->SetPosition(&far);
    sound->Play(true);
    audio->Update(0.05f);
    EXPECT_GT(Heard().left, 0.01f);  // not yet committed: still at the origin
    audio->Update(0.05f);
    EXPECT_LT(Heard().left, 1e-5f);
    audio->DestroySound(sound);
}

// A decoder that holds its worker until the test lets it go.
struct Gate {
    std::mutex mutex;
    // Used in both directions: a reader announces its arrival to the test, and the test announces
    // the opening to the readers.
    std::condition_variable opened;
    bool open = false;
    // Counts calls of Read and never goes down. While the gate is closed each caller is held in
    // its first call, so the count equals the workers held.
    int reading = 0;
    int destroyed = 0;
};

// In the silent decoder's format, 0.1 s long.
class GatedDecoder : public SilentDecoder {
public:
    explicit GatedDecoder(Gate& gate) : gate_(gate) { dataSize = 4410; }
    ~GatedDecoder() override {
        // The decoder dies on whichever thread lets go of it, so the counter is changed under the
        // lock.
        std::lock_guard<std::mutex> lock(gate_.mutex);
        ++gate_.destroyed;
    }
    uint32_t Read(uint8_t* buffer, uint32_t bytes) override {
        std::unique_lock<std::mutex> lock(gate_.mutex);
        ++gate_.reading;
        gate_.opened.notify_all();
        gate_.opened.wait(lock, [this] { return gate_.open; });
        // Every sample is 0x3000 in little-endian order, 12288 of 32768 or a steady 0.375. The i +
        // 1 bound keeps an odd request from being written past its end.
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            buffer[i] = 0x00;
            buffer[i + 1] = 0x30;
        }
        return bytes;
    }

private:
    Gate& gate_;
};

TEST_F(DS8AudioTest, FiveOneShotSoundsInOneFramePlayFour) {
    Gate gate;
    for (int i = 0; i < 5; ++i) {
        SoundDesc desc;
        desc.path = SharedString("Gated");
        // The description brings its own decoder, so the path needs no file behind it.
        desc.decoder = std::make_unique<GatedDecoder>(gate);
        audio->PlaySound(desc, 1.0f);
    }
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        // Waiting releases the mutex, which the decoders need in order to count themselves. It is
        // held again for the check of destroyed and the opening of the gate.
        ASSERT_TRUE(gate.opened.wait_for(lock, std::chrono::seconds(10), [&] { return gate.reading == 4; }));
        // All four workers are busy: the fifth sound was dropped with its decoder.
        EXPECT_EQ(gate.destroyed, 1);
        gate.open = true;
    }
    gate.opened.notify_all();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Decoding ends on the workers and the count has no signal to wait on, so it is polled, with a
    // deadline that keeps a failure from hanging the run.
    while (audio->OneShotCount() < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(audio->OneShotCount(), 4u);
    audio->Update(0.016f);
    std::vector<float> mix = Render(0.05f);
    Levels four = Rms(mix.data() + 512, 1024);
    // One sound alone is at most 0.375, so a level above 0.5 needs several of them mixed together.
    EXPECT_GT(four.left, 0.5f);
    // With the 0.05 s before, 0.15 s have been rendered, past the 0.1 s each sound lasts, so the
    // next Update can drop them all.
    Render(0.1f);
    audio->Update(0.016f);
    EXPECT_EQ(audio->OneShotCount(), 0u);
    // The workers are free again.
    audio->PlaySound3D(SharedString("Short.wav"), nullptr, 1.0f, 10.0f, 1.0f);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audio->OneShotCount() < 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(audio->OneShotCount(), 1u);
}

TEST_F(DS8AudioTest, MasterVolumeZeroSilencesOneShotSoundsToo) {
    audio->SetMasterVolume(0.0f);
    audio->PlaySound(SharedString("Beep.wav"), 1.0f);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audio->OneShotCount() < 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    audio->Update(0.016f);
    EXPECT_LT(Heard().left, 1e-6f);
    audio->SetMasterVolume(1.0f);
    // The same one-shot must still be playing: the two measurements take 0.4 s of its one second.
    EXPECT_GT(Heard().left, 0.1f);
}

TEST_F(DS8AudioTest, SecondRequestIsADuplicateWithTheSameBaseFrequency) {
    Sound* first = audio->CreateSound(SharedString("Beep.wav"), false, false, false);
    Sound* second = audio->CreateSound(SharedString("Beep.wav"), false, false, false);
    auto* a = static_cast<DS8Sound*>(first);
    auto* b = static_cast<DS8Sound*>(second);
    EXPECT_EQ(a->baseFrequency, 22050u);
    EXPECT_EQ(b->baseFrequency, 22050u);
    EXPECT_FLOAT_EQ(b->priority, 1.0f);
    b->SetPitch(0.0001f);
    // 22050 * 0.0001 is about 2 Hz and is raised to the lower limit of 100; ten times 22050 is
    // 220500 and is cut to 100000.
    EXPECT_EQ(b->GetBuffer()->GetFrequency(), 100u);
    b->SetPitch(10.0f);
    EXPECT_EQ(b->GetBuffer()->GetFrequency(), 100000u);
    a->SetPitch(2.0f);
    uint32_t f = a->GetBuffer()->GetFrequency();
    // Twice 22050 is 44100; one either side passes, so the test does not hang on how the product
    // is rounded.
    EXPECT_TRUE(f == 44099u || f == 44101u || f == 44100u) << f;
    // A 3D request does not take the 2D original.
    Sound* positional = audio->CreateSound(SharedString("Beep.wav"), true, false, false);
    EXPECT_TRUE(static_cast<DS8Sound*>(positional)->Has3D());
    audio->DestroySound(positional);
    audio->DestroySound(first);
    b->Play(true);
    EXPECT_GT(Heard().left, 0.05f);  // the duplicate outlives the original
    audio->DestroySound(second);
}

TEST_F(DS8AudioTest, StreamedOggPlaysWithoutGapsAcrossRefillsAndLoops) {
    // 1.7 s: the one-second ring is refilled several times and the file loops within the run.
    ASSERT_TRUE(OggWriter(2, kRate).Write(SharedString(dir.File("Music.ogg")), Chirp(2, kRate, kRate * 17 / 10)));
    Sound* music = audio->CreateSound(SharedString("Music.ogg"), false, true, false);
    ASSERT_NE(static_cast<DS8Sound*>(music)->GetBuffer(), nullptr);
    music->Play(true);
    // 4.5 s of a 1.7 s file crosses its end twice, at 1.7 s and 3.4 s.
    std::vector<float> mix = RenderStreams(4.5f, {music});
    // The ring was filled before the sound started: the music is heard from the first window on.
    size_t window = kRate / 100;
    // Windows of 441 frames, 10 ms. Even the chirp's lowest pitch, 300 Hz, fits three periods into
    // one, so a low level means missing sound and not a zero crossing.
    for (size_t at = 0; at + window <= mix.size() / 2; at += window) {
        ASSERT_GT(Rms(mix.data() + at * 2, window).left, 0.05f) << "gap at " << double(at) / kRate << " s";
    }

    // Stopped twice and played once: the refill thread runs again, the ring is not replayed.
    music->Stop();
    music->Stop();
    EXPECT_LT(Heard(0.05f).left, 1e-5f);
    music->Play(true);
    std::vector<float> after = RenderStreams(3.0f, {music});
    size_t second = kRate;
    float difference = 0.0f;
    for (size_t i = 0; i < second * 2; ++i) {
        // Compares the second second with the first, frame by frame. The ring holds one second, so
        // without refills both would be equal; the rising chirp makes them differ when new data
        // arrives.
        difference = std::max(difference, std::fabs(after[second * 2 + i] - after[i]));
    }
    EXPECT_GT(difference, 0.1f) << "the ring played the same second again";
    for (size_t at = 0; at + window <= after.size() / 2; at += window) {
        ASSERT_GT(Rms(after.data() + at * 2, window).left, 0.05f) << "gap at " << double(at) / kRate << " s after the restart";
    }
    audio->DestroySound(music);
}

TEST_F(DS8AudioTest, CorruptStreamedOggGetsNoRefillThread) {
    {
        std::ofstream bad(dir.File("Broken.ogg"), std::ios::binary);
        bad << "OggS but not really an Ogg Vorbis stream at all";
    }
    LogRecorder log;
    Sound* music = audio->CreateSound(SharedString("Broken.ogg"), false, true, false);
    // A file that cannot be decoded still yields a sound object, only without buffer and stream,
    // so callers need no null check here.
    ASSERT_NE(music, nullptr);
    auto* sound = static_cast<DS8Sound*>(music);
    EXPECT_EQ(sound->GetBuffer(), nullptr);
    EXPECT_EQ(sound->stream, nullptr);
    EXPECT_EQ(log.Count("OGGLOADER: " + std::string(SharedString(dir.Path() + "\\BROKEN.OGG").CStr()) + " is not a valid OGG file"),
              0u);  // the resolved path is upper-cased
    size_t rejected = 0;
    for (const std::string& line : log.lines) {
        // rfind with position 0 matches at the start of the line only, so this counts lines that
        // begin with the prefix.
        rejected += line.rfind("OGGLOADER: ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(rejected, 1u);
    // With neither buffer nor stream, these calls must simply do nothing.
    music->Play(true);
    music->Stop();
    audio->DestroySound(music);
}

TEST_F(DS8AudioTest, StreamsAndOneShotsEndCleanlyWithTheDevice) {
    ASSERT_TRUE(OggWriter(1, 22050).Write(SharedString(dir.File("Loop.ogg")), Chirp(1, 22050, 22050)));
    Sound* playing = audio->CreateSound(SharedString("Loop.ogg"), false, true, false);
    // Three streams in different states: one left playing, one stopped and one destroyed early, so
    // that shutting down meets each case.
    Sound* stopped = audio->CreateSound(SharedString("Loop.ogg"), false, true, false);
    Sound* destroyed = audio->CreateSound(SharedString("Loop.ogg"), false, true, false);
    playing->Play(true);
    destroyed->Play(true);
    stopped->Play(true);
    stopped->Stop();
    RenderStreams(0.3f, {playing, stopped, destroyed});
    audio->DestroySound(destroyed);  // while its thread refills
    for (int i = 0; i < 3; ++i) {
        audio->PlaySound(SharedString("Beep.wav"), 1.0f);
    }
    // The one-shots may still be decoding and two streams still exist here. TearDown's own reset
    // later finds an empty pointer and does nothing.
    audio.reset();  // joins the workers and the refill threads
}

} // namespace
} // namespace zk
