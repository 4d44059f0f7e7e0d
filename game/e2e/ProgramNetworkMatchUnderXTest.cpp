// Two of the built programs, each under a virtual X display of its own, start a network match on
// loopback driven by X input events only, as two players at two screens would: one hosts, types
// the session's name, clicks the kill limit to two and the map round its list, names itself and
// picks its fighter; the other finds the session on its list, joins, names itself and picks its
// fighter; both switch their ready lights on, the host starts, both load and fly. What each
// program shows is read from its log (the screen shown, the lobby's choices, where the fighters
// are), which the programs write for this test only when CORVANE2_REPORT asks; everything a
// player does is an X key press, pointer move or click. Both screens are pictured in the lobby
// and in flight, and both programs end cleanly.

#include "game/e2e/ProgramProcess.h"
#include "game/e2e/XNetDisplay.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zk {
namespace {

namespace fs = std::filesystem;

using testing::ReadText;
using testing::XNetDisplay;

// The menus are laid out on an 800x600 screen; these are points inside the items a player
// clicks (the item's place plus a little into its text).
struct Spot {
    int x;
    int y;
};
constexpr Spot MultiplayerItem{540, 276};
constexpr Spot HostItem{220, 548};
// A session row is hit on its host column's text.
constexpr Spot FirstSessionHost{350, 188};
constexpr Spot SessionNameField{480, 177};
constexpr Spot MapList{470, 237};
constexpr Spot KillLimitList{470, 267};
constexpr Spot ReadyLight{590, 410};
constexpr Spot StartButton{668, 494};
// A lobby row's name and fighter picture; row i lies 16 lower than row 0.
constexpr Spot FirstRowName{225, 188};
constexpr Spot FirstRowFighter{150, 180};
constexpr int RowStep = 16;

constexpr const char* HostName = "Xhost";
constexpr const char* GuestName = "Xguest";
constexpr const char* SessionName = "X duel";

// How long a program may take for one step a player waits on (the start under the
// sanitizers, a network search, the loading of a match).
constexpr auto StepLimit = std::chrono::seconds(120);

// One player: a display, a program on it with its own data copy and settings folder, and
// what its log has said so far.
class Seat {
public:
    explicit Seat(std::string name) : name_(std::move(name)) {}
    ~Seat() { Stop(); }

    const std::string& Name() const { return name_; }
    XNetDisplay& Screen() { return display_; }
    const fs::path& Data() const { return data_; }

