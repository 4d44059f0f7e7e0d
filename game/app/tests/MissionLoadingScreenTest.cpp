// The single-player loading screen over the recording units: the eased bar and its load steps,
// the continue keys, the handover to play, a second mission, the controller by control scheme,
// the loading music and the track drawn for play, and what it draws.
#include "game/app/tests/PlayTestSupport.h"

#include "game/app/GameApp.h"
#include "game/app/MenuSystem.h"

#include "engine/core/Random.h"
#include "engine/render/Sprite.h"
#include "engine/ui/LinkItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

using playtest::PlayRig;

constexpr float Dt = 0.05f;

// The screen's bar as the easing formulas give it, one frame at a time: the real progress `to`,
// the drawn value and its speed.
struct Bar {
    float progress = 0.0f;
    float shown = 0.0f;
    float speed = 0.0f;
};

// Four map tasks each adding a quarter of 0.4 to the progress; the start adds 1.0 itself.
void QuarterTasks(PlayRig& play) {
    play.Screen().tasks.assign(4, [&play](World*) {
        play.Loader().AddProgress(0.1f);
        return true;
    });
}

// Starts the first mission from the main menu with the test's pilot.
void StartFromMenu(PlayRig& play, int32_t mission) {
    play.rig.engine->Switch(&play.Menus().mainMenu);
    play.App().selectedMission = mission;
    play.App().StartSinglePlayerGame(&play.player, 0);
}

TEST(MissionLoadingScreen, TheBarEasesTowardsTheProgressAndStepsOnlyOnceCaughtUp) {
    PlayRig play;
    QuarterTasks(play);
    StartFromMenu(play, 0);
    app::MissionLoadingScreen& loader = play.Loader();
    ASSERT_EQ(play.rig.engine->current, &loader);
    play.rig.engine->frameTime = Dt;

    // The first frames by hand: nothing to catch up, so a step (0.1); then the bar moves off.
    loader.Update();
    EXPECT_FLOAT_EQ(loader.progress, 0.1f);
    EXPECT_FLOAT_EQ(loader.shown, 0.0f);
    loader.Update();
    EXPECT_FLOAT_EQ(loader.speed, 0.1f * Dt);
    EXPECT_FLOAT_EQ(loader.shown, 0.1f * Dt * Dt);
    EXPECT_FLOAT_EQ(loader.progress, 0.1f) << "0.1 behind: no step";

    // Then the whole run against the formulas: gap = progress - shown; speed = min(speed + gap dt,
    // gap); shown += dt speed; a step when not ready and the gap was below 0.05; once ready the
    // progress is at least 1, and 1.5 while the bar is short of its end.
    Bar bar{loader.progress, loader.shown, loader.speed};
    int steps = 1;
    int frames = 0;
    for (; frames < 2000 && loader.shown < 1.4f; ++frames) {
        const bool ready = play.Screen().IsInitialised();
        if (ready) {
            bar.progress = std::max(bar.progress, 1.0f);
            if (bar.shown < 1.0f) bar.progress = 1.5f;
        }
        const float gap = bar.progress - bar.shown;
        bar.speed = std::min(bar.speed + gap * Dt, gap);
        bar.shown += Dt * bar.speed;
        if (!ready && gap < 0.05f) {
            ++steps;
            bar.progress += steps <= 4 ? 0.1f : 1.0f;
        }
        loader.Update();
        ASSERT_NEAR(loader.shown, bar.shown, 1e-5f) << "frame " << frames;
        ASSERT_NEAR(loader.progress, bar.progress, 1e-5f) << "frame " << frames;
        ASSERT_NEAR(loader.speed, bar.speed, 1e-5f) << "frame " << frames;
    }
    EXPECT_FLOAT_EQ(loader.progressMirror, 1.4f) << "the mirror holds what was added, not the run-out";
    EXPECT_EQ(steps, 5) << "four map tasks and the mission start";
    EXPECT_TRUE(play.Screen().IsInitialised());
    EXPECT_LT(frames, 2000);
}

