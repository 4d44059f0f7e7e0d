// Two of the built programs, each under a virtual X display of its own, start a network match on
// loopback driven by X input events only, as two players at two screens would: one hosts, types
// the session's name, clicks the kill limit to two and the map round its list, names itself and
// picks its fighter; the other finds the session on its list, joins, names itself and picks its
// fighter; both switch their ready lights on, the host starts, both load and fly. What each
// program shows is read from its log (the screen shown, the lobby's choices, where the fighters
// are), which the programs write for this test only when CORVANE2_REPORT asks; everything a
// player does is an X key press, pointer move or click. In flight the host's pilot goes after the
// guest's fighter with the mouse, the throttle digits and the gun button, reading where both are
// from its program's report ten times a second, while the guest's pilot flies straight and level:
// every fall of the guest's health is the gun's damage, it goes down, comes back elsewhere after
// its wait, goes down again, and the kill limit of two ends the match with the multiplayer
// highscores on both screens, the same rows, each program's own row marked. Both screens are
// pictured in the lobby, in flight and on the highscores, and both programs end cleanly.

#include "game/e2e/ProgramProcess.h"
#include "game/e2e/XNetDisplay.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

// A point or direction in the world, as the reports give it.
struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Vec a) { return std::sqrt(Dot(a, a)); }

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

    // What the newest report lines say: each fighter's newest "TEST: fighter" line (its id,
    // whether it is the own one, where it is, how it is turned, its health; of the own one the
    // speed, top speed, throttle and the first gun's rounds; the program's clock and frame
    // time), the newest score table and the newest screen line. Read on from where the last call stopped.
    struct Fighter {
        int id = -1;
        bool own = false;
        Vec at, nose, up;
        double health = 0;
        double speed = 0, maxSpeed = 0, throttle = 0;
        int rounds = 0;
        double time = 0, frame = 0;
    };
    struct Sight {
        std::vector<Fighter> fighters;
        std::string scores;  // "kills,deaths;" a player, in the order of the match's players
        std::string screen;  // the newest "TEST: screen" line
        const Fighter* Own() const {
            for (const Fighter& f : fighters)
                if (f.own) return &f;
            return nullptr;
        }
        const Fighter* Other() const {
            for (const Fighter& f : fighters)
                if (!f.own && f.id >= 0) return &f;
            return nullptr;
        }
    };
    const Sight& Look() {
        std::ifstream in(data_ / "zkConsole.log", std::ios::binary);
        in.seekg(static_cast<std::streamoff>(looked_));
        std::string fresh((std::istreambuf_iterator<char>(in)), {});
        size_t start = 0;
        while (true) {
            const size_t end = fresh.find('\n', start);
            if (end == std::string::npos) break;
            Take(fresh.substr(start, end - start));
            start = end + 1;
        }
        looked_ += start;
        return sight_;
    }
    std::vector<Fighter> Fighters() { return Look().fighters; }

private:
    void Take(const std::string& line) {
        if (line.rfind("TEST: scores ", 0) == 0) {
            sight_.scores = line.substr(13);
            return;
        }
        if (line.rfind("TEST: screen ", 0) == 0) {
            sight_.screen = line;
            return;
        }
        if (line.rfind("TEST: fighter ", 0) != 0) return;
        Fighter f;
        int used = 0;
        if (std::sscanf(line.c_str(), "TEST: fighter %d own at %lf %lf %lf nose %lf %lf %lf health %lf%n", &f.id, &f.at.x,
                        &f.at.y, &f.at.z, &f.nose.x, &f.nose.y, &f.nose.z, &f.health, &used) == 8) {
            f.own = true;
        } else if (std::sscanf(line.c_str(), "TEST: fighter %d at %lf %lf %lf nose %lf %lf %lf health %lf%n", &f.id,
                               &f.at.x, &f.at.y, &f.at.z, &f.nose.x, &f.nose.y, &f.nose.z, &f.health, &used) != 8) {
            return;
        }
        if (std::sscanf(line.c_str() + used, " up %lf %lf %lf speed %lf of %lf throttle %lf rounds %d time %lf frame %lf",
                        &f.up.x, &f.up.y, &f.up.z, &f.speed, &f.maxSpeed, &f.throttle, &f.rounds, &f.time, &f.frame) != 9)
            return;
        for (Fighter& n : sight_.fighters) {
            if (n.id == f.id) {
                n = f;
                return;
            }
        }
        sight_.fighters.push_back(f);
    }

    size_t looked_ = 0;
    Sight sight_;

    std::string name_;
    XNetDisplay display_;
    fs::path root_;
    fs::path data_;
    pid_t pid_ = 0;
    size_t read_ = 0;
    bool stoppedClean_ = false;
};

