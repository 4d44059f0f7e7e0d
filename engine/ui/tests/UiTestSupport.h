/*
 * Stands up a whole engine for UI tests without real sound or sprite files and lets a test drive
 * it frame by frame. UiRig wires the parts together: it hands the engine the clock, the render
 * facility and the audio facility while keeping plain pointers to them for the test to read. A
 * test queues input with Key, Motion, Button or Wheel, calls Frame so that the window pumps the
 * events and the engine runs, then looks at the call log, the sounds or the requested sprites.
 * Global hooks such as SpriteFactory::instance and Console::creator are set and cleared by the
 * rig, so two rigs must not be alive at once.
 */
#pragma once

// An engine with a real input facility over an offscreen SDL window, injected SDL events, a
// recording render facility, an audio facility whose sounds record what is done to them, a
// manual frame clock and a fixed-width test font.

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/core/FrameClock.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Window.h"
#include "engine/base/Console.h"
#include "engine/base/Font.h"
#include "engine/render/Sprite.h"
#include "engine/base/SpriteFactory.h"
#include "engine/base/testing/RecordingRenderFacility.h"
#include "engine/ui/GraphicalConsole.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuShared.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zk::uitest {

class FakeSound final : public Sound {
public:
    // A sound still in a group takes itself out first, so the group is not left holding a pointer
    // to a destroyed sound.
    ~FakeSound() override {
        if (group) group->Remove(this);
    }
    void SetVolume(float v) override { volume = v; }
    // Code that clones a sound gets null here and has to cope with it.
    Sound* Clone() override { return nullptr; }
    // Counts each call, also when the sound is already playing; looping keeps the argument of the
    // latest call only.
    void Play(bool loop) override {
        ++plays;
        playing = true;
        looping = loop;
    }
    void Stop() override {
        ++stops;
        playing = false;
    }
    void Rewind() override {}
    // Goes through Stop, so it raises stops as well.
    void StopAndRewind() override { Stop(); }
    void SetPitch(float p) override { pitch = p; }
    void SetPriority(float) override {}
    void SetPan(float p) override { pan = p; }
    void SetDistances(float, float) override {}
    void SetPosition(const Vector3*) override {}
    void SetVelocity(const Vector3*) override {}

    int plays = 0;
    int stops = 0;
    bool playing = false;
    bool looping = false;
    float pitch = 1.0f;
    float pan = 0.0f;
};

// Overriding one overload hides the base class's others of the same name; the using lines bring
// them back for callers that hold a FakeAudio.
class FakeAudio final : public AudioFacility {
public:
    using AudioFacility::CreateSound;
    using AudioFacility::PlaySound;
    using AudioFacility::PlaySound3D;

    void Init(int, Window*) override {}
    void Update(float) override {}
    // The vector owns the sound and the caller gets a plain pointer. Growing the vector moves the
    // unique_ptrs, not the sounds, so earlier pointers stay valid until the facility is destroyed.
    Sound* CreateSound(SoundDesc&) override {
        sounds.push_back(std::make_unique<FakeSound>());
        return sounds.back().get();
    }
    // Keeps the sound alive, so a test can still read its counters after the engine has given it
    // up.
    void DestroySound(Sound*) override {}
    void PlaySound3D(SoundDesc&, const Vector3*, float, float, float) override {}
    void PlaySound(SoundDesc&, float) override {}
    void SetMasterVolume(float) override {}

    std::vector<std::unique_ptr<FakeSound>> sounds;
};

// The cast is unchecked: pass only sounds that FakeAudio created.
inline FakeSound* Fake(Sound* sound) { return static_cast<FakeSound*>(sound); }
// Null gives -1, which keeps a missing sound apart from one that was never played (0).
inline int Plays(Sound* sound) { return sound ? Fake(sound)->plays : -1; }

// Time moves only as far as step says, and reading Elapsed does not use it up: each read gives the
// same value until step is changed.
class StepClock final : public FrameClock {
public:
    void Start() override {}
    float Elapsed() override { return step; }
    float step = 0.01f;
};

// Sprites of fixed sizes by name; every other name gives an empty sprite.
class SizedSpriteFactory final : public SpriteFactory {
public:
    Sprite* Load(const SharedString& name, const uint32_t*, bool useCache) override { return Get(name, useCache); }
    // Builds a new sprite on each call, even for a repeated name, and ignores the cache flag.
    // requested[i] is the name that produced made[i]; asking twice for one name gives two entries
    // in both.
    Sprite* Get(const SharedString& name, bool) override {
        auto sprite = std::make_unique<Sprite>();
        const auto it = sizes.find(std::string(name.View()));
        if (it != sizes.end()) {
            sprite->width = it->second.first;
            sprite->height = it->second.second;
        }
        requested.emplace_back(name.View());
        made.push_back(std::move(sprite));
        return made.back().get();
    }
    // Name to width and height. Sizes are copied when a sprite is requested, so fill this in
    // before the code under test loads it.
    std::map<std::string, std::pair<int, int>> sizes;
    std::vector<std::string> requested;
    std::vector<std::unique_ptr<Sprite>> made;
};

// Every glyph 10 pixels wide, lines 15 high.
inline std::unique_ptr<Font> MakeFont(float glyphWidth = 10.0f, int lineHeight = 15) {
    auto font = std::make_unique<Font>();
    for (auto& glyph : font->glyphs) glyph = FloatRect{0.0f, 0.0f, glyphWidth, static_cast<float>(lineHeight)};
    font->size = lineHeight;
    return font;
}