    // The display, a fresh copy of the data tree and an empty settings folder, then the
    // program, full screen as it starts by default, without its intro and its sound.
    ::testing::AssertionResult Start(const fs::path& root) {
        if (!display_.Start()) return ::testing::AssertionFailure() << name_ << ": Xvfb did not start";
        const char* binary = std::getenv("ZK_TEST_BINARY_DIR");
        const fs::path source = fs::path(binary ? binary : ".") / "data";
        root_ = root / name_;
        fs::remove_all(root_);
        fs::create_directories(root_ / "config");
        testing::CopyDataTree(source, root_ / "data");
        data_ = root_ / "data";
        ::setenv("DISPLAY", display_.Name().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("CORVANE2_REPORT", "1", 1);
        pid_ = testing::StartProgram(data_, {"-M", "-S"});
        ::unsetenv("CORVANE2_REPORT");
        ::unsetenv("DISPLAY");
        if (pid_ <= 0) return ::testing::AssertionFailure() << name_ << ": the program did not start";
        return ::testing::AssertionSuccess();
    }

    // SIGTERM and the wait for its end; true when it ended by itself on that with 0 and
    // without a sanitizer report.
    bool Stop() {
        if (pid_ <= 0) return stoppedClean_;
        int status = 0;
        const bool ended = testing::StopProgram(pid_, status);
        pid_ = 0;
        const std::string errors = ReadText(data_ / "stderr.txt");
        bool clean = true;
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error", "UndefinedBehaviorSanitizer"})
            if (errors.find(report) != std::string::npos) clean = false;
        stoppedClean_ = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && clean;
        if (!stoppedClean_) std::fprintf(stderr, "%s: status %d\n%s\n", name_.c_str(), status, errors.c_str());
        display_.Stop();
        return stoppedClean_;
    }
    void RemoveFiles() {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }

    std::string Log() const { return ReadText(data_ / "zkConsole.log"); }

    // The next log line, after the last one taken, that holds every one of the texts (the
    // line, or empty when none came within the limit or the program ended).
    std::string Next(const std::vector<std::string>& texts, std::chrono::seconds limit = StepLimit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (true) {
            const std::string log = Log();
            size_t start = read_;
            while (start < log.size()) {
                const size_t end = log.find('\n', start);
                if (end == std::string::npos) break;
                const std::string line = log.substr(start, end - start);
                start = end + 1;
                bool all = true;
                for (const std::string& t : texts) all = all && line.find(t) != std::string::npos;
                if (all) {
                    read_ = start;
                    return line;
                }
            }
            if (std::chrono::steady_clock::now() >= until || !Running()) return {};
            std::this_thread::sleep_for(testing::ProgramPollInterval);
        }
    }
    std::string Next(const std::string& text, std::chrono::seconds limit = StepLimit) {
        return Next(std::vector<std::string>{text}, limit);
    }
    // Whether a line holding `text` came after the last one taken (it is then taken).
    bool Said(const std::string& text, std::chrono::seconds limit) { return !Next(text, limit).empty(); }

    // A player's hand: the mouse pushed hard into the top left corner (the game moves its own
    // cursor by the mouse's motion, and stops it at the edges), then to the point; then,
    // unless 0, the button pressed and let go.
    void Point(Spot at, int button = 0) {
        display_.Run({"xdotool", "mousemove_relative", "--", "-2000", "-2000"});
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        display_.Run({"xdotool", "mousemove_relative", "--", std::to_string(at.x), std::to_string(at.y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (button == 0) return;
        display_.ButtonDown(button);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        display_.ButtonUp(button);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // Clicks until the log says `text` (a slow frame may miss a click); the line, or empty
    // when it never does.
    std::string ClickUntil(Spot at, const std::string& text, int button = 1, int tries = 8) {
        for (int i = 0; i < tries; ++i) {
            Point(at, button);
            const std::string line = Next(text, std::chrono::seconds(8));
            if (!line.empty()) return line;
        }
        return {};
    }
    // The field at the point opened by a click, emptied, typed and closed by Return.
    void TypeInto(Spot at, const std::string& text) {
        Point(at, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (int i = 0; i < 24; ++i) display_.Key("BackSpace");
        display_.Type(text);
        display_.Key("Return");
    }

    // The newest "TEST: fighter" line of each fighter: its id, whether it is the own one, where it
    // is, where its nose points and its health.
    struct Fighter {
        int id = -1;
        bool own = false;
        double x = 0, y = 0, z = 0;
        double nx = 0, ny = 0, nz = 0;
        double health = 0;
    };
    std::vector<Fighter> Fighters() const {
        std::vector<Fighter> newest;
        std::istringstream in(Log());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("TEST: fighter ", 0) != 0) continue;
            Fighter f;
            if (std::sscanf(line.c_str(), "TEST: fighter %d own at %lf %lf %lf nose %lf %lf %lf health %lf", &f.id, &f.x,
                            &f.y, &f.z, &f.nx, &f.ny, &f.nz, &f.health) == 8) {
                f.own = true;
            } else if (std::sscanf(line.c_str(), "TEST: fighter %d at %lf %lf %lf nose %lf %lf %lf health %lf", &f.id,
                                   &f.x, &f.y, &f.z, &f.nx, &f.ny, &f.nz, &f.health) != 8) {
                continue;
            }
            bool placed = false;
            for (Fighter& n : newest) {
                if (n.id == f.id) {
                    n = f;
                    placed = true;
                }
            }
            if (!placed) newest.push_back(f);
        }
        return newest;
    }

private:
    std::string name_;
    XNetDisplay display_;
    fs::path root_;
    fs::path data_;
    pid_t pid_ = 0;
    size_t read_ = 0;
    bool stoppedClean_ = false;
};


class ProgramNetworkMatchUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::FindOnPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed: no virtual X display to play on";
        for (const char* tool : {"xdotool", "xwd"})
            ASSERT_FALSE(testing::FindOnPath(tool).empty()) << tool << " is not installed (scripts/install-deps.sh)";
        root_ = fs::temp_directory_path() / ("zkxnet_" + std::to_string(::getpid()));
        const char* binary = std::getenv("ZK_TEST_BINARY_DIR");
        pictures_ = fs::path(binary ? binary : ".") / "pictures" / "ProgramNetworkMatchUnderX";
    }
    void TearDown() override {
        host_.Stop();
        guest_.Stop();
        if (!HasFailure()) {
            host_.RemoveFiles();
            guest_.RemoveFiles();
        } else {
            std::fprintf(stderr, "host log:\n%s\nguest log:\n%s\n", host_.Log().c_str(), guest_.Log().c_str());
        }
    }

    // Both screens pictured as <stem>_host and <stem>_guest; each must show more than a
    // blank screen.
    void Pictures(const std::string& stem) {
        for (Seat* seat : {&host_, &guest_}) {
            std::vector<uint32_t> pixels;
            ASSERT_TRUE(seat->Screen().Picture(pictures_, stem + "_" + seat->Name(), &pixels))
                << "no picture of the " << seat->Name() << "'s screen";
            size_t differing = 0;
            for (uint32_t p : pixels) differing += p != pixels.front() ? 1 : 0;
            EXPECT_GT(differing, pixels.size() / 10) << stem << ": the " << seat->Name() << "'s screen is blank";
        }
    }

    // Where the match has got to, with the seconds since the start, for a reader of a failure.
    void Step(const char* what) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
        std::fprintf(stderr, "[%6.1f s] %s\n", seconds, what);
    }



    std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
    fs::path root_;
    fs::path pictures_;
    Seat host_{"host"};
    Seat guest_{"guest"};
};

TEST_F(ProgramNetworkMatchUnderX, TwoProgramsHostJoinChooseAndFlyByXInput) {
    ASSERT_TRUE(host_.Start(root_));
    ASSERT_TRUE(guest_.Start(root_));
    ASSERT_TRUE(host_.Said("TEST: screen main menu", StepLimit)) << "the host's program never showed its main menu";
    ASSERT_TRUE(guest_.Said("TEST: screen main menu", StepLimit)) << "the guest's program never showed its main menu";

    Step("both main menus");
    // The host: the multiplayer item, then the host item.
    ASSERT_FALSE(host_.ClickUntil(MultiplayerItem, "TEST: screen session list").empty()) << "the host's session list";
    ASSERT_FALSE(host_.ClickUntil(HostItem, "TEST: screen lobby").empty()) << "the host's lobby";

    Step("host lobby");
    // The host's choices: the session's name typed, the kill limit clicked on from none to
    // two, the map from Air to Land and back to Air, its own name and the fighter before the
    // first (the list wraps round to the last).
    host_.TypeInto(SessionNameField, SessionName);
    ASSERT_TRUE(host_.Said(std::string("session \"") + SessionName + "\"", std::chrono::seconds(20)))
        << "the typed session name";
    ASSERT_FALSE(host_.ClickUntil(KillLimitList, "kill limit 1,").empty()) << "the kill limit list";
    ASSERT_FALSE(host_.ClickUntil(KillLimitList, "kill limit 2,").empty()) << "the kill limit list";
    ASSERT_FALSE(host_.ClickUntil(MapList, "map 1,").empty()) << "the map list";
    ASSERT_FALSE(host_.ClickUntil(MapList, "map 2,").empty()) << "the map list";
    ASSERT_FALSE(host_.ClickUntil(MapList, "map 0,").empty()) << "the map list";
    host_.TypeInto(FirstRowName, HostName);
    ASSERT_FALSE(host_.ClickUntil(FirstRowFighter, "fighter 2,").empty()) << "the host's fighter picture";

    Step("host choices made");
    // The guest: the multiplayer item, then the host's session on its list (searched on this
    // machine's address), which joins it.
    ASSERT_FALSE(guest_.ClickUntil(MultiplayerItem, "TEST: screen session list").empty()) << "the guest's session list";
    ASSERT_FALSE(guest_.ClickUntil(FirstSessionHost, "TEST: screen lobby", 1, 20).empty())
        << "the guest never joined the host's session from its list";
    Step("guest lobby");
    // The host's choices reach the guest's lobby.
    ASSERT_FALSE(guest_
                     .Next({"TEST: lobby players 2,", "map 0,", "kill limit 2,",
                            std::string("session \"") + SessionName + "\""},
                           std::chrono::seconds(30))
                     .empty())
        << "the guest's lobby never showed two players and the host's choices";
    // The guest's own row is the second; a right click on its picture takes the next fighter.
    guest_.TypeInto(Spot{FirstRowName.x, FirstRowName.y + RowStep}, GuestName);
    ASSERT_FALSE(guest_.ClickUntil(Spot{FirstRowFighter.x, FirstRowFighter.y + RowStep}, "fighter 1,", 3).empty())
        << "the guest's fighter picture";
    ASSERT_TRUE(host_.Said("TEST: lobby players 2", std::chrono::seconds(30))) << "the host's lobby never held two";

    Step("guest choices made");
    // Both ready lights on; the host's start comes on only then, and starts the match.
    ASSERT_FALSE(guest_.ClickUntil(ReadyLight, "ready 1,").empty()) << "the guest's ready light";
    const std::string ready = host_.ClickUntil(ReadyLight, "ready 1,");
    ASSERT_FALSE(ready.empty()) << "the host's ready light";
    if (ready.find("start 1,") == std::string::npos)
        ASSERT_TRUE(host_.Said("start 1,", std::chrono::seconds(30))) << "the host's start never came on";
    ASSERT_NO_FATAL_FAILURE(Pictures("lobby"));
    ASSERT_FALSE(host_.ClickUntil(StartButton, "TEST: screen network loading").empty()) << "the start button";
    ASSERT_TRUE(guest_.Said("TEST: screen network loading", StepLimit)) << "the guest never began loading";
    ASSERT_TRUE(host_.Said("TEST: screen in game", StepLimit)) << "the host's match never began";
    ASSERT_TRUE(guest_.Said("TEST: screen in game", StepLimit)) << "the guest's match never began";

    Step("both in game");
    // In flight each sees both fighters, its own among them.
    for (Seat* seat : {&host_, &guest_}) {
        ASSERT_TRUE(seat->Said("TEST: fighter 1", std::chrono::seconds(30))) << seat->Name() << ": no fighters";
        ASSERT_TRUE(seat->Said("TEST: fighter 1", std::chrono::seconds(30))) << seat->Name() << ": no fighters";
        std::vector<Seat::Fighter> fighters;
        for (const Seat::Fighter& f : seat->Fighters())
            if (f.id >= 0) fighters.push_back(f);
        ASSERT_EQ(fighters.size(), 2u) << seat->Name();
        int own = 0;
        for (const Seat::Fighter& f : fighters) own += f.own ? 1 : 0;
        EXPECT_EQ(own, 1) << seat->Name();
    }
    ASSERT_NO_FATAL_FAILURE(Pictures("flight"));

    EXPECT_TRUE(host_.Stop()) << "the host's program did not end cleanly";
    EXPECT_TRUE(guest_.Stop()) << "the guest's program did not end cleanly";
}

}  // namespace
}  // namespace zk