// A gunner's hands at a screen: what it reads is the program's report, what it does is X input
// (the mouse moves the mouse scheme's virtual stick, which stays where the mouse leaves it; a
// digit sets the throttle; the left button fires the guns). It chases as the in-process test
// gunner does: until in the other fighter's tail it makes for a point behind it along its
// heading, from the tail it points the nose at the fighter itself, and the throttle keeps a
// closing speed from which it can still slow down before the trailing distance. The report
// comes a tenth of a second at a time and a little late, so the trigger is held on a wider cone
// than the other fighter's box; a shot that misses costs only a round.
class XGunner {
public:
    static constexpr double Close = 4000.0;
    static constexpr double Firing = 1600.0;
    static constexpr double Trail = 800.0;
    static constexpr double HalfWidth = 15.0;
    // The nose crosses the other fighter's box faster than the report shows it there: the
    // trigger is held within this cone (radians) too, so that each crossing is fired through.
    static constexpr double Cone = 0.05;
    static constexpr double Braking = 35.0;
    // The stick's travel a pixel of mouse motion (the default sensitivity of 1), and the most
    // motion sent at once: the game takes at most 0.3 (0.2 up and down) of the stick a frame,
    // and two sends may fall into one frame.
    static constexpr double MouseScale = 300.0;
    static constexpr int MostX = 40;
    static constexpr int MostY = 28;

    struct Hands {
        int dx = 0;
        int dy = 0;
        int throttle = 0;  // the digit to press, 0: none
        bool trigger = false;
    };
    struct Bearing {
        double right = 0, up = 0, distance = 0;
    };
    static Bearing BearingOf(const Seat::Fighter& f, Vec point) {
        const Vec right = Cross(f.nose, f.up);
        const Vec d = point - f.at;
        return Bearing{std::atan2(Dot(d, right), Dot(d, f.nose)), std::atan2(Dot(d, f.up), Dot(d, f.nose)), Length(d)};
    }

    // A new run at the aim, what was seen before forgotten. The stick stays where the motion
    // sent left it: a fighter coming back after a kill keeps its pilot's stick.
    void Rebegin() {
        rateRight_ = rateUp_ = sumRight_ = sumUp_ = 0.0;
        last_ = Bearing{};
        lastDistance_ = -1.0;
        closing_ = 0.0;
    }

    // One look of the chase; `step` is the program's seconds since the last look.
    Hands Pursue(const Seat::Fighter& own, const Seat::Fighter& other, double step, double floor) {
        Hands hands;
        const double distance = Length(other.at - own.at);
        const Vec heading = other.nose;
        Vec aimAt = other.at;
        const bool behind = Dot(own.at - other.at, heading) < -0.97 * distance;
        if (!behind) {
            aimAt = other.at - heading * std::clamp(0.5 * distance, Trail, 6000.0);
            if (distance > Close) aimAt.y = std::max(aimAt.y, floor);
        }
        Steer(BearingOf(own, aimAt), step, distance <= Close, &hands);

        const double wanted = distance > Trail ? std::sqrt(2.0 * Braking * (distance - Trail)) : -0.5 * (Trail - distance);
        if (lastDistance_ > 0.0 && step > 0.0) closing_ += 0.25 * ((lastDistance_ - distance) / step - closing_);
        lastDistance_ = distance;
        const double notch = std::max(0.1 * (own.maxSpeed - 100.0), 1.0);
        const double want = std::clamp(std::round((own.speed + wanted - closing_) / notch), 1.0, 9.0);
        if (own.throttle != want) hands.throttle = static_cast<int>(want);

        const Bearing on = BearingOf(own, other.at);
        const double tolerance = std::max(std::atan2(HalfWidth, std::max(distance, 1.0)), Cone);
        hands.trigger = distance < Firing && distance > 0.5 * Trail && std::fabs(on.right) < tolerance &&
                        std::fabs(on.up) < tolerance;
        return hands;
    }

