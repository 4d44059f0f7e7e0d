// The intro movie of stage 3 as a player meets it, on the program's own code over the generated
// data tree, headless, in the game's 800x600 window. The movie runs on a clock that moves only
// while its loop waits; keys and clicks are injected as SDL events and reach the movie through
// the window's pump. Escape or Return cuts the movie short at its next pass; a click or another
// key does not; a movie left alone plays to its end. After the movie the test itself makes the
// main menu current, as stage 4.2 does, to picture it and to see the movie's input left no harm
// there: that the program goes on from the movie to its main menu is checked on the program
// itself (IntroMovieProcess, which waits for the main menu fully shown after each movie).
//
// The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "startup_intro_first_frame": the movie's first frame stretched over the window;
// "startup_main_menu": the main menu faded in after the movie (made current by the test).
#include "game/e2e/FrontEndRig.h"

#include "game/app/IntroMovie.h"

#include <functional>

namespace zk {
namespace {

using frontendtest::Height;
using frontendtest::Luma;
using frontendtest::Width;

// Time moves only when the movie's loop waits; each wait may inject input first.
class SteppedClock final : public MovieClock {
public:
    double Now() override { return now; }
    void Wait(double seconds) override {
        if (onWait) onWait();
        now += seconds;
    }
    double now = 0.0;
    std::function<void()> onWait;
};

class EndToEndStartup : public frontendtest::FrontEndRig {
protected:
    void SetUp() override {
        frontendtest::FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        step_ = 0.1f;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Stage 3: the movie of the working directory in the window. `input` is injected at the
    // first wait after `shownFrames` frames have been shown; nothing when null.
    IntroMovie::Report PlayIntro(int shownFrames, const std::function<void()>& input,
                                 RenderFacility::PixelArray* firstFrame = nullptr) {
        SteppedClock clock;
        IntroMovie::Options options;
        options.sound = false;
        options.clock = &clock;
        IntroMovie movie(options);
        bool injected = false;
        clock.onWait = [&]() {
            const IntroMovie::Report& r = movie.LastReport();
            if (firstFrame && firstFrame->empty() && r.framesShown >= 1) *firstFrame = Capture();
            if (input && !injected && r.framesShown >= shownFrames) {
                input();
                injected = true;
            }
        };
        EXPECT_TRUE(movie.Open("Intro.AVI")) << "no intro movie in the data tree";
        movie.Play(window_.get());
        EXPECT_TRUE(!input || injected) << "the movie ended before the input";
        const IntroMovie::Report report = movie.LastReport();
        movie.Close();
        return report;
    }
    void PushKey(SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = code;
        Push(e);
    }
    void PushClick() {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = Width / 2;
        e.button.y = Height / 2;
        Push(e);
    }
    // The main menu, switched to by the test as stage 4.2 switches to it, faded in and pictured.
    RenderFacility::PixelArray MainMenu() {
        engine_->Switch(&menus_->mainMenu);
        EXPECT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
        MoveTo(Width - 5, 5);
        Frame();
        return Capture();
    }
};

// The whole movie: played to its end, its first frame over the whole window.
TEST_F(EndToEndStartup, TheIntroPlaysToItsEnd) {
    RenderFacility::PixelArray first;
    const IntroMovie::Report played = PlayIntro(0, nullptr, &first);
    EXPECT_FALSE(played.stopped);
    EXPECT_FALSE(played.fault);
    EXPECT_GT(played.framesShown, 50) << "most of the movie's frames are shown";
    ASSERT_EQ(first.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "startup_intro_first_frame", first, Width, Height);
    // The first frame fills the window: a dusk sky over a lit grid, not the cleared window.
    int sky = 0, grid = 0;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const int luma = Luma(first[size_t(y) * Width + size_t(x)]);
            if (y < Height / 2 && luma > 15) ++sky;
            if (y > Height * 2 / 3 && luma > 30) ++grid;
        }
    }
    EXPECT_GT(sky, Width * Height / 2 * 9 / 10) << "the first frame is not on the screen";
    EXPECT_GT(grid, 5000) << "the first frame is not on the screen";

    const RenderFacility::PixelArray menu = MainMenu();
    ASSERT_EQ(menu.size(), size_t(Width) * Height);
    testing::SavePpm("pictures", "startup_main_menu", menu, Width, Height);
    // The menu's picture, not the movie's last frame left on the screen.
    int differ = 0;
    for (size_t i = 0; i < menu.size(); i += 97) differ += Luma(menu[i]) != Luma(first[i]) ? 1 : 0;
    EXPECT_GT(differ, int(menu.size() / 97 / 2));
}

// A key or a click in the middle of the movie: Escape and Return cut it short at the next pass;
// a click and Space are not noticed. The main menu the test then switches to fades in.
TEST_F(EndToEndStartup, EscapeOrReturnSkipTheIntroAClickDoesNot) {
    struct Case {
        const char* what;
        std::function<void()> input;
        bool skips;
    };
    const Case cases[] = {
        {"Escape", [this] { PushKey(SDL_SCANCODE_ESCAPE); }, true},
        {"Return", [this] { PushKey(SDL_SCANCODE_RETURN); }, true},
        {"a click", [this] { PushClick(); }, false},
        {"Space", [this] { PushKey(SDL_SCANCODE_SPACE); }, false},
    };
    RenderFacility::PixelArray movieLeft;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const IntroMovie::Report r = PlayIntro(5, c.input);
        movieLeft = Capture();
        EXPECT_EQ(r.stopped, c.skips);
        if (c.skips) {
            // The frame on the screen when the input came, and at most one more pass.
            EXPECT_LE(r.framesShown, 6);
        } else {
            EXPECT_GT(r.framesShown, 50);
        }
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // The menu drawn over the whole window, not the movie's last frame left on the screen.
    const RenderFacility::PixelArray menu = MainMenu();
    ASSERT_EQ(menu.size(), movieLeft.size());
    int differ = 0;
    for (size_t i = 0; i < menu.size(); i += 97) differ += Luma(menu[i]) != Luma(movieLeft[i]) ? 1 : 0;
    EXPECT_GT(differ, int(menu.size() / 97 / 2)) << "the movie's frame is still on the screen";
}

}  // namespace
}  // namespace zk