// A scratch working directory per test (the console writes its log file there).
class ScratchDirectory {
public:
    // The old working directory is saved before anything changes. Test name and process id form
    // the folder name, so test processes running side by side do not share one, and leftovers
    // under the same name are removed first.
    ScratchDirectory() : saved_(std::filesystem::current_path()) {
        // Null when no test is running, for example in a static object; the name then falls back
        // to "x".
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("zkui_" + std::string(info ? info->name() : "x") + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    // Steps out of the directory before deleting it. The error_code overload keeps a failed delete
    // from throwing out of the destructor.
    ~ScratchDirectory() {
        std::filesystem::current_path(saved_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path Path(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path saved_;
    std::filesystem::path path_;
};

// Records every value a handler is told, in order.
class RecordingHandler : public ItemHandler {
public:
    // The value is read in all three forms, so index i in the three vectors describes the same
    // change. v must not be null.
    void OnChange(const ItemValue* v) override {
        ints.push_back(v->AsInt());
        floats.push_back(v->AsFloat());
        strings.emplace_back(v->AsString().View());
    }
    void OnActivate() override { ++activations; }
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<std::string> strings;
    int activations = 0;
};

struct RigOptions {
    bool console = false;
};

class UiRig {
public:
    // The order matters: shared menu state and the sprite factory are set before the engine
    // exists, each raw pointer is taken before its owner is moved away, and the window is made
    // before the input facility that is initialised with it.
    explicit UiRig(RigOptions options = {}) {
        ResetMenuSharedForTests();
        SpriteFactory::instance = &sprites;
        if (options.console) Console::creator = &CreateGraphicalConsole;
        engine = std::make_unique<Engine>();
        auto clockOwned = std::make_unique<StepClock>();
        clock = clockOwned.get();
        engine->SetTimer(std::move(clockOwned));
        auto renderOwned = std::make_unique<testing::RecordingRenderFacility>(&calls);
        render = renderOwned.get();
        auto audioOwned = std::make_unique<FakeAudio>();
        audio = audioOwned.get();
        window = std::make_unique<Window>("UI", Rect{0, 0, 800, 600}, false);
        EXPECT_TRUE(window->IsValid()) << SDL_GetError();
        window->Pump();
        engine->Init(std::move(renderOwned), std::move(audioOwned), &input, SharedString("English"));
        // The creator is a global, so it is cleared once Init is done and cannot affect an engine
        // built later.
        Console::creator = nullptr;
        EXPECT_TRUE(input.Init(window.get(), false));
        engine->defaultFont = MakeFont();
        Menus().defaultFont = engine->defaultFont.get();
        Frame();  // settle: nothing pending
        // Drops what start-up and the settling frame recorded, so a test counts only its own
        // calls.
        calls.clear();
    }
    // Takes things down in dependency order: the engine goes while the input, window, sprites and
    // call log it was using still exist, and the global factory pointer is cleared before the
    // sprites member dies.
    ~UiRig() {
        input.Shutdown();
        engine.reset();
        window.reset();
        SpriteFactory::instance = nullptr;
        ResetMenuSharedForTests();
    }

    // One engine frame of dt seconds: the window pumps the injected events, then the frame runs.
    void Frame(float dt = 0.01f) {
        clock->step = dt;
        window->Pump();
        engine->Frame();
    }

    // SDL copies the event into its queue, so a local one is enough. It has no effect until the
    // next Frame pumps it.
    void Push(SDL_Event e) { SDL_PushEvent(&e); }
    void Key(int engineKey, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(ScancodeOfKey(engineKey));
        Push(e);
    }
    // Press and release within one frame.
    void Tap(int engineKey) {
        Key(engineKey, true);
        Key(engineKey, false);
    }
    // The default dx of 1 gives the event a relative step besides its position, since screens may
    // react to movement and not to position alone.
    void Motion(int x, int y, int dx = 1, int dy = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Push(e);
    }
    // sdlButton: SDL_BUTTON_LEFT (engine 0), SDL_BUTTON_RIGHT (1), SDL_BUTTON_MIDDLE (2).
    void Button(Uint8 sdlButton, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = sdlButton;
        Push(e);
    }
    void Click(Uint8 sdlButton) {
        Button(sdlButton, true);
        Button(sdlButton, false);
    }
    void Wheel(int notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        Push(e);
    }
    // Hands the bytes straight to the input facility, bypassing the SDL queue. The unsigned type
    // keeps bytes above 127 from turning negative.
    void Type(const std::string& text) {
        for (unsigned char c : text) input.AddTypedChar(c);
    }
    // Counts entries that begin with prefix: rfind from position 0 can match only at the start. An
    // empty prefix counts the whole log.
    int CountCalls(const std::string& prefix) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    testing::CallLog calls;
    SizedSpriteFactory sprites;
    InputFacility input;
    std::unique_ptr<Window> window;
    std::unique_ptr<Engine> engine;
    // These three point into objects the engine owns and are valid only while engine is.
    StepClock* clock = nullptr;
    testing::RecordingRenderFacility* render = nullptr;
    FakeAudio* audio = nullptr;
};

}  // namespace zk::uitest
