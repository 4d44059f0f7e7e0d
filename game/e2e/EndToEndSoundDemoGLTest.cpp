// What a player hears, on the program's own code over the generated data tree, headless, driven
// only by SDL events through the engine's frame. The program's sound output is a loopback
// device here: after each frame of the game loop the test mixes the same stretch of time and
// reads back how loud it was. The menu music plays in the main menu; a menu move and a click
// each sound; the music slider at 0 silences the music and the effects slider at 0 the menu
// sounds. In play the aircraft's engine is heard, and the guns' own sound over it while the
// button is held and rounds leave the magazine; once the effects volume is set to 0 in the audio
// menu (the game left with Escape and resumed) neither is. In play the next-track key
// (Backspace) changes the music to the playlist's next track, which starts from its beginning:
// heard again from its start, a track sounds as it did the time before, and unlike the other.
#include "game/e2e/FrontEndRig.h"

#include "game/app/Settings.h"
#include "game/units/Fighter.h"

#include "engine/audio/DS8Audio.h"
#include "engine/audio/SoundDesc.h"
#include "engine/audio/WavDecoder.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/SliderItem.h"
#include "port/sound/Device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace zk {
namespace {

// Seconds a frame of play: the program's own.
constexpr float Dt = frontendtest::Dt;

constexpr uint32_t Rate = 44100;
// A frame's mix at or above this is heard; below Quiet it is silence.
constexpr float Heard = 0.002f;
constexpr float Quiet = 1e-5f;

class EndToEndSound : public frontendtest::FrontEndRig {
protected:
    void SetUp() override {
        port::sound::Device::OpenOutputsAsLoopback(Rate);
        frontendtest::FrontEndRig::SetUp();
        port::sound::Device::OpenOutputsAsLoopback(0);
        if (HasFatalFailure()) return;
        auto* audio = dynamic_cast<DS8Audio*>(engine_->audio.get());
        ASSERT_NE(audio, nullptr);
        device_ = audio->GetDevice();
        ASSERT_NE(device_, nullptr) << "no sound output";
        ASSERT_TRUE(device_->IsLoopback());
        // Frames of a slow machine: the fades take fewer of them.
        step_ = 0.1f;
        engine_->Switch(&menus_->mainMenu);
        ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
    }

    // One frame of the game loop, then the same stretch of the mix: its loudness (the RMS of both
    // channels).
    float FrameHeard() {
        Frame();
        return Mix(step_);
    }
    float Mix(float seconds) {
        const uint32_t frames = std::max<uint32_t>(1, static_cast<uint32_t>(seconds * Rate));
        mix_.resize(size_t(frames) * 2);
        EXPECT_TRUE(device_->Render(mix_.data(), frames));
        double sum = 0.0;
        for (float s : mix_) sum += double(s) * s;
        return static_cast<float>(std::sqrt(sum / static_cast<double>(mix_.size())));
    }
    // The loudness of each of n frames.
    std::vector<float> Listen(int n) {
        std::vector<float> levels;
        for (int i = 0; i < n; ++i) levels.push_back(FrameHeard());
        return levels;
    }
    static float Loudest(const std::vector<float>& levels) { return *std::max_element(levels.begin(), levels.end()); }
    static float Softest(const std::vector<float>& levels) { return *std::min_element(levels.begin(), levels.end()); }
    // The key pressed for a frame and let go, with the mix of both frames and a few after.
    std::vector<float> TapHeard(int engineKey, int after = 8) {
        Key(engineKey, true);
        std::vector<float> levels{FrameHeard()};
        Key(engineKey, false);
        for (float l : Listen(after + 1)) levels.push_back(l);
        return levels;
    }
    // Frames (mixed) until one is silent; false when none is within the cap.
    bool UntilQuiet(int cap = 80) {
        for (int i = 0; i < cap; ++i)
            if (FrameHeard() < Quiet) return true;
        return false;
    }