    // One look of straight and level flight at the height: the nose onto a point far ahead
    // along the present heading, or, when given, towards a point.
    Hands Level(const Seat::Fighter& own, double height, double step, const Vec* towards = nullptr) {
        Hands hands;
        Vec nose = towards ? *towards - own.at : own.nose;
        nose.y = 0.0;
        const double length = Length(nose);
        nose = length > 1e-3 ? nose * (1.0 / length) : Vec{0.0, 0.0, -1.0};
        Vec ahead = own.at + nose * 3000.0;
        ahead.y = height;
        Steer(BearingOf(own, ahead), step, false, &hands);
        return hands;
    }

    double StickX() const { return stickX_; }
    double StickY() const { return stickY_; }

private:
    // The mouse moves the stick towards the deflections that turn the nose onto the bearing,
    // damped by how fast the bearing already changes. Motion to the right turns the nose towards
    // the aircraft's -x; with the default inverted pitch, motion down raises the nose.
    //
    // Unlike a gunner inside the program, this one sees the bearing late and a tenth of a second
    // at a time: the bearing's rate is smoothed (the other fighter's place comes over the network
    // in steps), the stick moves in proportion to small angles rather than by their square root
    // (which chatters from side to side around the aim), and close behind the other fighter the
    // deflection that holds the aim is found by summing the error (the fighter does not fly
    // where its nose points: held a little under the other, the nose stays there).
    void Steer(const Bearing& b, double step, bool fine, Hands* hands) {
        const auto rate = [step](double now, double before) {
            const double change = now - before;
            return std::fabs(change) < 1.0 && step > 0.0 ? change / step : 0.0;
        };
        rateRight_ += 0.5 * (rate(b.right, last_.right) - rateRight_);
        rateUp_ += 0.5 * (rate(b.up, last_.up) - rateUp_);
        const double damping = fine ? 0.5 : 0.3;
        const double right = b.right + damping * rateRight_;
        double up = b.up + damping * rateUp_;
        if (std::fabs(b.right) > 1.2) up = std::max(0.0, up);
        last_ = b;
        const auto shaped = [](double angle, double k) {
            constexpr double Linear = 0.02;
            const double v = std::clamp(angle * k, -1.0, 1.0);
            if (std::fabs(v) < Linear) return v / std::sqrt(Linear);
            return std::copysign(std::min(0.9, std::sqrt(std::fabs(v))), v);
        };
        constexpr double Aiming = 0.1;   // radians either way: close to the aim
        constexpr double Summing = 2.5;  // the stick's travel a radian-second of error
        const bool aiming = std::fabs(b.right) < 2.0 * Aiming && std::fabs(b.up) < 2.0 * Aiming;
        if (fine && std::fabs(b.right) < Aiming && std::fabs(b.up) < Aiming) {
            sumRight_ = std::clamp(sumRight_ + Summing * b.right * step, -0.4, 0.4);
            sumUp_ = std::clamp(sumUp_ + Summing * b.up * step, -0.4, 0.4);
        } else {
            sumRight_ *= 0.8;
            sumUp_ *= 0.8;
        }
        // Near the aim the stick moves more gently, the pitch most: seen late, the nose overshoots
        // up and down.
        const double gain = fine || aiming ? 1.5 : 2.0;
        const double pitchGain = fine || aiming ? 2.0 : 2.5 * gain;
        const double wantX = -std::clamp(shaped(right, gain) + sumRight_, -0.9, 0.9);
        const double wantY = std::clamp(shaped(up, pitchGain) + sumUp_, -0.9, 0.9);
        hands->dx = static_cast<int>(std::lround(std::clamp((wantX - stickX_) * MouseScale, -double(MostX), double(MostX))));
        hands->dy = static_cast<int>(std::lround(std::clamp((wantY - stickY_) * MouseScale, -double(MostY), double(MostY))));
        stickX_ = std::clamp(stickX_ + hands->dx / MouseScale, -1.0, 1.0);
        stickY_ = std::clamp(stickY_ + hands->dy / MouseScale, -1.0, 1.0);
    }

