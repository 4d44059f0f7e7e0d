// The player's frame: fuel calls, the damage voice and beep, the ends of a mission and a match,
// and the lock tones.

#include "game/player/tests/PlayerTestSupport.h"

#include "game/app/HighscoresScreen.h"
#include "game/app/MenuSystem.h"

namespace zk::player::testing {
namespace {

using UpdateTest = PlayerWorld;

// Picks the fuel calls out of the one-shots in play order. The digit after the F keeps F25.WAV and
// drops names such as FLYBY.WAV and FLARE.WAV.
std::vector<std::string> FuelCalls(const RecordingAudio& audio)
{
    std::vector<std::string> calls;
    for (const auto& [name, volume] : audio.played)
        if (name.size() > 1 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1])))
            calls.push_back(name);
    return calls;
}

TEST_F(UpdateTest, FuelCallsTheFirstThresholdCrossed)
{
    struct Case {
        float from, to;
        std::vector<std::string> calls;
    };
    // A frame gives one call at most: 1600 to 400 also passes the levels of F75 and F50, yet only
    // F25 is heard. Reaching a level counts as crossing it, so 1200 to 1000 calls F50 and 1000 to
    // 999 is silent.
    const std::vector<Case> cases = {
        {1600.0f, 400.0f, {"F25.WAV"}},
        {1600.0f, 1400.0f, {"F75.WAV"}},
        {400.0f, 1600.0f, {}},  // refuelled: no call
        {1600.0f, 1400.0f, {"F75.WAV"}},
        {10.0f, 0.0f, {"F0.WAV"}},
        {1200.0f, 1000.0f, {"F50.WAV"}},
        {1000.0f, 999.0f, {}},
    };
    Player& p = StartMission();
    gameApp->effectsGroup.SetVolume(0.25f);
    for (const Case& c : cases) {
        // Setting the previous fuel by hand makes each case independent of where the last one
        // ended.
        p.previousFuel = c.from;
        fighter->fuel = c.to;
        audio->played.clear();
        p.Update();
        EXPECT_EQ(c.calls, FuelCalls(*audio)) << c.from << " -> " << c.to;
        // The group volume of 0.25 set above reaches the one-shot as 0.5, so the call is not
        // played at the plain group volume.
        for (const auto& [name, volume] : audio->played)
            if (name == "F25.WAV")
                EXPECT_FLOAT_EQ(0.5f, volume);
    }
}

TEST_F(UpdateTest, DamageVoiceOnceUntilRecoveredAndBeepEachSecond)
{
    Player& p = StartMission();
    // The cast holds because the recording audio facility makes nothing but RecordingSound
    // objects.
    auto* voice = static_cast<RecordingSound*>(p.damageVoice);
    auto* beep = static_cast<RecordingSound*>(p.damageBeep);
    ASSERT_NE(nullptr, voice);
    fighter->target->health = 0.39f * Player::FullHealth;
    // Quarter-second frames are exact in binary, so the timer can be followed: it is set to 1 with
    // the first beep, stands at 0.25 after three more updates, and runs out on the fifth, which
    // beeps again.
    rig.engine->frameTime = 0.25f;
    p.Update();
    EXPECT_EQ(1, voice->plays) << "the first frame below 40 %";
    EXPECT_EQ(1, beep->plays);
    EXPECT_EQ(1.0f, p.warnings[Player::WarningDamage].timer);
    for (int i = 0; i < 3; ++i)
        p.Update();
    EXPECT_EQ(1, beep->plays);
    EXPECT_FLOAT_EQ(0.25f, p.warnings[Player::WarningDamage].timer);
    p.Update();
    EXPECT_EQ(2, beep->plays) << "one beep a second";
    // Ten more seconds of damage: the beep may go on, but the voice must not speak again.
    for (int i = 0; i < 40; ++i)
        p.Update();
    EXPECT_EQ(1, voice->plays) << "once until recovered";

    // Exactly 40 % already counts as recovered. That clears the warning, so the next drop below it
    // brings the voice back.
    fighter->target->health = 0.4f * Player::FullHealth;
    p.Update();
    EXPECT_EQ(0, p.warnings[Player::WarningDamage].active);
    fighter->target->health = 0.3f * Player::FullHealth;
    p.Update();
    EXPECT_EQ(2, voice->plays);
}

