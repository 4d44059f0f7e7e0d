// The intro movie of the generated data tree played in an offscreen window on the OpenGL
// device, on a movie clock the tests step themselves (each wait of the loop moves it on by the
// time waited), and with its sound on OpenAL Soft's loopback device, whose mix the clock renders
// as it waits. Keys are injected as SDL events and reach the movie through the window's pump.

#include "game/app/IntroMovie.h"

#include "engine/core/Debugger.h"
#include "engine/core/SharedString.h"
#include "engine/platform/Window.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/tests/GLTestSupport.h"
#include "port/sound/Device.h"
#include "port/video/tests/MovieFixtures.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;

// The game's window is 800x600; the cheaper tests play in a window of the movie's own size.
constexpr int Width = 800;
constexpr int Height = 600;

fs::path IntroPath() { return fs::path(ZKDATA_TREE) / "Intro.AVI"; }

// Time moves only when the loop waits; each wait may do something first (inject a key, render
// the loopback mix).
class SteppedClock final : public MovieClock {
public:
    double Now() override { return now; }
    void Wait(double seconds) override {
        longestWait = std::max(longestWait, seconds);
        if (onWait) onWait(now, seconds);
        now += seconds;
    }
    double now = 0.0;
    double longestWait = 0.0;
    std::function<void(double now, double seconds)> onWait;
};

class Lines {
public:
    Lines() {
        Debugger::SetRecorder([this](int, std::string_view line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~Lines() { Debugger::SetRecorder(nullptr); }
    // The recorded lines that start with the movie's prefix.
    std::vector<std::string> Movie() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const std::string& l : lines_)
            if (l.rfind("Intro movie: ", 0) == 0) out.push_back(l);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

void PushKey(SDL_Scancode code) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&event);
}

class IntroMovieGL : public ::testing::Test {
protected:
    explicit IntroMovieGL(int width = 400, int height = 300) : width_(width), height_(height) {}

    void SetUp() override {
        window_ = std::make_unique<Window>(SharedString("Corvane II"), Rect{0, 0, width_, height_}, false);
        ASSERT_TRUE(window_->IsValid());
        std::string why;
        auto driver = port::gfx::CreateGLDriver(&why);
        ASSERT_NE(driver, nullptr) << why;
        facility_ = std::make_unique<D3D8RenderFacility>(std::move(driver), window_.get());
        facility_->SelectDevice(-1);
        ASSERT_TRUE(facility_->SetMode(DisplayMode{width_, height_, 32, -1}));
        facility_->Init();
        ASSERT_TRUE(facility_->IsInitialised());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        facility_.reset();
        window_.reset();
    }

    IntroMovie::Options Silent() {
        IntroMovie::Options options;
        options.sound = false;
        options.clock = &clock_;
        options.render = facility_.get();
        return options;
    }

    int width_;
    int height_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<D3D8RenderFacility> facility_;
    SteppedClock clock_;
};

class IntroMovieGameWindow : public IntroMovieGL {
protected:
    IntroMovieGameWindow() : IntroMovieGL(Width, Height) {}
};

TEST_F(IntroMovieGL, PlaysToTheEndOfTheStreamAndLeavesTheLoopByItself) {
    Lines lines;
    IntroMovie movie(Silent());
    ASSERT_TRUE(movie.Open(IntroPath().c_str()));
    EXPECT_TRUE(movie.IsPlaying());
    movie.Play(window_.get());
    movie.Close();
    const IntroMovie::Report& r = movie.LastReport();
    EXPECT_FALSE(r.stopped);
    EXPECT_FALSE(r.fault);
    EXPECT_FALSE(movie.IsPlaying());
    // Every frame at its time: on this clock none is late.
    EXPECT_EQ(r.framesShown, 75);
    EXPECT_EQ(r.framesDropped, 0);
    EXPECT_NEAR(r.lastFrameTime, 2.96, 1e-6);
    EXPECT_NEAR(clock_.now, 2.96, 0.11);
    EXPECT_LE(clock_.longestWait, IntroMovie::MaxWait);
    EXPECT_EQ(r.width, width_);
    EXPECT_EQ(r.height, height_);
    EXPECT_EQ(lines.Movie(), std::vector<std::string>{"Intro movie: " + IntroPath().string() +
                                                      " played to the end (75 frames shown, 0 late frames dropped)"});
}

// Frames whose time has passed when the loop comes round are dropped, not shown late.
TEST_F(IntroMovieGL, DropsLateFramesInsteadOfQueueingThem) {
    clock_.onWait = [this](double, double) { clock_.now += 0.25; };  // every pass loses a quarter second
    IntroMovie movie(Silent());
    ASSERT_TRUE(movie.Open(IntroPath().c_str()));
    movie.Play(window_.get());
    const IntroMovie::Report& r = movie.LastReport();
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.framesShown + r.framesDropped, 75);
    EXPECT_GT(r.framesDropped, 40);
    EXPECT_LT(r.framesShown, 20);
}