// A continue key held down from the screen before (the pilot screen's start) never starts play,
// however long it stays down; a press made once the prompt shows, while the bar still runs out,
// starts play the frame after the bar is full.
TEST(MissionLoadingScreen, OnlyAPressWhileThePromptShowsStartsPlayTheFrameAfterTheBarIsFull) {
    PlayRig play;
    QuarterTasks(play);
    StartFromMenu(play, 0);
    Engine& engine = *play.rig.engine;
    app::MissionLoadingScreen& loader = play.Loader();
    engine.frameTime = Dt;
    play.keys.down = {app::MissionLoadingScreen::KeySpace, app::MissionLoadingScreen::KeyReturn};
    // The key went down before the loading screen's first frame: a press it saw would be wrong.
    play.keys.pressed = {app::MissionLoadingScreen::KeyReturn};
    loader.HandleInput();
    play.keys.pressed.clear();

    int fullAt = -1;
    int readyAt = -1;
    int pressAt = -1;
    int playAt = -1;
    for (int frame = 0; frame < 2000 && playAt < 0; ++frame) {
        // Pressed in the frame after the prompt was first drawn, with the bar short of its end.
        if (readyAt >= 0 && pressAt < 0) {
            ASSERT_LT(loader.shown, 1.0f);
            play.keys.pressed = {app::MissionLoadingScreen::KeySpace};
            pressAt = frame;
        } else {
            play.keys.pressed.clear();
        }
        loader.HandleInput();
        if (engine.current != &loader) {
            playAt = frame;
            break;
        }
        loader.Update();
        if (readyAt < 0 && play.Screen().IsInitialised()) readyAt = frame;
        if (fullAt < 0 && loader.shown >= 1.0f) fullAt = frame;
    }
    ASSERT_GE(readyAt, 0);
    ASSERT_GT(fullAt, readyAt) << "the bar reaches its end some frames after the start";
    EXPECT_EQ(playAt, fullAt + 1) << "the press below 1.0 waited for a full bar";
    EXPECT_EQ(engine.current, &play.Screen());
    ASSERT_EQ(engine.stack.size(), 1u) << "the front end stays beneath play";
    EXPECT_EQ(engine.stack[0], &play.Menus().mainMenu);
    EXPECT_FLOAT_EQ(engine.timeScalar, 1.45f);
    EXPECT_EQ(play.player.Count("ResumeLockTones"), 1) << "the screen's OnEnter ran";
    EXPECT_TRUE(play.Screen().ExecuteCommand(SharedString("POS"), SharedString()));
    const apptest::TestSound* music = nullptr;
    for (const auto& s : play.rig.audio->live)
        if (s->FileName() == "MISSION.OGG") music = s.get();
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(music->playing) << "the loading music stops";
}

TEST(MissionLoadingScreen, AHeldContinueKeyNeverStartsPlayAndEachKeyPressedDoes) {
    for (int key : {app::MissionLoadingScreen::KeySpace, app::MissionLoadingScreen::KeyReturn,
                    app::MissionLoadingScreen::KeyPadEnter}) {
        SCOPED_TRACE(key);
        PlayRig play;
        play.QuickTasks(1);
        StartFromMenu(play, 0);
        app::MissionLoadingScreen& loader = play.Loader();
        while (!play.Screen().IsInitialised()) loader.Update();
        play.keys.down = {key};
        loader.shown = 1.0f;
        for (int frame = 0; frame < 100; ++frame) loader.HandleInput();
        EXPECT_EQ(play.rig.engine->current, &loader) << "held with a full bar, never pressed";
        play.keys.pressed = {key};
        loader.HandleInput();
        EXPECT_EQ(play.rig.engine->current, &play.Screen());
    }
}

TEST(MissionLoadingScreen, ASecondMissionStartsAtTheFirstUpdateAndShowsThePromptAlone) {
    PlayRig play;
    QuarterTasks(play);
    app::MissionLoadingScreen& loader = play.Loader();
    loader.bar = std::make_unique<Sprite>();
    loader.bar->width = 400;
    loader.bar->height = 16;
    Sprite* bar = loader.bar.get();
    Engine& engine = *play.rig.engine;
    engine.frameTime = Dt;

    StartFromMenu(play, 0);
    // The player reads the briefing a while before pressing Space.
    for (int frame = 0; frame < 400; ++frame) loader.Update();
    play.keys.down = {app::MissionLoadingScreen::KeySpace};
    play.keys.pressed = {app::MissionLoadingScreen::KeySpace};
    loader.HandleInput();
    ASSERT_EQ(engine.current, &play.Screen());
    play.keys.down.clear();
    play.keys.pressed = {48};
    play.Screen().HandleInput();
    play.keys.pressed.clear();
    ASSERT_EQ(engine.current, &play.Menus().mainMenu);

    StartFromMenu(play, 1);
    ASSERT_FALSE(play.Screen().IsInitialised());
    EXPECT_GT(loader.progress, 1.0f);
    EXPECT_GT(loader.shown, 1.0f);
    loader.Update();
    EXPECT_TRUE(play.Screen().IsInitialised()) << "the map is loaded: the first update starts the mission";
    play.sprites.drawn.clear();
    loader.Render();
    const std::string prompt(play.rig.engine->language.GetText(app::MissionLoadingScreen::TextContinue).View());
    const auto* text = play.sprites.Find(prompt);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->y, -60.0f);
    EXPECT_EQ(text->screenAlign, 12);
    EXPECT_EQ(play.sprites.FindSprite(bar), nullptr) << "no bar";
    // Return pressed now starts the second mission.
    play.keys.down = {app::MissionLoadingScreen::KeyReturn};
    play.keys.pressed = {app::MissionLoadingScreen::KeyReturn};
    loader.HandleInput();
    EXPECT_EQ(engine.current, &play.Screen());
}