    double stickX_ = 0.0;
    double stickY_ = 0.0;
    double rateRight_ = 0.0;
    double rateUp_ = 0.0;
    double sumRight_ = 0.0;
    double sumUp_ = 0.0;
    Bearing last_;
    double lastDistance_ = -1.0;
    double closing_ = 0.0;
};

// A seat's hands in a dogfight: the gunner's motion, throttle and trigger sent as X input. The
// throttle digit is held down until the next look, so that a slow frame sees it.
class SeatHands {
public:
    explicit SeatHands(Seat& seat) : seat_(seat) {}
    void Act(const XGunner::Hands& h) {
        std::string commands;
        const auto add = [&commands](const std::string& c) { commands += (commands.empty() ? "" : "\n") + c; };
        if (!digitDown_.empty()) {
            add("keyup " + digitDown_);
            digitDown_.clear();
        }
        if (h.dx != 0 || h.dy != 0) add("mousemove_relative -- " + std::to_string(h.dx) + " " + std::to_string(h.dy));
        if (h.throttle > 0 && h.throttle != lastDigit_) {
            digitDown_ = std::to_string(h.throttle);
            add("keydown " + digitDown_);
            lastDigit_ = h.throttle;
        }
        if (h.trigger != held_) {
            add(h.trigger ? "mousedown 1" : "mouseup 1");
            held_ = h.trigger;
        }
        if (!commands.empty()) seat_.Screen().Send(commands);
    }
    void Rest() { Act(XGunner::Hands{}); }
    // Pressed again at the next look (a new fighter starts at its own throttle).
    void ForgetThrottle() { lastDigit_ = 0; }
    bool Held() const { return held_; }

private:
    Seat& seat_;
    std::string digitDown_;
    int lastDigit_ = 0;
    bool held_ = false;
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
            // The logs are long once the fighters report: their ends here, the whole in the kept files.
            for (Seat* seat : {&host_, &guest_}) {
                const std::string log = seat->Log();
                const size_t from = log.size() > 12000 ? log.find('\n', log.size() - 12000) : 0;
                std::fprintf(stderr, "%s log (%s), its end:\n%s\n", seat->Name().c_str(),
                             (seat->Data() / "zkConsole.log").c_str(), log.c_str() + (from == std::string::npos ? 0 : from));
            }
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



    // The score table a seat's program reports, as (kills, deaths) a player.
    static std::vector<std::pair<int, int>> Scores(const std::string& text) {
        std::vector<std::pair<int, int>> rows;
        std::istringstream in(text);
        std::string row;
        while (std::getline(in, row, ';')) {
            int kills = 0, deaths = 0;
            if (std::sscanf(row.c_str(), "%d,%d", &kills, &deaths) == 2) rows.emplace_back(kills, deaths);
        }
        return rows;
    }
    static bool HostWon(const std::string& scores, int kills) {
        const auto rows = Scores(scores);
        return rows.size() >= 2 && rows[0].first >= kills && rows[1].second >= kills;
    }

    // What the dogfight saw, from both programs' reports.
    struct Fight {
        int looks = 0;
        int triggerLooks = 0;        // looks with the gun button held
        double closest = 1e9;        // the nearest the two came, as the host saw it
        std::vector<double> falls;   // each fall of the guest's health, as its own program saw it
        int kills = 0;               // the host's kills in its table
        int deaths = 0;              // its health reaching nothing
        int returns = 0;             // a full health again after that
        double returnedFrom = 0.0;   // how far from where it went down it came back
        double longestFrame = 0.0;   // the guest's longest reported frame (its hits need short ones)
        std::string Text() const {
            std::string text = std::to_string(looks) + " looks, " + std::to_string(triggerLooks) +
                               " with the trigger held, the nearest " + std::to_string(static_cast<int>(closest)) +
                               ", " + std::to_string(deaths) + " deaths, " + std::to_string(returns) +
                               " returns, longest frame " + std::to_string(longestFrame) + ", falls:";
            for (double f : falls) text += " " + std::to_string(static_cast<int>(f));
            return text;
        }
    };