// Escape, Return and keypad Enter end the loop at its next pass; other keys do nothing.
TEST_F(IntroMovieGL, EscapeReturnAndKeypadEnterStopItOtherKeysDoNot) {
    struct Case {
        SDL_Scancode key;
        bool stops;
    };
    const Case cases[] = {{SDL_SCANCODE_ESCAPE, true}, {SDL_SCANCODE_RETURN, true}, {SDL_SCANCODE_KP_ENTER, true},
                          {SDL_SCANCODE_SPACE, false}, {SDL_SCANCODE_A, false},      {SDL_SCANCODE_Q, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        clock_ = SteppedClock{};
        double pushedAt = -1.0;
        clock_.onWait = [&pushedAt, &c](double now, double) {
            if (pushedAt < 0.0 && now >= 1.0) {
                PushKey(c.key);
                pushedAt = now;
            }
        };
        IntroMovie movie(Silent());
        ASSERT_TRUE(movie.Open(IntroPath().c_str()));
        movie.Play(window_.get());
        const IntroMovie::Report& r = movie.LastReport();
        ASSERT_GE(pushedAt, 1.0);
        EXPECT_EQ(r.stopped, c.stops);
        if (c.stops) {
            // The next pass: one wait of at most a tenth of a second after the key.
            EXPECT_LE(clock_.now - pushedAt, IntroMovie::MaxWait + 1e-9);
            EXPECT_LT(r.framesShown, 40);
        } else {
            EXPECT_EQ(r.framesShown, 75);
        }
        EXPECT_TRUE(Window::Handlers().end() ==
                    std::find_if(Window::Handlers().begin(), Window::Handlers().end(),
                                 [](WindowMessageHandler* h) { return dynamic_cast<IntroMovieKeyListener*>(h); }))
            << "the key listener stays registered after the movie";
    }
}

// A frame in the middle of the movie, read back from the window, is the decoded frame.
TEST_F(IntroMovieGameWindow, TheWindowShowsTheDecodedFrameStretchedOverIt) {
    IntroMovie* playing = nullptr;
    clock_.onWait = [&playing](double now, double) {
        if (now >= 1.5) playing->Stop();
    };
    IntroMovie movie(Silent());
    playing = &movie;
    ASSERT_TRUE(movie.Open(IntroPath().c_str()));
    movie.Play(window_.get());
    const IntroMovie::Report& r = movie.LastReport();
    ASSERT_TRUE(r.stopped);
    EXPECT_NEAR(r.lastFrameTime, 1.48, 0.05);
    ASSERT_EQ(r.lastFrame.size(), size_t(Width) * Height);
    RenderFacility::PixelArray shot;
    facility_->CaptureFrontBuffer(&shot);
    ASSERT_EQ(shot.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "intro_middle_frame", shot, Width, Height);
    int alike = 0, compared = 0;
    for (int y = 3; y < Height; y += 7) {
        for (int x = 5; x < Width; x += 11) {
            ++compared;
            if (testing::Near(shot[size_t(y) * Width + x], r.lastFrame[size_t(y) * Width + x], 6)) ++alike;
        }
    }
    EXPECT_GE(alike * 100, compared * 98) << alike << " of " << compared;
    // The title's amber is on the screen.
    int amber = 0;
    for (uint32_t p : shot)
        if (((p >> 16) & 0xFF) > 150 && ((p >> 16) & 0xFF) > (p & 0xFF) + 80) ++amber;
    EXPECT_GT(amber, 3000);
}

// The movie's sound on a loopback output: heard with sound on, nothing with sound off (-S).
TEST_F(IntroMovieGL, ItsSoundIsHeardUnlessSoundIsOff) {
    auto device = port::sound::Device::OpenLoopback(44100);
    ASSERT_NE(device, nullptr);
    for (bool soundOn : {true, false}) {
        SCOPED_TRACE(soundOn ? "sound on" : "sound off");
        clock_ = SteppedClock{};
        float peak = 0.0f;
        size_t rendered = 0;
        std::vector<float> mix;
        clock_.onWait = [&](double, double seconds) {
            const auto frames = static_cast<uint32_t>(std::ceil(seconds * 44100));
            mix.resize(size_t(frames) * 2);
            if (frames == 0 || !device->Render(mix.data(), frames)) return;
            rendered += frames;
            for (float v : mix) peak = std::max(peak, std::fabs(v));
        };
        IntroMovie::Options options = Silent();
        options.sound = soundOn;
        options.soundDevice = device.get();
        IntroMovie movie(options);
        ASSERT_TRUE(movie.Open(IntroPath().c_str()));
        movie.Play(window_.get());
        movie.Close();
        const IntroMovie::Report& r = movie.LastReport();
        EXPECT_FALSE(r.stopped);
        EXPECT_FALSE(r.fault);
        EXPECT_EQ(r.framesShown + r.framesDropped, 75);
        if (soundOn) {
            EXPECT_NEAR(double(r.soundSamplesWritten) / 44100, 3.0, 0.05);
            // The frames followed the sound to its end.
            EXPECT_NEAR(double(rendered) / 44100, 3.0, 0.25);
            EXPECT_GT(peak, 0.1f);
        } else {
            EXPECT_EQ(r.soundSamplesWritten, 0u);
            EXPECT_EQ(peak, 0.0f);
        }
    }
}

// Files that cannot be played are skipped with one line naming them; a copy cut off in the
// middle plays what it holds and then ends with one line.
TEST_F(IntroMovieGL, UnplayableFilesAreSkippedWithOneLineNamingThem) {
    const fs::path dir = fs::temp_directory_path() / ("zkintro_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<uint8_t> intro = port::video::testing::ReadFile(IntroPath());
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        bool opens;
        const char* line;
    };
    const Case cases[] = {
        {"Noise.AVI", port::video::testing::Noise(65536, 3), false, " skipped: it is not a movie FFmpeg can read"},
        {"NoDecoder.AVI", port::video::testing::OneStreamAvi("ZKV1", 320, 240), false,
         " skipped: there is no decoder for its video"},
        {"Huge.AVI", port::video::testing::OneStreamAvi("FMP4", 4100, 4100), false,
         " skipped: its frames of 4100x4100 pixels are larger than 4096x4096"},
        {"Truncated.AVI", port::video::testing::Truncated(intro, intro.size() / 2), true,
         " stopped: its data cannot be decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir / c.file;
        port::video::testing::WriteFile(path, c.bytes);
        Lines lines;
        clock_ = SteppedClock{};
        IntroMovie movie(Silent());
        EXPECT_EQ(movie.Open(path.c_str()), c.opens);
        movie.Play(window_.get());
        movie.Close();
        const std::vector<std::string> said = lines.Movie();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind("Intro movie: " + path.string() + c.line, 0), 0u) << said[0];
        EXPECT_EQ(movie.LastReport().fault, c.opens);
        if (c.opens) {
            EXPECT_GT(movie.LastReport().framesShown, 5);
            EXPECT_LT(movie.LastReport().framesShown, 75);
        }
    }
    fs::remove_all(dir);
}

// The start-up's stage: -M plays nothing and says nothing; a missing file is one line.
TEST(IntroMovieStage, SkipsWhenNotWantedAndSaysSoWhenTheFileIsMissing) {
    const fs::path dir = fs::temp_directory_path() / ("zkintro_stage_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path saved = fs::current_path();
    fs::current_path(dir);
    {
        Lines lines;
        PlayIntroMovie(true, false, nullptr);
        EXPECT_EQ(lines.Movie(), std::vector<std::string>{"Intro movie: Intro.AVI not found, no intro"});
    }
    // Present but not wanted: not even opened (noise would say so).
    port::video::testing::WriteFile(dir / "Intro.AVI", port::video::testing::Noise(4096, 1));
    {
        Lines lines;
        PlayIntroMovie(false, true, nullptr);
        EXPECT_TRUE(lines.Movie().empty());
    }
    fs::current_path(saved);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zk