TEST(MissionLoadingScreen, TheBarIsClippedToTheShownShareAndTheBriefingIsDrawn) {
    PlayRig play;
    play.QuickTasks(3);
    app::MissionLoadingScreen& loader = play.Loader();
    loader.bar = std::make_unique<Sprite>();
    loader.bar->width = 800;
    loader.bar->height = 16;
    Sprite* bar = loader.bar.get();
    StartFromMenu(play, 0);
    loader.SetBriefing({SharedString("Line one"), SharedString("Line two")}, SharedString());
    loader.shown = 0.5f;
    loader.Render();
    const auto* drawn = play.sprites.FindSprite(bar);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->x, 42.0f);
    EXPECT_EQ(drawn->y, -15.0f);
    EXPECT_EQ(drawn->screenAlign, 12);
    ASSERT_TRUE(drawn->clipped);
    EXPECT_EQ(drawn->clip.left, 0);
    EXPECT_EQ(drawn->clip.top, 0);
    EXPECT_EQ(drawn->clip.right, 400);
    EXPECT_EQ(drawn->clip.bottom, 16);
    const auto* one = play.sprites.Find("Line one");
    const auto* two = play.sprites.Find("Line two");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_GT(two->y, one->y);
    EXPECT_NE(play.sprites.Find("Halvik (F16)"), nullptr) << "the caption";
}

TEST(MissionLoadingScreen, TheControllerIsOnOnlyWithTheMouseScheme) {
    for (int scheme : {0, 1, 2}) {
        SCOPED_TRACE(scheme);
        PlayRig play;
        play.QuickTasks(2);
        play.App().controlScheme = scheme;
        StartFromMenu(play, 0);
        for (int frame = 0; frame < 50 && !play.Screen().IsInitialised(); ++frame) play.Loader().Update();
        ASSERT_TRUE(play.Screen().IsInitialised());
        EXPECT_EQ(play.player.controller, scheme == 0);
        EXPECT_EQ(play.player.Count(scheme == 0 ? "Controller on" : "Controller off"), 3) << "after every step";
    }
}

TEST(MissionLoadingScreen, LoadingMusicAndThePlayTrack) {
    struct Case {
        const char* name;
        bool emptyPlaylist;
    };
    for (const Case c : {Case{"two tracks", false}, Case{"no tracks", true}}) {
        SCOPED_TRACE(c.name);
        PlayRig play;
        play.QuickTasks(1);
        if (c.emptyPlaylist) play.App().playlist.clear();
        play.App().currentTrack = 7;
        StartFromMenu(play, 0);
        app::MissionLoadingScreen& loader = play.Loader();
        auto missionSounds = [&play] {
            std::vector<const apptest::TestSound*> found;
            for (const auto& s : play.rig.audio->live)
                if (s->FileName() == "MISSION.OGG") found.push_back(s.get());
            return found;
        };
        ASSERT_EQ(missionSounds().size(), 1u);
        const apptest::TestSound* music = missionSounds()[0];
        EXPECT_TRUE(music->playing);
        EXPECT_TRUE(music->looping);
        EXPECT_EQ(music->group, play.App().musicGroup);
        EXPECT_EQ(play.rig.Music(), nullptr) << "the menu music is gone while loading";

        while (!play.Screen().IsInitialised()) loader.Update();
        loader.shown = 1.0f;
        play.keys.down = {app::MissionLoadingScreen::KeySpace};
        play.keys.pressed = {app::MissionLoadingScreen::KeySpace};
        Random::Seed(11);
        const int draw = Random::Next();
        Random::Seed(11);
        loader.HandleInput();
        EXPECT_EQ(play.App().currentTrack, c.emptyPlaylist ? 7 : draw % 2);

        // Entering again plays the same sound again.
        loader.OnEnter();
        EXPECT_EQ(missionSounds().size(), 1u);
        EXPECT_TRUE(missionSounds()[0]->playing);
    }
}

}  // namespace
}  // namespace zk
