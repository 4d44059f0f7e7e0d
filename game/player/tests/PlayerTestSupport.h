/*
 * Lets a test run the player frame by frame and read back what it did. The fixture's constructor
 * writes silent sound files, puts a recording audio facility in the engine and brings up the game
 * application, window and input; its destructor takes them down again. A test calls StartMission,
 * pushes SDL events, then runs Input, Keys or Step, each of which does the work of the one before
 * and adds a stage. Sounds the player creates stay as objects with play counts, while one-shots go
 * into a list of names and volumes. Names are stored in upper case.
 */
#pragma once
// The player over a world of real fighters: the fighters' test world, the game application, an
// audio device that records what is made and played, an offscreen window whose SDL events reach
// the engine's input facility, and the three profile types written to the scratch folder.

#include "game/app/GameApp.h"
#include "game/app/Settings.h"
#include "game/player/Player.h"
#include "game/player/MatchScores.h"
#include "game/units/tests/FighterTestSupport.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundDesc.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/SoundGroup.h"
#include "engine/audio/WavLoader.h"
#include "engine/net/NetClient.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Window.h"
#include "tools/writers/WavWriter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zk::player::testing {

inline std::string Upper(std::string s)
{
    // The cast to unsigned char matters: toupper is undefined for a negative char, which a byte
    // above 127 can be.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

inline std::string FileOf(const SharedString& path)
{
    std::string p(path.View());
    // Takes either kind of slash. Without one, find_last_of gives npos, and npos + 1 wraps to 0,
    // so the whole string is kept. "Audio/click.WAV" becomes "CLICK.WAV".
    return Upper(p.substr(p.find_last_of("/\\") + 1));
}

class RecordingSound final : public Sound {
public:
    explicit RecordingSound(std::string name_) : name(std::move(name_)) {}
    // Takes itself out of its group, which would otherwise keep a dangling pointer; the tests also
    // compare group sizes to see that old sounds have gone.
    ~RecordingSound() override
    {
        if (group != nullptr)
            group->Remove(this);
    }
    void SetVolume(float v) override { volume = v; }
    Sound* Clone() override { return nullptr; }
    void Play(bool loop) override
    {
        ++plays;
        playing = true;
        looping = loop;
    }
    void Stop() override { playing = false; }
    void Rewind() override {}
    void StopAndRewind() override
    {
        ++stops;
        playing = false;
    }
    void SetPitch(float) override {}
    void SetPriority(float) override {}
    void SetPan(float) override {}
    void SetDistances(float, float) override {}
    void SetPosition(const Vector3*) override {}
    void SetVelocity(const Vector3*) override {}

    std::string name;  // upper-cased file name
    float volume = 1.0f;
    int plays = 0;
    int stops = 0;
    bool playing = false;
    bool looping = false;
};

class RecordingListener final : public AudioListener {
public:
    void SetPosition(const Vector3* p) override { position = *p; }
    void SetOrientation(const Quaternion& q) override { orientation = q; }
    void SetVelocity(const Vector3* v) override { velocity = *v; }
    Vector3 position;
    Quaternion orientation;
    // Starts away from zero so that a velocity set to zero can be told from one that was not set.
    Vector3 velocity{1.0f, 1.0f, 1.0f};
};

// Sounds by name, and every one-shot played with its volume.
class RecordingAudio final : public AudioFacility {
public:
    using AudioFacility::CreateSound;
    using AudioFacility::PlaySound;

    RecordingAudio() { listener = &ears; }
    void Init(int, Window*) override {}
    void Update(float) override {}
    Sound* CreateSound(SoundDesc& desc) override
    {
        // The name goes into both lists, but DestroySound shortens only live. After a second
        // mission, click.WAV therefore counts 2 in Created and 1 in Live. The returned pointer
        // survives growth of the vector, since only the unique_ptrs move, and ends with
        // DestroySound.
        created.push_back(FileOf(desc.path));
        live.push_back(std::make_unique<RecordingSound>(created.back()));
        return live.back().get();
    }
    void DestroySound(Sound* sound) override
    {
        // Matches by address, not by name, so another live sound made from the same file stays. An
        // unknown pointer erases nothing.
        std::erase_if(live, [sound](const std::unique_ptr<RecordingSound>& s) { return s.get() == sound; });
    }
    void PlaySound3D(SoundDesc&, const Vector3*, float, float, float) override {}
    // A one-shot makes no RecordingSound, so it shows up here and not in Created, Live or any play
    // count.
    void PlaySound(SoundDesc& desc, float volume) override { played.push_back({FileOf(desc.path), volume}); }
    void SetMasterVolume(float) override {}

    int Created(const std::string& name) const
    {
        return static_cast<int>(std::count(created.begin(), created.end(), Upper(name)));
    }
    int Live(const std::string& name) const
    {
        return static_cast<int>(std::count_if(live.begin(), live.end(), [&](const auto& s) { return s->name == Upper(name); }));
    }
    RecordingSound* Find(const std::string& name) const
    {
        // With several live sounds of one name this gives the oldest; with none, null, which the
        // caller has to check.
        for (const auto& s : live)
            if (s->name == Upper(name))
                return s.get();
        return nullptr;
    }
    std::vector<std::string> PlayedNames() const
    {
        std::vector<std::string> names;
        for (const auto& p : played)
            names.push_back(p.first);
        return names;
    }

    std::vector<std::string> created;
    std::vector<std::unique_ptr<RecordingSound>> live;
    std::vector<std::pair<std::string, float>> played;
    RecordingListener ears;
};

// Every sound name the player makes or plays, written as a short WAV under Audio.
inline const std::vector<std::string>& PlayerSoundNames()
{
    static const std::vector<std::string> names = {
        "MissileLock.wav", "RadarLock.wav", "MissileLockVoice.wav", "RadarLockVoice.wav", "HighZ.WAV",
        "HighDamageVoice.wav", "HighDamageWarning.wav", "FlyBy.wav", "click.WAV", "F0.Wav", "F25.WAV",
        "F50.WAV", "F75.WAV", "rocksel0.wav", "rocksel1.wav", "rocksel2.wav", "rocksel3.wav", "Flare.WAV"};
    return names;
}

// Fixture that adds the player's surroundings to the fighters' world, whose engine rig,
// application and fighter types it uses. Everything is set up anew for each test.
class PlayerWorld : public units::testing::FighterWorld {
protected:
    static constexpr float Frame60 = 1.0f / 60.0f;

    PlayerWorld()
    {
        namespace fs = std::filesystem;
        fs::create_directories("Audio");
        for (const std::string& n : PlayerSoundNames())
            EXPECT_TRUE(WavWriter(1, 22050, 16).Write(SharedString(("Audio/" + n).c_str()), std::vector<int16_t>(64, 0)));
        // The factory's state is static and outlives a fixture, so directories and loaders from
        // before are cleared ahead of adding this test's own.
        SoundFactory::Clear();
        SoundFactory::AddDirectory(SharedString("Audio"));
        SoundFactory::AddLoader(std::make_unique<WavLoader>());
        auto owned = std::make_unique<RecordingAudio>();
        // The engine owns the audio facility from the next line on; this plain pointer is for the
        // tests to read and is good only as long as the engine keeps it.
        audio = owned.get();
        rig.engine->audio = std::move(owned);

        // The old value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag is kept apart from the string so that an unset variable and an empty one are each
        // restored as they were.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old != nullptr)
            oldConfig_ = old;
        hadConfig_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", (fs::current_path() / "config").c_str(), 1);
        gameApp = std::make_unique<GameApp>();
        gameApp->controlScheme = 0;
        // Settings are singletons that tests change, so each test starts from these fixed values.
        InvertPitchSetting::Instance().Set(1);
        MouseSensitivityXSetting::Instance().Set(1.0f);
        MouseSensitivityYSetting::Instance().Set(1.0f);
        PlayerOptionSetting::Instance().Set(0);

        window = std::make_unique<Window>(SharedString("Player"), Rect{0, 0, 640, 480}, false);
        EXPECT_TRUE(window->IsValid()) << SDL_GetError();
        window->Pump();
        EXPECT_TRUE(input.Init(window.get(), false));
        rig.engine->input = &input;

        for (const char* t : {"F16", "TORNADO", "F14"})
            MakeType(t);
    }

    // Runs before the base destructor, so the engine is still there. The player's static state
    // goes first, then the borrowed client pointer. The engine lets go of the input facility
    // before it shuts down, and the window goes after the input that was set up on it.
    ~PlayerWorld() override
    {
        Player::ForgetModule();
        app.gameScreen.netClient = nullptr;
        rig.engine->input = nullptr;
        input.Shutdown();
        window.reset();
        gameApp.reset();
        SoundFactory::Clear();
        if (hadConfig_)
            ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    // The profiles, the second (the Tornado's) chosen, its fighter flying level at the point.
    Player& StartMission(const Vector3& at = Vector3(0.0f, 3000.0f, 0.0f))
    {
        Player::CreateProfiles();
        // The fighter must be in place before BeginMission, which skips its fighter work when
        // there is none at the player index.
        fighter = FlyPlayer(at, types[0].get());
        fighter->replicationFlags |= units::Fighter::FlownHere;
        Player& p = *Player::Profile(1);
        p.BeginMission(world.get());
        // The mouse controller is on for control scheme 0 only, the same rule that Update applies
        // when the scheme changes.
        p.SetControllerEnabled(gameApp->controlScheme == 0);
        return p;
    }

    // SDL copies the event, so passing a local is fine. It returns 1 when queued and 0 when
    // filtered out. A failed ASSERT leaves only this function, and the test itself runs on.
    void Push(SDL_Event e) { ASSERT_EQ(1, SDL_PushEvent(&e)); }
    void Key(int engineKey, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(ScancodeOfKey(engineKey));
        Push(e);
    }
    void Motion(int dx, int dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        // The pointer stays at the middle of the 640 by 480 window; just the relative motion
        // varies.
        e.motion.x = 320;
        e.motion.y = 240;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Push(e);
    }
    void Button(Uint8 sdlButton, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = sdlButton;
        Push(e);
    }
    void Wheel(int notches)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        Push(e);
    }

    // The engine's input step of one frame, then the player's keys.
    void Input(float dt = Frame60)
    {
        rig.engine->frameTime = dt;
        rig.engine->rawFrameTime = dt;
        // Pumping comes before the input update, so events pushed since the last frame count in
        // this one.
        window->Pump();
        input.Update(dt);
    }
    void Keys(Player& p, float dt = Frame60)
    {
        Input(dt);
        p.HandleKeys();
    }
    // One whole frame: input, keys, then the player's update (which runs the world).
    void Step(Player& p, float dt = Frame60)
    {
        Keys(p, dt);
        p.Update();
    }

    void NetworkGame(bool on)
    {
        // The client is made on first use and kept when the network game is turned off, so its
        // player list is still there when it is turned on again. The game screen only borrows the
        // pointer.
        if (on && !client)
            client = std::make_unique<NetClient>();
        app.gameScreen.netClient = on ? client.get() : nullptr;
    }

    RecordingAudio* audio = nullptr;
    std::unique_ptr<GameApp> gameApp;
    std::unique_ptr<Window> window;
    InputFacility input;
    units::Fighter* fighter = nullptr;
    std::unique_ptr<NetClient> client;

private:
    bool hadConfig_ = false;
    std::string oldConfig_;
};

}  // namespace zk::player::testing
