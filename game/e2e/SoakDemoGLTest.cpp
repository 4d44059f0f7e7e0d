// The game played for a long stretch in one process, as a player would: the escort mission (the
// shipped mission with the most computer-flown fighters: a wingman against three raiders) started
// from the menus round after round, the time scalar set from the console in each round, the
// teams left to fight, and each round ended one of three ways in turn: won ("WINGAME" from the
// console, or the mission passed by itself) and back through the mission selection, lost
// ("LOSEGAME", or the player or the wingman shot down) and back through the highscores, or left
// in play with Escape for the main menu, that game then dropped by the next start. The
// sanitizers watch the whole run.
//
// What is measured is what the game itself keeps. Every allocation made while the rounds run is
// recorded through the sanitizer's allocator hooks; ten seconds into each round, before the
// raiders come and long after the last round's explosions, debris and sounds are over, the
// allocations still live whose stack was made in our program (the first frame past the
// allocator and the C and C++ runtimes lies in the test's own executable, where every layer of
// ours is linked) are summed by the place that made them (their stack's first frames). The GL
// driver's buffers, the loader's, SDL's and the sound library's are made in their own code,
// whatever call of ours led there: their size follows the machine's load, ours must not. The
// console the test types into keeps its lines and history to a bound of its own and is counted
// apart. The first three rounds (one of each way) are the warm-up: the map, the fighter types,
// the shared effects, both end screens and the highscores are made then. Of the rounds after
// them, a place of ours that holds the same bytes more after every measured round of one way of
// ending, and never gives any back, keeps something per round on that way: that fails, whatever
// its size, on every way, none excused. Pools that grow to the most a round has needed (the
// particles', the contact lists') grow by what the round needed, now and then; what one way of
// ending leaves until the next start (a sound) is given back by the round after.
//
// Each frame of play covers PlayStep x Scalar seconds of game time, one physics step: the flight
// of the computer's fighters stays sane up to about 0.15 s a step (at 0.36 s they sink away, at
// 1.45 s they fall out of the sky), so that is the step, and the game time reached is what the
// frames allow. The suite's run is nine short rounds; ZK_SOAK_GAME_MINUTES=60 asks for longer
// lost rounds until that much game time has passed (half an hour or more under the sanitizers),
// held to the same rule. ZK_SOAK_SITES=1 prints what each measured round left at each place.
//
// The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "soak_round_N": the battle from the chase view at the end of round N's play;
// "soak_menus": the main menu after the last round.
#include "game/e2e/FrontEndRig.h"

#include "game/player/Player.h"
#include "game/player/PlayerCamera.h"
#include "game/units/Fighter.h"
#include "game/units/FighterManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZK_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZK_SOAK_ASAN 1
#endif
#ifdef ZK_SOAK_ASAN
#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <dlfcn.h>
#endif

namespace zk {
namespace {

#ifdef ZK_SOAK_ASAN
// Every allocation made while the record is on, until it is freed: its size by its address. The
// hooks run on every thread that allocates (the GL driver's too); the record's own allocations,
// and those of the counting below, are not recorded.
namespace heaprecord {

std::atomic<bool> recording{false};
std::atomic<bool> holding{false};
std::mutex lock;
std::unordered_map<uintptr_t, size_t>* live = nullptr;
thread_local bool inside = false;

void OnMalloc(const volatile void* p, size_t size) {
    if (!recording.load(std::memory_order_relaxed) || inside) return;
    inside = true;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (live != nullptr) (*live)[reinterpret_cast<uintptr_t>(p)] = size;
    }
    inside = false;
}

void OnFree(const volatile void* p) {
    if (!holding.load(std::memory_order_relaxed) || inside) return;
    inside = true;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (live != nullptr) live->erase(reinterpret_cast<uintptr_t>(p));
    }
    inside = false;
}

// The hooks must be in place before any thread but the main one starts.
const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);

void Start() {
    inside = true;
    {
        const std::lock_guard<std::mutex> guard(lock);
        live = new std::unordered_map<uintptr_t, size_t>();
        live->reserve(1u << 20);
    }
    holding = true;
    recording = true;
    inside = false;
}