TEST_F(UpdateTest, SinglePlayerFailsFifteenSecondsAfterDeath)
{
    Player& p = StartMission();
    std::vector<bool>& ends = app.levelEnds;
    // With frames of one second the death clock reads 15 after fifteen updates, which is not yet
    // past the limit; the sixteenth ends the level. The single false recorded is the failed
    // mission, and the clock is back at zero for the next pass.
    rig.engine->frameTime = 1.0f;
    // Exactly zero is down, as the death and the kill take it: the clock runs from then too.
    for (const float health : {-10.0f, 0.0f}) {
        SCOPED_TRACE(health);
        ends.clear();
        p.deathTime = 0.0f;
        fighter->target->health = health;
        for (int i = 0; i < 15; ++i)
            p.Update();
        EXPECT_TRUE(ends.empty());
        p.Update();
        EXPECT_EQ(std::vector<bool>{false}, ends);
        EXPECT_EQ(0.0f, p.deathTime);
    }
}

TEST_F(UpdateTest, NetworkRespawnAfterFiveSecondsDead)
{
    // Must come before StartMission, since BeginMission gives the target a different health in a
    // network game.
    NetworkGame(true);
    Player& p = StartMission();
    fighter->target->health = -10.0f;
    rig.engine->frameTime = 1.0f;
    rig.engine->rawFrameTime = 1.0f;
    // Five seconds dead is still down; the sixth update passes the limit, restores health and
    // resets the dead time.
    for (int i = 0; i < 5; ++i)
        p.Update();
    EXPECT_LT(fighter->target->health, 0.0f) << "still down";
    p.Update();
    EXPECT_EQ(0.0f, p.networkDeadTime);
    EXPECT_GT(fighter->target->health, 0.0f);
}

TEST_F(UpdateTest, MatchEndWaitsTenSecondsAndReadsEightRowsAtMost)
{
    NetworkGame(true);
    Player& p = StartMission();
    // Ten players are two more than the list shows. The first data byte picks the fighter type, so
    // pilot1, the local player, has type 1, the Tornado.
    for (int i = 0; i < 10; ++i) {
        NetPlayerRecord record;
        record.name = SharedString(("pilot" + std::to_string(i)).c_str());
        record.data = {static_cast<uint8_t>(i % 4), 0, 0, 0};
        client->players.push_back(record);
    }
    client->localIndex = 1;
    // This is what ends the match: no kills are needed to meet a limit of 0, while the time limit,
    // in minutes, is far off. What remains is the ten-second wait.
    gameApp->multiplayerKillLimit = 0;
    gameApp->multiplayerTimeLimit = 60.0f;
    for (int i = 0; i < GameApp::ScoreSlots; ++i)
        gameApp->scores[static_cast<size_t>(i)] = GameApp::Score{i % 3, i % 2};
    // The match end fills the front end's multiplayer highscore list and switches to it.
    MenuSystem menus;
    app::MPHighscoresScreen& list = menus.mpHighscores;
    rig.engine->frameTime = 0.5f;
    rig.engine->rawFrameTime = 0.5f;
    // Twenty updates of 0.5 s make exactly 10 s, which is not enough; the twenty-first ends the
    // match.
    for (int i = 0; i < 20; ++i)
        p.Update();
    EXPECT_TRUE(list.names.empty()) << "no match end in the first 10 s";
    EXPECT_NE(rig.engine->current, &list);
    p.Update();
    EXPECT_EQ(rig.engine->current, &list);
    ASSERT_EQ(8u, list.names.size());
    ASSERT_EQ(8u, list.scores.size());
    // Neighbours may be equal, as many of these scores have the same difference of kills and
    // deaths.
    for (size_t i = 1; i < list.scores.size(); ++i)
        EXPECT_GE(list.scores[i - 1].kills - list.scores[i - 1].deaths, list.scores[i].kills - list.scores[i].deaths);
    // The highlight has to follow the local player through the sort, so it is checked by name and
    // type rather than by a fixed row.
    const int32_t highlighted = list.highlighted;
    ASSERT_GE(highlighted, 0);
    EXPECT_EQ("pilot1", std::string(list.names[static_cast<size_t>(highlighted)].View()));
    EXPECT_EQ("TORNADO", std::string(list.fighterTypes[static_cast<size_t>(highlighted)].View()));
}