    // The audio menu's slider (0 effects, 3 music) held to the left until it reads 0.
    void SliderToZero(int32_t index, FloatSetting& setting) {
        ASSERT_TRUE(FocusItem(menus_->audioMenu, index));
        ASSERT_NE(dynamic_cast<SliderItem*>(menus_->audioMenu.Item(index)), nullptr);
        Key(Key::Left, true);
        for (int i = 0; i < 100 && setting.Get() > 0.0f; ++i) Frame();
        Key(Key::Left, false);
        Frame();
        ASSERT_EQ(setting.Get(), 0.0f) << "the slider held to the left";
    }
    // From the main menu: options, audio, the slider to 0, back to the main menu.
    void MainMenuSliderToZero(int32_t index, FloatSetting& setting) {
        ASSERT_NO_FATAL_FAILURE(Follow(menus_->mainMenu, menus_->optionsMenu, "options menu"));
        ASSERT_NO_FATAL_FAILURE(Follow(menus_->optionsMenu, menus_->audioMenu, "audio menu"));
        ASSERT_NO_FATAL_FAILURE(SliderToZero(index, setting));
        Tap(Key::Escape);
        ASSERT_TRUE(FadeIn(menus_->optionsMenu));
        Tap(Key::Escape);
        ASSERT_TRUE(FadeIn(menus_->mainMenu));
    }

    // Seconds of a looped sound in the data tree.
    static float LoopSeconds(const char* file) {
        SoundDesc desc;
        desc.path = SharedString((std::string(ZKDATA_TREE) + "/" + file).c_str());
        WavDecoder wav(desc);
        if (!wav.HasFormat() || wav.format.averageBytesPerSecond == 0) return 0.0f;
        return float(wav.dataSize) / float(wav.format.averageBytesPerSecond);
    }

    port::sound::Device* device_ = nullptr;
    std::vector<float> mix_;
};

TEST_F(EndToEndSound, TheMenusMusicAndSoundsAreHeardAndTheirSlidersSilenceThem) {
    // The menu music: its stream starts a second into its ring, then plays on without a pause.
    const std::vector<float> music = Listen(int(1.5f / step_) + 10);
    EXPECT_GT(Softest(std::vector<float>(music.end() - 10, music.end())), Heard) << "no menu music";

    // With the music at 0 the menus are silent between their sounds.
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->mainMenu, menus_->optionsMenu, "options menu"));
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->optionsMenu, menus_->audioMenu, "audio menu"));
    ASSERT_NO_FATAL_FAILURE(SliderToZero(3, MusicVolumeSetting::Instance()));
    ASSERT_TRUE(UntilQuiet()) << "the music slider at 0: still heard";
    EXPECT_LT(Loudest(Listen(20)), Quiet) << "the music slider at 0: still heard";

    // A move of the focus sounds.
    ASSERT_EQ(menus_->audioMenu.focus, 3);
    EXPECT_GT(Loudest(TapHeard(Key::Up)), Heard) << "a menu move is not heard";
    EXPECT_EQ(menus_->audioMenu.focus, 2);
    ASSERT_TRUE(UntilQuiet());

    // A click on the back item sounds, and leads back.
    MenuItem* back = menus_->audioMenu.Item(menus_->audioMenu.ItemCount() - 1);
    ASSERT_NE(back, nullptr);
    MoveTo((back->hitRect.left + back->hitRect.right) / 2, (back->hitRect.top + back->hitRect.bottom) / 2);
    ASSERT_TRUE(UntilQuiet());
    Button(SDL_BUTTON_LEFT, true);
    std::vector<float> click{FrameHeard()};
    Button(SDL_BUTTON_LEFT, false);
    for (float l : Listen(8)) click.push_back(l);
    EXPECT_GT(Loudest(click), Heard) << "a click is not heard";
    ASSERT_TRUE(FadeIn(menus_->optionsMenu)) << "the click on the back item";
    ASSERT_TRUE(UntilQuiet());

    // With the effects at 0 the menu sounds are silent too.
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->optionsMenu, menus_->audioMenu, "audio menu"));
    ASSERT_NO_FATAL_FAILURE(SliderToZero(0, EffectsVolumeSetting::Instance()));
    ASSERT_TRUE(UntilQuiet());
    EXPECT_LT(Loudest(TapHeard(Key::Down)), Quiet) << "the effects slider at 0: a menu move is heard";
    EXPECT_EQ(menus_->audioMenu.focus, 1);
}