void Stop() {
    recording = false;
    holding = false;
    inside = true;
    {
        const std::lock_guard<std::mutex> guard(lock);
        delete live;
        live = nullptr;
    }
    inside = false;
}

// What the live allocations of ours come to, and by the place in our code that made them (a key
// of their stack's first frames from the first one past the allocator and the runtimes).
struct Kept {
    size_t bytes = 0;
    size_t count = 0;
    size_t console = 0;  // bytes of the console's lines and typing: the test's instrument, bounded
    std::map<uintptr_t, std::pair<size_t, size_t>> bySite;  // bytes, count
};

// Where a return address lies: in the test's executable (our code, with every layer linked in),
// in the C or C++ runtime (whoever called it decides), or elsewhere (a shared library's own).
enum class Place { Ours, Runtime, Theirs };

Place PlaceOf(uintptr_t pc, std::unordered_map<uintptr_t, Place>& known) {
    if (const auto it = known.find(pc); it != known.end()) return it->second;
    static void* const executable = [] {
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&PlaceOf), &self);
        return self.dli_fbase;
    }();
    Dl_info info{};
    Place place = Place::Theirs;
    if (dladdr(reinterpret_cast<void*>(pc), &info) != 0 && info.dli_fname != nullptr) {
        const std::string file = info.dli_fname;
        const auto named = [&](const char* stem) { return file.find(stem) != std::string::npos; };
        if (info.dli_fbase == executable)
            place = Place::Ours;
        else if (named("/libstdc++.so") || named("/libc.so") || named("/libm.so") || named("/libgcc_s.so"))
            place = Place::Runtime;
    }
    known.emplace(pc, place);
    return place;
}

// The first frames of an allocation's stack from our first frame on, by the place's key.
using Stack = std::array<uintptr_t, 6>;
std::unordered_map<uintptr_t, Stack> stacks;

// A return address as the symbolizer gives it (the call just before it), `format` for each
// function at it: the inlined ones first, the one that holds them last.
std::vector<std::string> Symbolized(uintptr_t pc, const char* format) {
    char text[4096] = {};
    __sanitizer_symbolize_pc(reinterpret_cast<void*>(pc), format, text, sizeof text - 1);
    std::vector<std::string> frames;
    for (const char* at = text; *at != 0 && at < text + sizeof text; at += frames.back().size() + 1)
        frames.emplace_back(at);
    return frames;
}

// Whether a return address lies in the console's own code or in the typing it reads.
bool ConsoleFrame(uintptr_t pc, std::unordered_map<uintptr_t, bool>& known) {
    if (const auto it = known.find(pc); it != known.end()) return it->second;
    bool console = false;
    for (const std::string& name : Symbolized(pc, "%f"))
        console = console || name.find("GraphicalConsole::") != std::string::npos ||
                  name.find("InputFacility::AddTypedChar") != std::string::npos;
    known.emplace(pc, console);
    return console;
}

Kept Count() {
    inside = true;
    std::vector<std::pair<uintptr_t, size_t>> snapshot;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (live != nullptr) snapshot.assign(live->begin(), live->end());
    }
    static std::unordered_map<uintptr_t, Place> known;

    static std::unordered_map<uintptr_t, bool> consoleFrames;
    Kept kept;
    for (const auto& [address, size] : snapshot) {
        void* trace[24];
        int thread = 0;
        const size_t frames = __asan_get_alloc_stack(reinterpret_cast<void*>(address), trace, 24, &thread);
        // Frame 0 is the allocator's own entry (malloc, operator new and their kin).
        for (size_t i = 1; i < frames; ++i) {
            const uintptr_t pc = reinterpret_cast<uintptr_t>(trace[i]);
            const Place place = PlaceOf(pc, known);
            if (place == Place::Runtime) continue;
            if (place == Place::Ours) {
                // The console the test types its commands into keeps its lines and its history up
                // to a bound of its own: those are the test's doing, not a player's.
                bool console = false;
                for (size_t j = i; j < frames && !console; ++j)
                    console = ConsoleFrame(reinterpret_cast<uintptr_t>(trace[j]), consoleFrames);
                if (console) {
                    kept.console += size;
                    break;
                }
                kept.bytes += size;
                ++kept.count;
                // The place is the allocation's stack from our first frame on, a few frames deep:
                // one return address alone may lie in a template or an inlined helper that many
                // places share.
                Stack stack{};
                uintptr_t at = 1469598103934665603ull;
                for (size_t j = i; j < frames && j - i < stack.size(); ++j) {
                    stack[j - i] = reinterpret_cast<uintptr_t>(trace[j]);
                    at = (at ^ stack[j - i]) * 1099511628211ull;
                }
                stacks.emplace(at, stack);
                auto& site = kept.bySite[at];
                site.first += size;
                ++site.second;
            }
            break;
        }
    }
    inside = false;
    return kept;
}