TEST_F(UpdateTest, MatchTimeRunsAtTheTimeScalarOnce)
{
    // A real second at flight's time scalar is 1.45 s of match time: the raw frame time is
    // already scaled, so a one-minute limit ends the match after 60 / 1.45 real seconds.
    NetworkGame(true);
    Player& p = StartMission();
    NetPlayerRecord record;
    record.name = SharedString("pilot");
    record.data = {0, 0, 0, 0};
    client->players.push_back(record);
    client->localIndex = 0;
    // Out of reach, so only the time limit can end this match.
    gameApp->multiplayerKillLimit = 666666;
    gameApp->multiplayerTimeLimit = 1.0f;
    MenuSystem menus;
    rig.engine->timeScalar = 1.45f;
    rig.engine->frameTime = 1.45f;
    rig.engine->rawFrameTime = 1.45f;
    // 41 frames of 1.45 s come to 59.45 s, just short of the minute, and the 42nd makes 60.9 s.
    // Scaling the time a second time would add about 2.1 s a frame and end the match at the 29th.
    for (int i = 0; i < 41; ++i)
        p.Update();
    EXPECT_NEAR(p.matchTime, 41.0f * 1.45f, 0.01f);
    EXPECT_NE(rig.engine->current, &menus.mpHighscores) << "ended before a minute of match time";
    p.Update();
    EXPECT_EQ(rig.engine->current, &menus.mpHighscores);
}

TEST(MatchRows, SortedByKillsMinusDeathsWithTheHighlightFollowing)
{
    struct Case {
        std::vector<std::pair<int, int>> scores;
        int32_t highlighted;
        std::vector<std::string> order;
        int32_t after;
    };
    const std::vector<Case> cases = {
        {{{1, 0}, {5, 1}, {3, 3}}, 0, {"0", "1", "2"}, 1},
        {{{0, 4}, {2, 0}, {9, 2}, {2, 0}}, 3, {"0", "1", "2", "3"}, 2},
        {{{1, 1}, {1, 1}}, 1, {"0", "1"}, 1},
    };
    // Rows are named by their starting index. In the second case the differences are -4, 2, 7 and
    // 2, giving 2, 1, 3, 0: rows 1 and 3 tie and keep their order, and the highlight on row 3
    // moves to place 2.
    const std::vector<std::vector<std::string>> expected = {{"1", "0", "2"}, {"2", "1", "3", "0"}, {"0", "1"}};
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        std::vector<MatchRow> rows;
        for (size_t i = 0; i < c.scores.size(); ++i)
            rows.push_back(MatchRow{c.scores[i].first, c.scores[i].second, SharedString(std::to_string(i).c_str()),
                                    SharedString("F16")});
        int32_t h = c.highlighted;
        SortMatchRows(rows, &h);
        std::vector<std::string> names;
        for (const MatchRow& r : rows)
            names.emplace_back(r.name.View());
        EXPECT_EQ(expected[k], names) << k;
        EXPECT_EQ(c.after, h) << k;
    }
}