    // The host's pilot goes after the guest's fighter with the guns, by X input, as its report
    // shows the two; the guest's pilot flies straight and level, away from the host while far
    // off, and its hands rest while it is down. Until done() or the limit; each look is written to
    // chase.txt beside the pictures for a reader of a failure.
    bool Dogfight(const std::function<bool()>& done, std::chrono::seconds limit, Fight* fight) {
        std::ofstream trace(pictures_ / "chase.txt");
        XGunner gunner;
        XGunner target;
        SeatHands hostHands(host_);
        SeatHands guestHands(guest_);
        double hostTime = -1.0, guestTime = -1.0;
        double height = -1.0;
        double lastHealth = -1.0;
        Vec downAt;
        bool down = false;
        bool otherDown = false;
        const auto until = std::chrono::steady_clock::now() + limit;
        bool finished = false;
        while (!(finished = done()) && std::chrono::steady_clock::now() < until && host_.Running() &&
               guest_.Running()) {
            const Seat::Sight host = host_.Look();
            if (const auto rows = Scores(host.scores); !rows.empty() && rows[0].first > fight->kills) {
                fight->kills = rows[0].first;
                Step(("the host's table: " + host.scores).c_str());
            }
            const Seat::Fighter* own = host.Own();
            const Seat::Fighter* other = host.Other();
            if (own && other && own->time > hostTime) {
                const double step = hostTime < 0.0 ? TestReportInterval : own->time - hostTime;
                hostTime = own->time;
                const double distance = Length(other->at - own->at);
                XGunner::Hands hands;
                if (own->health <= 0.0) {
                    gunner.Rebegin();
                    hostHands.ForgetThrottle();
                } else if (other->health > 0.0) {
                    if (otherDown) gunner.Rebegin();
                    otherDown = false;
                    fight->closest = std::min(fight->closest, distance);
                    hands = gunner.Pursue(*own, *other, step, ChaseFloor);
                } else {
                    // While the other is down: level, at a safe height.
                    otherDown = true;
                    hands = gunner.Level(*own, std::max(own->at.y, ChaseFloor), step);
                }
                hostHands.Act(hands);
                ++fight->looks;
                if (hands.trigger) ++fight->triggerLooks;
                const XGunner::Bearing on = XGunner::BearingOf(*own, other->at);
                trace << "host t " << own->time << " d " << static_cast<int>(distance) << " right "
                      << on.right * 57.3 << " up " << on.up * 57.3 << " stick " << gunner.StickX() << " "
                      << gunner.StickY() << " move " << hands.dx << " " << hands.dy << " throttle "
                      << own->throttle << " speed " << static_cast<int>(own->speed) << " fire " << hands.trigger
                      << " height " << static_cast<int>(own->at.y) << " rounds " << own->rounds << " other "
                      << other->health << "\n";
            }
            const Seat::Sight guest = guest_.Look();
            const Seat::Fighter* me = guest.Own();
            const Seat::Fighter* chaser = guest.Other();
            if (me && chaser && me->time > guestTime) {
                const double step = guestTime < 0.0 ? TestReportInterval : me->time - guestTime;
                guestTime = me->time;
                fight->longestFrame = std::max(fight->longestFrame, me->frame);
                if (lastHealth > 0.0 && me->health < lastHealth) {
                    fight->falls.push_back(lastHealth - me->health);
                    trace << "guest t " << me->time << " health " << me->health << "\n";
                }
                if (!down && me->health <= 0.0) {
                    down = true;
                    downAt = me->at;
                    ++fight->deaths;
                    Step("the guest's fighter is down");
                } else if (down && me->health > 0.0) {
                    down = false;
                    ++fight->returns;
                    fight->returnedFrom = Length(me->at - downAt);
                    height = -1.0;
                    target.Rebegin();
                    guestHands.ForgetThrottle();
                    Step("the guest's fighter is back");
                }
                lastHealth = me->health;
                XGunner::Hands hands;
                if (!down) {
                    if (height < 0.0) height = std::max(me->at.y, SafeHeight);
                    // Far off it turns its tail to the chaser, which then comes up straight behind
                    // it rather than past it head on.
                    const bool far = Length(chaser->at - me->at) > 8000.0;
                    const Vec away = me->at + (me->at - chaser->at);
                    hands = target.Level(*me, height, step, far ? &away : nullptr);
                    if (me->throttle != GuestThrottle) hands.throttle = GuestThrottle;
                }
                guestHands.Act(hands);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        hostHands.Rest();
        guestHands.Rest();
        return finished;
    }

    // The seat's highscores line once its program shows them (empty if not within a minute).
    static std::string Highscores(Seat& seat) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until && seat.Running()) {
            const std::string screen = seat.Look().screen;
            if (screen.find("TEST: screen multiplayer highscores") != std::string::npos) return screen;
            std::this_thread::sleep_for(testing::ProgramPollInterval);
        }
        return {};
    }