TEST_F(EndToEndSound, InPlayTheEngineAndGunsAreHeardUntilTheEffectsAreAtZero) {
    // The music off, so that what is heard in play is the game's own sounds.
    ASSERT_NO_FATAL_FAILURE(MainMenuSliderToZero(3, MusicVolumeSetting::Instance()));

    // Into the first mission: selection, briefing, single-player screen, loading, Space.
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "Return on the main menu: no mission selection";
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "Return on a mission: no briefing";
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->singlePlayer)) << "Return on the briefing: no single-player screen";
    ASSERT_NO_FATAL_FAILURE(LoadAndTakeOff());
    app::GameScreen& screen = *menus_->gameScreen;
    step_ = Dt;
    auto* fighter = dynamic_cast<units::Fighter*>(Globals().fighterManager->GetPlayerFighter());
    ASSERT_NE(fighter, nullptr) << "no aircraft for the player";

    // The engine at full throttle: heard every frame.
    Tap(Key::Digit9);
    ASSERT_EQ(fighter->throttle, 9.0f);
    EXPECT_GT(Softest(Listen(10)), Heard) << "the engine is not heard";
    // Throttled back below the afterburner's roar, the engine alone for a stretch. At 4 the
    // aircraft sinks slowly enough that the wind's sound, which follows the height, hardly
    // changes while the stretches are heard; at 1 it dives a thousand metres and the wind fades.
    // The engine's loop is a rumble of low noise: from one frame's stretch to the next its
    // loudness varies by half, and over part of the loop by more than the guns add. Each stretch
    // measured is therefore the loop's whole length, in which the engine sounds the same
    // wherever the stretch starts.
    const float loop = LoopSeconds("Audio/Engine.wav");
    ASSERT_GT(loop, 0.5f) << "the engine's loop";
    const int whole = int(std::lround(loop / step_));
    Tap(Key::Digit4);
    ASSERT_EQ(fighter->throttle, 4.0f);
    Listen(20);
    const std::vector<float> engineAlone = Listen(whole);
    EXPECT_GT(Softest(engineAlone), Heard) << "the engine is not heard";
    // The guns with it: their own sound on top of the engine's, for as long as the button is
    // held and rounds leave the magazine; let go, the engine alone again.
    int32_t rounds = fighter->gunAmmo[0];
    Button(SDL_BUTTON_LEFT, true);
    const std::vector<float> firing = Listen(whole);
    Button(SDL_BUTTON_LEFT, false);
    Frame();
    EXPECT_LT(fighter->gunAmmo[0], rounds - 3) << "the held button fires";
    Listen(5);
    const std::vector<float> after = Listen(whole);
    // Sounds mix by adding their power: what the guns add is the firing stretch's power above the
    // engine's, which must stand well clear of how much the engine alone drifts between the
    // stretches before and after.
    const auto power = [](const std::vector<float>& levels) {
        double sum = 0.0;
        for (float l : levels) sum += double(l) * l;
        return sum / double(levels.size());
    };
    const double engine = std::max(power(engineAlone), power(after));
    const double drift = std::sqrt(std::fabs(power(after) - power(engineAlone)));
    const double guns = std::sqrt(std::max(0.0, power(firing) - engine));
    std::printf("the engine %.4f, its drift %.4f, the guns over it %.4f (%d frames of %.4f s each)\n",
                std::sqrt(engine), drift, guns, whole, double(step_));
    EXPECT_GT(guns, 5.0 * Heard) << "the guns are not heard over the engine";
    EXPECT_GT(guns, 3.0 * drift) << "the guns are not heard over the engine's own drift";

    // Escape to the main menu, the effects to 0 in the audio menu, Escape back into play:
    // neither the engine nor the guns are heard, from the first frame of firing on.
    Tap(Key::Escape);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Escape in play: no main menu";
    step_ = 0.1f;
    ASSERT_NO_FATAL_FAILURE(MainMenuSliderToZero(0, EffectsVolumeSetting::Instance()));
    Tap(Key::Escape);
    for (int i = 0; i < 50 && engine_->current != &screen; ++i) Frame();
    ASSERT_EQ(engine_->current, &screen) << "Escape on the main menu: play not resumed";
    step_ = Dt;
    Mix(0.5f);
    EXPECT_LT(Loudest(Listen(5)), Quiet) << "the effects at 0: the engine is heard";
    rounds = fighter->gunAmmo[0];
    Button(SDL_BUTTON_LEFT, true);
    EXPECT_LT(Loudest(Listen(10)), Quiet) << "the effects at 0: the guns are heard";
    Button(SDL_BUTTON_LEFT, false);
    Frame();
    EXPECT_LT(fighter->gunAmmo[0], rounds) << "the held button fires";
}

