// The game played for a long stretch in one process, as a player would: the escort mission (the
// shipped mission with the most computer-flown fighters: a wingman against three raiders) started
// from the menus round after round, the time scalar set from the console in each round, the
// teams left to fight, each round ended by "WINGAME" or "LOSEGAME" from the console or by the
// mission itself (the player or the wingman shot down), and back through the end screens to the
// main menu. The heap in use is measured on the main menu after each round. The first two rounds
// (one won, one lost) are the warm-up: the map, the fighter types, the shared effects, both end
// screens and the GL driver's compiled shaders are made then. Of the rounds after them, all but
// one must leave the heap within a small bound of where the round before left it: a mission's
// meshes, sounds or effects kept per start would pass it in every round, while the software GL
// driver now and then keeps a frame-sized buffer of its own once (about 3.8 MB in two blocks of
// the driver was seen in one run, in none of the others). The sanitizers watch the whole run.
//
// Each frame of play covers PlayStep x Scalar seconds of game time, one physics step: the flight
// of the computer's fighters stays sane up to about 0.15 s a step (at 0.36 s they sink away, at
// 1.45 s they fall out of the sky), so that is the step, and the game time reached is what the
// frames allow. The suite's run is five short rounds; ZK_SOAK_GAME_MINUTES=60 asks for rounds of a
// game minute each until that much game time has passed (half an hour or more under the
// sanitizers), with the same heap bound per round.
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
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
#else
#include <malloc.h>
#endif

namespace zk {
namespace {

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
constexpr int WarmUpRounds = 2;
constexpr int ShortRounds = 5;
constexpr int ShortPlayFrames = 100;
// Frames of a long soak's round: a game minute at the step and scalar above.
constexpr int LongPlayFrames = 400;
// What the heap may gain in one round after the warm-up. A heap profile of the rounds
// (__sanitizer_print_memory_profile on the main menu after rounds 1 and 3) found 5-20 KB a round,
// none of it the game's: the physics library's collision stack growing to its largest contact set,
// the software GL driver's shader code, the console's lines.
constexpr size_t RoundBound = 128u << 10;

// The game minutes a long soak asks for; 0 for the suite's short run.
int RequestedGameMinutes() {
    const char* asked = std::getenv("ZK_SOAK_GAME_MINUTES");
    const int minutes = asked ? std::atoi(asked) : 0;
    return std::clamp(minutes, 0, 24 * 60);
}

size_t AllocatedBytes() {
#ifdef ZK_SOAK_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

enum class Ending { Won, Lost };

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

    // The teams left to fight for playFrames_ frames at the raised time scalar, the cockpit display
    // off (Scroll Lock); the round then ends from the console as `ending` says unless the
    // mission ended first. Every aircraft stays where flight can take it, and the computer's
    // fighters keep flying.
    void Fight(int round, Ending ending) {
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
        }
        ASSERT_EQ(fighters->sides.side[1].size(), size_t(3)) << "three raiders";
        std::vector<std::pair<units::Fighter*, Vector3>> start;
        for (const auto& side : fighters->sides.side)
            for (units::Fighter* f : side)
                if (f != fighters->GetPlayerFighter()) start.emplace_back(f, f->position);

        for (int i = 0; i < playFrames_ && engine_->current == &screen; ++i) {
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
            if (i == playFrames_ - 2 && round < ShortRounds) {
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
        EXPECT_GE(moved, 3) << "the computer's fighters fly, round " << round;
        step_ = MenuStep;
        if (engine_->current == &screen) {
            ASSERT_NO_FATAL_FAILURE(Console(ending == Ending::Won ? "WINGAME" : "LOSEGAME"));
        } else {
            // The mission ended itself, and the fight bears out the way it went: passed with no
            // raider left flying, failed with the player or the wingman down.
            ++endedByItself_;
            int raiders = 0, own = 0;
            for (units::Fighter* f : fighters->sides.side[1]) raiders += Flying(f) ? 1 : 0;
            for (units::Fighter* f : fighters->sides.side[0]) own += Flying(f) ? 1 : 0;
            if (menus_->endOfLevel.passed) {
                EXPECT_EQ(raiders, 0) << "passed with raiders still flying, round " << round;
            } else {
                EXPECT_LT(own, 2) << "failed with the player and the wingman flying, round " << round;
            }
        }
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

    // The heap in use on the main menu, the least of a few frames: the driver's buffers of a
    // frame come and go.
    size_t SettledBytes() {
        size_t least = AllocatedBytes();
        for (int i = 0; i < 4; ++i) {
            Frame();
            least = std::min(least, AllocatedBytes());
        }
        return least;
    }

    double gameSeconds_ = 0.0;
    int endedByItself_ = 0;
    int playFrames_ = ShortPlayFrames;
};

TEST_F(Soak, EscortRoundsFromTheMenusKeepTheHeapFlat) {
    const int minutes = RequestedGameMinutes();
    if (minutes > 0) playFrames_ = LongPlayFrames;
    engine_->Switch(&menus_->mainMenu);
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
    std::vector<long long> growth;  // from one measured round to the next, after the warm-up
    size_t before = 0;
    int round = 0;
    for (; round < ShortRounds || gameSeconds_ < 60.0 * minutes; ++round) {
        // Won, lost, won, ...: both end screens and their ways back to the menus.
        const Ending ending = round % 2 == 0 ? Ending::Won : Ending::Lost;
        ASSERT_NO_FATAL_FAILURE(IntoPlay()) << "round " << round;
        ASSERT_NO_FATAL_FAILURE(Fight(round, ending));
        ASSERT_NO_FATAL_FAILURE(BackToMenus()) << "round " << round;
        const size_t now = SettledBytes();
        std::printf("round %d: %.0f s of game time so far, heap %zu bytes\n", round, gameSeconds_, now);
        if (round >= WarmUpRounds) growth.push_back(static_cast<long long>(now) - static_cast<long long>(before));
        before = now;
    }
    MoveTo(Width - 5, 5);
    Frame();
    Picture("soak_menus");
    std::printf("%.1f game minutes, %d rounds ended by the mission itself; heap growth a round after the warm-up:",
                gameSeconds_ / 60.0, endedByItself_);
    for (long long g : growth) std::printf(" %+lld", g);
    std::printf("\n");
    ASSERT_GE(growth.size(), size_t(ShortRounds - WarmUpRounds));
    std::vector<long long> sorted = growth;
    std::sort(sorted.begin(), sorted.end());
    sorted.pop_back();  // the driver's one-off buffer may fall in any round
    for (long long g : sorted)
        EXPECT_LT(g, static_cast<long long>(RoundBound)) << "the heap grew in more than one round after the warm-up";
}

}  // namespace
}  // namespace zk