// The test's own bookkeeping on this thread while it lives: not recorded.
struct Unrecorded {
    Unrecorded() { inside = true; }
    ~Unrecorded() { inside = false; }
    Unrecorded(const Unrecorded&) = delete;
    Unrecorded& operator=(const Unrecorded&) = delete;
};

// A place in our code as the symbolizer names it: its frames past the standard library's.
std::string Name(uintptr_t key) {
    const auto it = stacks.find(key);
    if (it == stacks.end()) return "?";
    std::string name;
    int shown = 0;
    for (const uintptr_t pc : it->second) {
        if (pc == 0 || shown == 3) break;
        // The function that holds the code at the address, past what was inlined there.
        const std::vector<std::string> frames = Symbolized(pc, "%f %L");
        if (frames.empty() || frames.back().find("/include/c++/") != std::string::npos) continue;
        name += shown++ == 0 ? "" : " <- ";
        name += frames.back();
    }
    return name;
}

}  // namespace heaprecord

using frontendtest::Height;
using frontendtest::Width;

constexpr int32_t EscortMission = 3;
// Frames of a slow machine in the menus: fades and the loading bar take few.
constexpr float MenuStep = 1.0f;
// The game loop's step in play and the console's time scalar over it.
constexpr float PlayStep = 0.1f;
constexpr const char* ScalarCommand = "SETTIMESCALAR 1.5";
constexpr float Scalar = 1.5f;
// Frames within which the Escort's raiders must have come: their timer's 29 s of mission clock
// at PlayStep x Scalar a frame, with room to spare.
constexpr int RaidFrames = 300;
constexpr int ShortPlayFrames = 100;
// The frame of the wait for the raiders at which what we hold is measured: some ten seconds of
// game time after the take-off, the last round's explosions, debris and sounds long over, the
// raiders not yet come.
constexpr int QuietFrames = 70;
// The rounds won from the console or left with Escape: a few seconds of the fight first.
constexpr int LeftPlayFrames = 30;
// Frames of a long soak's round: a game minute at the step and scalar above.
constexpr int LongPlayFrames = 400;
// The suite's rounds: won, lost, left, won, ... The first three are the warm-up: the first of
// each way to end a round makes what is made once.
constexpr int ShortRounds = 9;
constexpr int WarmUpRounds = 3;