TEST(MatchRows, FighterNameFromThePlayerData)
{
    struct Case {
        std::vector<uint8_t> data;
        const char* name;
    };
    // The first four bytes are one number, lowest byte first, and later bytes are ignored. So 0,
    // 0, 0, 1 is a huge number and not type 0. A number past the three types, or fewer than four
    // bytes, gives a question mark.
    const Case cases[] = {
        {{0, 0, 0, 0, 1, 0, 0, 0}, "F16"},
        {{1, 0, 0, 0}, "TORNADO"},
        {{2, 0, 0, 0, 1}, "F14"},
        {{3, 0, 0, 0}, "?"},
        {{0, 0, 0, 1}, "?"},
        {{2, 0, 0}, "?"},
        {{}, "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, std::string(FighterNameOfPlayerData(c.data).View())) << c.data.size();
}

TEST_F(UpdateTest, RadarToneStopsTheFrameTheLockEnds)
{
    Player& p = StartMission();
    auto* tone = static_cast<RecordingSound*>(p.radarLockTone);
    ASSERT_NE(nullptr, tone);
    rig.engine->frameTime = 1.0f / 30.0f;
    // Past the 3 s that the voice waits between calls, so the first lock is spoken at once.
    p.radarVoiceTimer = 3.5f;
    fighter->SetRadarLocked();
    audio->played.clear();
    p.Update();
    EXPECT_TRUE(tone->playing);
    EXPECT_TRUE(tone->looping);
    EXPECT_EQ(1, p.radarTonePlaying);
    // Only the voice is listed: it is a one-shot, while the tone is a created sound that loops.
    EXPECT_EQ(std::vector<std::string>{"RADARLOCKVOICE.WAV"}, audio->PlayedNames());

    fighter->radarLocked = 0;
    p.Update();
    EXPECT_FALSE(tone->playing);
    EXPECT_EQ(0, p.radarTonePlaying);

    // A new lock within 3 s of the last one starts the tone (and so the message) again; only
    // the voice waits until 3 s have passed.
    audio->played.clear();
    fighter->SetRadarLocked();
    p.Update();
    EXPECT_TRUE(tone->playing);
    EXPECT_EQ(1, p.radarTonePlaying);
    EXPECT_TRUE(audio->PlayedNames().empty());
    fighter->radarLocked = 0;
    p.Update();
    p.radarVoiceTimer = 3.5f;
    fighter->SetRadarLocked();
    p.Update();
    EXPECT_EQ(std::vector<std::string>{"RADARLOCKVOICE.WAV"}, audio->PlayedNames());

    // Leaving the screen stops the tones; entering again resumes what played.
    p.radarTonePlaying = 1;
    // No update runs between the stop and the resume, so the tone has to come back from the
    // player's own record of what was playing.
    p.StopLockTones();
    EXPECT_FALSE(tone->playing);
    p.ResumeLockTones();
    EXPECT_TRUE(tone->playing);
}

TEST_F(UpdateTest, ControlSchemeAndInvertChangesReachTheController)
{
    Player& p = StartMission();
    EXPECT_EQ(1, p.controller->enabled);
    p.controller->stickX = 0.5f;
    // StartMission enabled the controller under scheme 0. The change is noticed by the next
    // Update, which disables it and centres the stick, so no old deflection is left over.
    gameApp->controlScheme = 1;
    p.Update();
    EXPECT_EQ(0, p.controller->enabled);
    EXPECT_EQ(0.0f, p.controller->stickX);
    // The controller is still disabled here, yet the new invert setting must reach it, and the
    // bank must be kept.
    InvertPitchSetting::Instance().Set(0);
    p.controller->bank = 0.25f;
    p.Update();
    EXPECT_EQ(0, p.controller->invert);
    EXPECT_EQ(0.25f, p.controller->bank);
}

}  // namespace
}  // namespace zk::player::testing
