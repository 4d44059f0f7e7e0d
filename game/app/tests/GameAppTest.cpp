// The game application over a headless engine: music and playlist, the switches between the
// menus and play, the score table, the language's defaults and the lights.

#include "game/app/tests/AppTestSupport.h"

#include "engine/base/Font.h"
#include "engine/core/Thread.h"
#include "engine/render/D3D8LightManager.h"
#include "engine/services/EngineServices.h"

#include <cmath>
#include <utility>

namespace zk {
namespace {

using apptest::AppRig;
using apptest::RigOptions;
using apptest::TestSound;

// Copies each entry into a std::string, so a whole playlist can be compared with a literal list,
// order included.
std::vector<std::string> Names(const std::vector<SharedString>& list) {
    std::vector<std::string> out;
    for (const SharedString& s : list) out.emplace_back(s.View());
    return out;
}

// "intr" is compared byte for byte: the lower-case menu music and its relatives stay out, a
// track that starts with a capital I stays in.
TEST(GameApp, PlaylistLeavesOutTheMenuMusicOnly) {
    // The files are given out of order on purpose. The expected playlist is sorted by byte value,
    // capitals before lower case, so "Track1.ogg" comes before "track0.OGG" although 0 is less
    // than 1. The extension is accepted in either case.
    RigOptions options;
    options.music = {"intro.ogg", "intrude.ogg", "Intro2.ogg", "track0.OGG", "Track1.ogg"};
    AppRig rig(options);
    // A file with another extension lies in the same folder and must not show up in the playlist.
    apptest::WriteBytes(rig.tree.Root() / "Audio" / "Click.WAV", {0});
    GameApp& app = rig.MakeApp();
    EXPECT_EQ(Names(app.playlist), (std::vector<std::string>{"Intro2.ogg", "Track1.ogg", "track0.OGG"}));
    EXPECT_EQ(app.currentTrack, 0);
    // The menu music is looked up as "Intro.OGG" and found in lower case.
    ASSERT_NE(rig.Music(), nullptr);
    // The sound reports its name in capitals, however the file is spelled on disk, so the expected
    // names in these tests are all upper case.
    EXPECT_EQ(rig.Music()->FileName(), "INTRO.OGG");
}

TEST(GameApp, EnterGamePlaysTheCurrentTrackAndSwitchesToPlay) {
    AppRig rig;
    GameApp& app = rig.MakeApp();
    // Three different volumes, so a group that took its value from the wrong setting would fail
    // the checks below.
    EffectsVolumeSetting::Instance().Set(0.3f);
    CockpitVolumeSetting::Instance().Set(0.6f);
    ThirdVolumeSetting::Instance().Set(0.7f);
    // The index counts from 0, so 1 selects the second track, TRACK02.OGG.
    app.currentTrack = 1;

    app.EnterGame();
    app.EnterGame();
    // The second call restarts the track: one music sound exists, in the music group, playing.
    ASSERT_EQ(rig.audio->live.size(), 1u);
    TestSound* music = rig.Music();
    ASSERT_EQ(music, rig.audio->live[0].get());
    EXPECT_EQ(music->FileName(), "TRACK02.OGG");
    EXPECT_TRUE(music->playing);
    EXPECT_TRUE(music->looping);
    EXPECT_EQ(MusicGroup.sounds, std::vector<Sound*>{music});

    EXPECT_FLOAT_EQ(app.effectsGroup.volume, 0.3f);
    EXPECT_FLOAT_EQ(app.cockpitGroup.volume, 0.6f);
    EXPECT_FLOAT_EQ(app.thirdGroup.volume, 0.7f);
    // Entering play silences the menu sounds, while the three play groups take their volumes from
    // the settings. ReturnToMenus does the reverse.
    EXPECT_EQ(MenuSoundGroup.volume, 0.0f);
    EXPECT_FLOAT_EQ(rig.engine->timeScalar, 1.45f);
    EXPECT_EQ(Thread::ProcessPriority(), 3);
}

// Which file EnterGame plays for a playlist and a track index.
TEST(GameApp, EnterGameWithAnEmptyPlaylistOrATrackOutsideIt) {
    struct Case {
        std::vector<std::string> music;
        int32_t track;
        const char* played;
        int32_t trackAfter;
    };
    // With no track in the playlist the menu music plays and the index is left as it was, even at
    // 3. Otherwise an index outside the list wraps round and the wrapped value is stored: with A
    // and B, 2 becomes 0, 5 becomes 1 (5 = 2 * 2 + 1), and -1 becomes 1, the last track.
    const Case cases[] = {
        {{"intro.ogg"}, 0, "INTRO.OGG", 0},
        {{"intro.ogg"}, 3, "INTRO.OGG", 3},
        {{"intro.ogg", "A.ogg", "B.ogg"}, 2, "A.OGG", 0},
        {{"intro.ogg", "A.ogg", "B.ogg"}, 5, "B.OGG", 1},
        {{"intro.ogg", "A.ogg", "B.ogg"}, -1, "B.OGG", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        RigOptions options;
        options.music = c.music;
        // Each case gets its own rig, since the playlist comes from the music files the rig is
        // given, and the count of live sounds must start afresh.
        AppRig rig(options);
        GameApp& app = rig.MakeApp();
        // Set after MakeApp and before EnterGame, which reads the index, corrects it if needed and
        // starts the music.
        app.currentTrack = c.track;
        app.EnterGame();
        ASSERT_NE(rig.Music(), nullptr);
        EXPECT_EQ(rig.Music()->FileName(), c.played);
        EXPECT_EQ(app.currentTrack, c.trackAfter);
        EXPECT_EQ(rig.audio->live.size(), 1u);
    }
}

TEST(GameApp, ReturnToMenusAlwaysGivesTheMenuMode) {
    RigOptions options;
    options.fullScreen = true;
    AppRig rig(options);
    GameApp& app = rig.MakeApp();
    MenuSystem& menus = rig.MakeMenus();
    ASSERT_TRUE(rig.facility->IsInitialised());

    // The play mode differs from the menu mode in width, height and colour depth, so the checks
    // after ReturnToMenus can tell a real switch back from a mode that was simply left alone.
    const int32_t index = ResolutionSetting::Instance().FindEntry(SharedString("1024*768@16"));
    ASSERT_GE(index, 0);
    ResolutionSetting::Instance().Set(index);
    EffectsVolumeSetting::Instance().Set(0.4f);
    app.EnterGame();
    EXPECT_EQ(rig.facility->currentMode.width, 1024);
    EXPECT_EQ(rig.facility->currentMode.bitsPerPixel, 16);

    app.ReturnToMenus();
    EXPECT_EQ(rig.facility->currentMode.width, 800);
    EXPECT_EQ(rig.facility->currentMode.height, 600);
    EXPECT_EQ(rig.facility->currentMode.bitsPerPixel, 32);
    EXPECT_EQ(rig.engine->timeScalar, 1.0f);
    EXPECT_EQ(Thread::ProcessPriority(), 2);
    EXPECT_EQ(app.effectsGroup.volume, 0.0f);
    EXPECT_EQ(app.cockpitGroup.volume, 0.0f);
    EXPECT_EQ(app.thirdGroup.volume, 0.0f);
    // The menu sounds have no setting of their own here: they take the effects volume, 0.4, at the
    // moment the play groups go to 0.
    EXPECT_FLOAT_EQ(MenuSoundGroup.volume, 0.4f);
    ASSERT_NE(rig.Music(), nullptr);
    EXPECT_EQ(rig.Music()->FileName(), "INTRO.OGG");
    EXPECT_TRUE(rig.Music()->playing);
    // The group holds the menu music alone, so the track started by EnterGame has left it.
    EXPECT_EQ(MusicGroup.sounds, std::vector<Sound*>{rig.Music()});
    (void)menus;
}

TEST(GameApp, ClearScoresKeepsToTheTable) {
    struct Case {
        int32_t count;
        int32_t cleared;
    };
    // The count is limited to the eight slots at the top and to none at the bottom: 9 and 1000
    // both clear 8, and -1 clears nothing.
    const Case cases[] = {{0, 0}, {3, 3}, {8, 8}, {9, 8}, {1000, 8}, {-1, 0}};
    AppRig rig;
    GameApp& app = rig.MakeApp();
    for (const Case& c : cases) {
        // Refilled for each case, because the call before may have zeroed the rows. Both values
        // are nonzero, so a cleared slot and an untouched one can't be confused.
        for (GameApp::Score& s : app.scores) s = {5, 6};
        // Acts as a guard value: a ninth score written past the table would change it.
        app.controlScheme = 2;  // the field after the table
        app.ClearScores(c.count);
        EXPECT_EQ(app.controlScheme, 2) << c.count;
        for (int32_t i = 0; i < GameApp::ScoreSlots; ++i) {
            const GameApp::Score& s = app.scores[static_cast<size_t>(i)];
            const bool cleared = i < c.cleared;
            EXPECT_EQ(s.kills, cleared ? 0 : 5) << c.count << " " << i;
            EXPECT_EQ(s.deaths, cleared ? 0 : 6) << c.count << " " << i;
        }
    }
}

// The default highscore rows, the lobby player name and the session name come from the
// language the engine loaded.
TEST(GameApp, DefaultsFollowTheLanguage) {
    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        RigOptions options;
        // Every text of a language carries its prefix, so a default taken from the wrong language
        // shows at once.
        options.languages = {{"Default.ZKL", "English", "en-"}, {"German.ZKL", "Deutsch", "de-"}};
        options.language = language;
        AppRig rig(options);
        GameApp& app = rig.MakeApp();
        const std::string prefix = std::string(language) == "English" ? "en-" : "de-";
        EXPECT_EQ(app.lobbyPlayerName.View(), prefix + "pilot");
        EXPECT_EQ(SessionNameSetting::Instance().Get().View(), prefix + "session");
        // The scores fall by one from row to row: row 0 reads "en-100" and row 9 "en-91" in
        // English.
        for (int i = 0; i < 10; ++i) {
            const HighscoreRow& row = app.highscores[static_cast<size_t>(i)];
            EXPECT_EQ(row.name.View(), prefix + "name" + std::to_string(i));
            EXPECT_EQ(row.score.View(), prefix + std::to_string(100 - i));
            EXPECT_EQ(row.aircraft.View(), prefix + "plane" + std::to_string(i));
            EXPECT_EQ(row.spare.View(), prefix + "spare" + std::to_string(i));
        }
    }
}

TEST(GameApp, ConstructionGivesFontsLightsAndProgress) {
    AppRig rig;
    // The default font must exist before MakeApp, because slot 4 takes the engine's own font, by
    // the same pointer, instead of a new one.
    rig.engine->defaultFont = std::make_unique<Font>();
    GameApp& app = rig.MakeApp();
    EXPECT_EQ(app.fonts[4], rig.engine->defaultFont.get());
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u}) ASSERT_NE(app.fonts[i], nullptr) << i;
    // Indexed by font slot. The entry for slot 4 only keeps the later sizes in step, as the loop
    // passes over that slot.
    const int sizes[] = {9, 10, 11, 12, 15, 25, 30, 35};
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u}) EXPECT_EQ(app.fonts[i]->size, sizes[i]);
    EXPECT_EQ(app.highestUnlockedMission, 0);
    EXPECT_EQ(app.runningMission, 1);
    EXPECT_EQ(app.playerFighterSlot, 0);
    EXPECT_EQ(InvertPitchSetting::Instance().Get(), 1);
    EXPECT_EQ(PlayerNameSetting::Instance().Get(), GameApp::DefaultPilotName);

    // Three directional lights, enabled, with what the device is sent: the colours scaled by
    // an intensity below 1.
    D3D8LightManager* lights = rig.facility->lightManager;
    ASSERT_EQ(lights->directionalLights.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lights->directionalLights[i], app.lights[i]);
    const float intensity[3] = {1.0f, 0.5f, 0.3f};
    // These are the colours after scaling. The second light at intensity 0.5 sends (0.5, 0.35,
    // 0.2), which means a full colour of (1, 0.7, 0.4). The fourth value, alpha, is not compared.
    const port::gfx::ColorValue diffuse[3] = {{1, 1, 1, 1}, {0.5f, 0.35f, 0.2f, 0.5f}, {0, 0, 0.3f, 0.3f}};
    for (size_t i = 0; i < 3; ++i) {
        DirectionalLight* light = app.lights[i];
        EXPECT_FLOAT_EQ(light->intensity, intensity[i]);
        light->Apply();
        EXPECT_NEAR(light->record.diffuse.r, diffuse[i].r, 1e-6f) << i;
        EXPECT_NEAR(light->record.diffuse.g, diffuse[i].g, 1e-6f) << i;
        EXPECT_NEAR(light->record.diffuse.b, diffuse[i].b, 1e-6f) << i;
        // Each shines 45 degrees down, from its own side.
        const auto& d = light->record.direction;
        // The direction need not have unit length, so it is divided by its length first. A
        // negative y points down, and 45 degrees gives -0.707.
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        ASSERT_GT(length, 0.0f) << i;
        EXPECT_NEAR(d.y / length, -std::sqrt(0.5f), 1e-4f) << i;
    }
    // The white light and the blue one come from opposite sides; the warm one from a third.
    const auto horizontal = [&](size_t i) {
        // Drops the height and scales what is left to length 1, so that the dot products below are
        // plain cosines.
        const auto& d = app.lights[i]->record.direction;
        const float h = std::sqrt(d.x * d.x + d.z * d.z);
        return std::pair<float, float>(d.x / h, d.z / h);
    };
    const auto [x0, z0] = horizontal(0);
    const auto [x1, z1] = horizontal(1);
    const auto [x2, z2] = horizontal(2);
    // The dot product of two unit vectors is the cosine of the angle between them: the first and
    // second lights stand 100 degrees apart (about -0.174), the first and third 80 degrees (about
    // 0.174).
    EXPECT_NEAR(x0 * x1 + z0 * z1, std::cos(100.0f * 3.14159265f / 180.0f), 1e-3f);
    EXPECT_NEAR(x0 * x2 + z0 * z2, std::cos(80.0f * 3.14159265f / 180.0f), 1e-3f);
}

}  // namespace
}  // namespace zk