// The game minutes a long soak asks for; 0 for the suite's short run.
int RequestedGameMinutes() {
    const char* asked = std::getenv("ZK_SOAK_GAME_MINUTES");
    const int minutes = asked ? std::atoi(asked) : 0;
    return std::clamp(minutes, 0, 24 * 60);
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

enum class Ending { Won, Lost, Left };

class Soak : public frontendtest::FrontEndRig {
protected:
    void SetUp() override {
        frontendtest::FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        UseConsole();
        step_ = MenuStep;
    }

    static units::FighterManager* Fighters() {
        return dynamic_cast<units::FighterManager*>(Globals().fighterManager.get());
    }

    void Picture(const std::string& name) {
        const RenderFacility::PixelArray pixels = Capture();
        EXPECT_EQ(pixels.size(), size_t(Width) * Height) << name;
        testing::SavePpm("pictures", name, pixels, Width, Height);
    }

    // From the main menu into play with the escort mission: the selection (every mission opened
    // from its console the first time), the briefing, the first pilot, the loading screen.
    void IntoPlay() {
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionSelection)) << "Return on the main menu: no mission selection";
        if (!MissionOpen(EscortMission)) ASSERT_NO_FATAL_FAILURE(Console("UNLOCKALL"));
        ASSERT_TRUE(MissionOpen(EscortMission));
        while (menus_->missionSelection.focus > EscortMission) Tap(Key::Up);
        while (menus_->missionSelection.focus < EscortMission) Tap(Key::Down);
        ASSERT_EQ(menus_->missionSelection.focus, EscortMission);
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "Return on a mission: no briefing";
        Tap(Key::Return);
        ASSERT_TRUE(FadeIn(menus_->singlePlayer)) << "Return on the briefing: no single-player screen";
        ASSERT_NO_FATAL_FAILURE(LoadAndTakeOff());
        EXPECT_EQ(app_->runningMission, EscortMission);
    }

    // The teams left to fight for playFrames_ frames (a left round's fewer) at the raised time
    // scalar, the cockpit display off (Scroll Lock); the round then ends as `ending` says, from
    // the console or with Escape, unless the mission ended first. Every aircraft stays where
    // flight can take it, and the computer's fighters keep flying. `ended` is how it ended.
    void Fight(int round, Ending ending, Ending& ended) {
        app::GameScreen& screen = *menus_->gameScreen;
        // The console's frames are frames of play too: at the menus' step the flight breaks.
        step_ = PlayStep;
        ASSERT_NO_FATAL_FAILURE(Console(ScalarCommand));
        EXPECT_FLOAT_EQ(engine_->timeScalar, Scalar);
        Tap(Key::ScrollLock);
        units::FighterManager* fighters = Fighters();
        ASSERT_NE(fighters, nullptr);
        ASSERT_EQ(fighters->sides.side[0].size(), size_t(2)) << "the player and the wingman";
        // The raiders come by the mission's timer some twenty seconds after the take-off.
        for (int i = 0; i < RaidFrames && fighters->sides.side[1].empty() && engine_->current == &screen; ++i) {
            Frame();
            gameSeconds_ += engine_->frameTime;
            if (i == QuietFrames && quiet_) {
                ASSERT_TRUE(fighters->sides.side[1].empty()) << "the raiders came within the quiet stretch";
                quiet_();
            }
        }
        ASSERT_EQ(fighters->sides.side[1].size(), size_t(3)) << "three raiders";
        std::vector<std::pair<units::Fighter*, Vector3>> start;
        for (const auto& side : fighters->sides.side)
            for (units::Fighter* f : side)
                if (f != fighters->GetPlayerFighter()) start.emplace_back(f, f->position);

        // A won round ends soon, before the raiders can bring the player down.
        const int frames = ending == Ending::Lost ? playFrames_ : LeftPlayFrames;
        for (int i = 0; i < frames && engine_->current == &screen; ++i) {
            Frame();
            gameSeconds_ += engine_->frameTime;
            for (const auto& side : fighters->sides.side)
                for (units::Fighter* f : side) {
                    ASSERT_TRUE(Finite(f->position)) << f->name.CStr() << " round " << round << " frame " << i;
                    // The air zone's fighters start near 3000 m and dive and climb a few thousand in a
                    // fight; with steps too long for the flight they fall at hundreds of metres a
                    // second.
                    ASSERT_GT(f->position.y, -8000.0f) << f->name.CStr() << " fell, round " << round;
                    ASSERT_LT(f->position.y, 20000.0f) << f->name.CStr() << " round " << round;
                }
            if (i == frames - 2 && round < ShortRounds && ending != Ending::Left) {
                Tap(Key::F4);  // the chase view over the battle
                ASSERT_EQ(dynamic_cast<player::Player&>(*app_->profile).camera->GetMode(),
                          uint32_t(player::PlayerCamera::ChaseFar))
                    << "F4 is the far chase view";
                Picture("soak_round_" + std::to_string(round));
            }
        }
        int moved = 0;
        for (const auto& [f, from] : start) {
            const Vector3 d = f->position - from;
            if (std::sqrt(d.Dot(d)) > 500.0f) ++moved;
        }
        if (ending == Ending::Lost) EXPECT_GE(moved, 3) << "the computer's fighters fly, round " << round;
        step_ = MenuStep;
        if (engine_->current == &screen) {
            ended = ending;
            if (ending == Ending::Left) {
                Tap(Key::Escape);
                ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Escape in play: no main menu, round " << round;
                EXPECT_TRUE(menus_->resumeItem->IsEnabled()) << "Escape in play: no game to resume";
            } else {
                ASSERT_NO_FATAL_FAILURE(Console(ending == Ending::Won ? "WINGAME" : "LOSEGAME"));
                ASSERT_NO_FATAL_FAILURE(BackToMenus()) << "round " << round;
            }
            return;
        }
        // The mission ended itself, and the fight bears out the way it went: passed with no
        // raider left flying, failed with the player or the wingman down.
        ++endedByItself_;
        int raiders = 0, own = 0;
        for (units::Fighter* f : fighters->sides.side[1]) raiders += Flying(f) ? 1 : 0;
        for (units::Fighter* f : fighters->sides.side[0]) own += Flying(f) ? 1 : 0;
        ASSERT_TRUE(FadeIn(menus_->endOfLevel)) << "no end-of-level screen, round " << round;
        ended = menus_->endOfLevel.passed ? Ending::Won : Ending::Lost;
        if (ended == Ending::Won) {
            EXPECT_EQ(raiders, 0) << "passed with raiders still flying, round " << round;
        } else {
            EXPECT_LT(own, 2) << "failed with the player and the wingman flying, round " << round;
        }
        ASSERT_NO_FATAL_FAILURE(BackToMenus()) << "round " << round;
    }
    static bool Flying(units::Fighter* f) { return f != nullptr && f->target->GetHealth(nullptr) > 0.0f; }

    // From the end-of-level screen back to the main menu: after a pass through the mission
    // selection, after a failure through the highscores.
    void BackToMenus() {
        ASSERT_TRUE(FadeIn(menus_->endOfLevel)) << "no end-of-level screen";
        const bool passed = menus_->endOfLevel.passed;
        Tap(Key::Space);
        ASSERT_TRUE(FadeIn(passed ? static_cast<MLP&>(menus_->missionSelection) : menus_->highscores))
            << (passed ? "Space after a pass: no selection" : "Space after a failure: no highscores");
        Tap(Key::Escape);
        ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Escape: no main menu";
        EXPECT_FALSE(menus_->resumeItem->IsEnabled()) << "nothing to resume after the end of a level";
    }

    // What the test does in the quiet stretch of a round, if anything.
    std::function<void()> quiet_;
    double gameSeconds_ = 0.0;
    int endedByItself_ = 0;
    int playFrames_ = ShortPlayFrames;
};

