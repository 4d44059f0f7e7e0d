#pragma once

#include "engine/platform/WindowMessage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace port::sound {
class Device;
}

namespace zk {

class D3D8RenderFacility;
class Window;

// The time the movie runs on when it has no sound (the steady clock in the game), and the wait
// between two passes of the playing loop. Tests give a clock they step themselves.
class MovieClock {
public:
    virtual ~MovieClock() = default;
    // Seconds from any fixed start.
    virtual double Now() = 0;
    virtual void Wait(double seconds) = 0;
};

class IntroMovie;

// Key-down handler of the window while the movie plays. The message carries SDL scan codes:
// Escape, Return and keypad Enter stop the movie; every key answers 0.
class IntroMovieKeyListener final : public WindowMessageHandler {
public:
    explicit IntroMovieKeyListener(IntroMovie& movie);
    intptr_t Handle(Window* window, uintptr_t wParam, intptr_t lParam) override;

private:
    IntroMovie& movie_;
};

// The intro movie at start-up: decoded with FFmpeg, its frames drawn stretched over the window
// through the render facility, its sound through an output of its own. The entry opens, plays
// and closes it, in that order, on the main thread. Everything wrong with the file ends the
// movie with one log line naming it; start-up goes on.
class IntroMovie {
public:
    // The longest wait between two pumps of the window.
    static constexpr double MaxWait = 0.1;

    struct Options {
        bool sound = true;  // false: no sound output is opened and the sound is not decoded
        // The output the sound plays on; null opens the first sound output (when sound is on).
        port::sound::Device* soundDevice = nullptr;
        // Null: the steady clock.
        MovieClock* clock = nullptr;
        // Null: the engine's render facility.
        D3D8RenderFacility* render = nullptr;
    };

    IntroMovie();
    explicit IntroMovie(const Options& options);
    ~IntroMovie();
    IntroMovie(const IntroMovie&) = delete;
    IntroMovie& operator=(const IntroMovie&) = delete;

    // Opens the file for playing; false (with the line logged) when it cannot be played.
    bool Open(const char* fileName);
    // Plays to the end of the stream or until Stop; returns when done. Nothing when Open failed.
    void Play(Window* window);
    // Ends the playing loop at its next pass.
    void Stop();
    // Releases the decoder, the sound output and the texture.
    void Close();

    bool IsPlaying() const { return playing; }

    // What the last Play did.
    struct Report {
        int framesShown = 0;
        int framesDropped = 0;
        int passes = 0;
        size_t soundSamplesWritten = 0;  // per channel
        bool stopped = false;  // by Stop, before the end
        bool fault = false;
        // The last frame drawn: its time and its 0xAARRGGBB pixels at the output size.
        double lastFrameTime = -1.0;
        int width = 0;
        int height = 0;
        std::vector<uint32_t> lastFrame;
    };
    const Report& LastReport() const { return report_; }

    bool playing = false;

private:
    struct State;
    Options options_;
    std::string fileName_;
    std::unique_ptr<State> state_;
    Report report_;
};

// Stage 3 of the start-up: plays "Intro.AVI" of the working directory in the window unless the
// intro is not wanted. A missing or unplayable file is skipped with one line.
void PlayIntroMovie(bool wanted, bool soundOn, Window* window);

}  // namespace zk