    // The reports' interval, the first look's step.
    static constexpr double TestReportInterval = 0.1;
    // Far off, the chaser makes for no point lower than this; the one chased keeps at least the
    // safe height (the fighters start at 800 over the sea).
    static constexpr double ChaseFloor = 1500.0;
    static constexpr double SafeHeight = 3000.0;
    static constexpr int GuestThrottle = 5;
    // The gun's damage a hit.
    static constexpr double GunDamage = 150.0;

    // Both programs from their start through the lobby into flight, by X input: the part of the
    // match every test here plays.
    void ToFlight() {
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
    }

    std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
    fs::path root_;
    fs::path pictures_;
    Seat host_{"host"};
    Seat guest_{"guest"};
};

TEST_F(ProgramNetworkMatchUnderX, TwoProgramsHostJoinChooseFlyAndShootDownToTheKillLimitByXInput) {
    ASSERT_NO_FATAL_FAILURE(ToFlight());

    // The host's pilot shoots the guest's fighter down with the guns, twice: the kill limit of
    // two ends the match.
    Step("the dogfight");
    Fight fight;
    const auto ended = [&] {
        return HostWon(host_.Look().scores, 2) || host_.Look().screen.find("highscores") != std::string::npos;
    };
    const bool won = Dogfight(ended, std::chrono::seconds(480), &fight);
    Step(("the dogfight ended: " + fight.Text()).c_str());
    EXPECT_TRUE(won) << "the host never shot the guest down twice: host's table " << host_.Look().scores
                     << ", guest's " << guest_.Look().scores << "; " << fight.Text();
    EXPECT_GT(fight.triggerLooks, 0);
    // Every fall of the guest's health, as its own program saw it, is the gun's damage (two hits
    // may fall between two reports).
    for (double f : fight.falls)
        EXPECT_TRUE(std::fabs(f - GunDamage) < 0.5 || std::fabs(f - 2 * GunDamage) < 0.5) << "a fall of " << f;
    EXPECT_GE(fight.falls.size(), 2u);
    EXPECT_GE(fight.deaths, 1);
    EXPECT_GE(fight.returns, 1) << "the downed fighter never came back";
    EXPECT_GT(fight.returnedFrom, 1000.0) << "it came back where it went down";

    // Both programs end on the multiplayer highscores: the host first with two kills, the guest
    // with two deaths, each program's own row marked.
    ASSERT_TRUE(won) << "so no end of the match";
    const std::string hostEnd = Highscores(host_);
    ASSERT_FALSE(hostEnd.empty()) << "the host never showed the highscores";
    const std::string guestEnd = Highscores(guest_);
    ASSERT_FALSE(guestEnd.empty()) << "the guest never showed the highscores";
    Step(hostEnd.c_str());
    Step(guestEnd.c_str());
    const std::string rows = std::string(": ") + HostName + " ";
    EXPECT_NE(hostEnd.find(rows), std::string::npos) << hostEnd;
    EXPECT_NE(hostEnd.find(" 2/0 own; "), std::string::npos) << hostEnd;
    EXPECT_NE(hostEnd.find(std::string("; ") + GuestName + " "), std::string::npos) << hostEnd;
    EXPECT_NE(hostEnd.find(" 0/2"), std::string::npos) << hostEnd;
    EXPECT_NE(guestEnd.find(rows), std::string::npos) << guestEnd;
    EXPECT_NE(guestEnd.find(" 2/0; "), std::string::npos) << guestEnd;
    EXPECT_NE(guestEnd.find(" 0/2 own"), std::string::npos) << guestEnd;
    ASSERT_NO_FATAL_FAILURE(Pictures("highscores"));

    EXPECT_TRUE(host_.Stop()) << "the host's program did not end cleanly";
    EXPECT_TRUE(guest_.Stop()) << "the guest's program did not end cleanly";
}

}  // namespace
}  // namespace zk