TEST_F(Soak, EscortRoundsFromTheMenusKeepWhatTheGameHoldsFlat) {
    ASSERT_GT(heaprecord::installed, 0) << "the allocator's hooks are not in place";
    // The console's allocations are told apart by the names of the functions on their stacks.
    const std::vector<std::string> named =
        heaprecord::Symbolized(reinterpret_cast<uintptr_t>(&heaprecord::Start) + 1, "%f");
    ASSERT_FALSE(named.empty() || named.back().find("Start") == std::string::npos)
        << "the sanitizer's symbolizer (llvm-symbolizer on the PATH) names no function: "
        << (named.empty() ? std::string("nothing") : named.back());
    const int minutes = RequestedGameMinutes();
    if (minutes > 0) playFrames_ = LongPlayFrames;
    engine_->Switch(&menus_->mainMenu);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
    // The test's own bookkeeping is made before the record starts: what it keeps is not the game's.
    heaprecord::Kept before;
    // Each measured round's way of ending and what it left at each place of ours, by the bytes.
    std::vector<std::pair<Ending, std::map<uintptr_t, long long>>> left;
    left.reserve(1024);
    std::printf("recording every allocation from the main menu on\n");
    heaprecord::Start();
    int round = 0, paths[3] = {0, 0, 0};
    Ending ended = Ending::Won;
    const char* const names[] = {"won", "lost", "left"};
    // What we hold in the quiet stretch of a round, against the same moment of the round before:
    // what that round left, whichever way it went, its game's end at this one's start included.
    const auto measure = [&] {
        heaprecord::Kept kept = heaprecord::Count();
        const heaprecord::Unrecorded bookkeeping;
        std::printf("quiet stretch of round %d: %.0f s of game time so far; ours live %zu bytes in %zu blocks "
                    "(the console's %zu)\n",
                    round, gameSeconds_, kept.bytes, kept.count, kept.console);
        if (round > WarmUpRounds) {
            std::map<uintptr_t, long long> diff;
            for (const auto& [pc, site] : kept.bySite) diff[pc] += static_cast<long long>(site.first);
            for (const auto& [pc, site] : before.bySite) diff[pc] -= static_cast<long long>(site.first);
            std::erase_if(diff, [](const auto& entry) { return entry.second == 0; });
            std::printf("  round %d (%s) left %+lld bytes\n", round - 1, names[int(ended)],
                        static_cast<long long>(kept.bytes) - static_cast<long long>(before.bytes));
            if (std::getenv("ZK_SOAK_SITES") != nullptr)
                for (const auto& [pc, d] : diff) std::printf("    %+lld at %s\n", d, heaprecord::Name(pc).c_str());
            left.emplace_back(ended, std::move(diff));
        }
        before = std::move(kept);
    };
    for (; round < ShortRounds || gameSeconds_ < 60.0 * minutes; ++round) {
        // Won, lost, left, won, ...: every way a round ends, each several times.
        const Ending ending = round % 3 == 0 ? Ending::Won : round % 3 == 1 ? Ending::Lost : Ending::Left;
        ASSERT_NO_FATAL_FAILURE(IntoPlay()) << "round " << round;
        quiet_ = round >= WarmUpRounds ? std::function<void()>(measure) : std::function<void()>();
        ASSERT_NO_FATAL_FAILURE(Fight(round, ending, ended));
        ++paths[int(ended)];
    }
    // The last round's end, in the quiet stretch of the next.
    ASSERT_NO_FATAL_FAILURE(IntoPlay()) << "round " << round;
    step_ = PlayStep;
    ASSERT_NO_FATAL_FAILURE(Console(ScalarCommand));
    Tap(Key::ScrollLock);
    for (int i = 0; i <= QuietFrames; ++i) Frame();
    measure();
    heaprecord::Stop();
    step_ = MenuStep;
    Tap(Key::Escape);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "Escape in play: no main menu";
    MoveTo(Width - 5, 5);
    Frame();
    Picture("soak_menus");
    std::printf("%.1f game minutes in %d rounds (%d won, %d lost, %d left), %d ended by the mission itself; "
                "%zu rounds measured\n",
                gameSeconds_ / 60.0, round, paths[0], paths[1], paths[2], endedByItself_, left.size());
    // A place of ours that after every measured round of one way of ending holds the same bytes
    // more than before, and never gives any back, keeps something per round on that way. A pool
    // that grows to the most a round has needed (the particles', the contact lists') grows by
    // what the round needed, now and then; what one way of ending leaves until the next start
    // (a sound) is given back by the round after.
    std::map<uintptr_t, bool> shrank;
    for (const auto& [how, diff] : left)
        for (const auto& [pc, d] : diff)
            if (d < 0) shrank[pc] = true;
    for (const Ending path : {Ending::Won, Ending::Lost, Ending::Left}) {
        std::map<uintptr_t, std::vector<long long>> grew;
        int rounds = 0;
        for (const auto& [how, diff] : left) {
            if (how != path) continue;
            ++rounds;
            for (const auto& [pc, d] : diff)
                if (d > 0) grew[pc].push_back(d);
        }
        std::printf("%d measured rounds %s\n", rounds, names[int(path)]);
        EXPECT_GE(rounds, 2) << "too few measured rounds " << names[int(path)];
        if (rounds < 2) continue;
        for (const auto& [pc, growth] : grew) {
            const long long first = growth.front();
            if (static_cast<int>(growth.size()) == rounds && !shrank[pc] &&
                std::all_of(growth.begin(), growth.end(), [first](long long d) { return d == first; }))
                ADD_FAILURE() << "every round " << names[int(path)] << " left " << first << " bytes more at "
                              << heaprecord::Name(pc);
        }
    }
}
#else
TEST(Soak, EscortRoundsFromTheMenusKeepWhatTheGameHoldsFlat) {
    GTEST_SKIP() << "what the game keeps is read from the address sanitizer's allocator";
}
#endif

}  // namespace
}  // namespace zk