TEST_F(EndToEndSound, InPlayTheNextTrackKeyChangesTheMusic) {
    ASSERT_GE(app_->playlist.size(), size_t(2)) << "the data tree has two play tracks";
    // The effects off, so that what is heard in play is the music alone.
    ASSERT_NO_FATAL_FAILURE(MainMenuSliderToZero(0, EffectsVolumeSetting::Instance()));
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "Return on the main menu: no mission selection";
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "Return on a mission: no briefing";
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->singlePlayer)) << "Return on the briefing: no single-player screen";
    ASSERT_NO_FATAL_FAILURE(LoadAndTakeOff());
    step_ = Dt;
    EXPECT_GT(Loudest(Listen(60)), Heard) << "no music in play";

    // Each press: the next track, from its start; the loudness of its first frames kept.
    const size_t count = app_->playlist.size();
    std::vector<std::vector<float>> heard;
    std::vector<int32_t> tracks;
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        const int32_t before = app_->currentTrack;
        const Sound* playing = *app_->musicSound;
        Key(Key::Backspace, true);
        Frame();
        Key(Key::Backspace, false);
        std::vector<float> levels{Mix(step_)};
        for (float l : Listen(79)) levels.push_back(l);
        EXPECT_EQ(app_->currentTrack, int32_t((size_t(before) + 1) % count)) << "Backspace: not the next track";
        EXPECT_NE(*app_->musicSound, playing) << "Backspace: the same music";
        EXPECT_GT(Softest(std::vector<float>(levels.end() - 20, levels.end())), Heard) << "the next track is not heard";
        heard.push_back(levels);
        tracks.push_back(app_->currentTrack);
    }
    ASSERT_EQ(tracks[0], tracks[2]);
    ASSERT_NE(tracks[0], tracks[1]);
    // How unlike two stretches of music are: the mean difference of their frames' loudness.
    const auto unlike = [](const std::vector<float>& a, const std::vector<float>& b) {
        double sum = 0.0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::fabs(double(a[i]) - double(b[i]));
        return sum / double(std::min(a.size(), b.size()));
    };
    const double same = unlike(heard[0], heard[2]);
    const double other = unlike(heard[0], heard[1]);
    std::printf("the same track from its start: %.5f apart; the other track: %.5f\n", same, other);
    EXPECT_LT(same, 0.5 * other) << "the track heard again does not sound as the first time";
}

}  // namespace
}  // namespace zk
