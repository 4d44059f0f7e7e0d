// The end-of-level screen and both highscore screens over the headless game application: the
// result each shows, where their input leads, what the unlock saves, the fanfare by place, the
// highlighted row, and how a score enters the table (also when the save fails). Input comes from
// a scripted input facility, the 2D output is recorded with its colours and the sounds played
// once are recorded by name and volume.
#include "game/app/EndOfLevelScreen.h"
#include "game/app/GameScreen.h"
#include "game/app/HighscoresScreen.h"
#include "game/app/tests/AppTestSupport.h"

#include "engine/audio/WavLoader.h"
#include "engine/base/Font.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/net/NetClient.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/Sprite.h"
#include "engine/ui/LinkItem.h"
#include "tools/writers/WavWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <csignal>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zk {
namespace {

using app::EndOfLevelScreen;
using app::HighscoresScreen;
using app::MPHighscoresScreen;
using apptest::ReadBytes;

// Matches the files M0.YPM to M4.YPM that SetUp writes, so the last mission has index 4.
constexpr int Missions = 5;

// This frame's input as the test sets it.
class ScriptedInput final : public InputFacility {
public:
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    // No key ever repeats here, so a screen has to ask for fresh presses to notice one.
    bool KeyRepeat(int, float, float) override { return false; }
    bool MouseButtonPressed(int button) override { return buttons.count(button) != 0; }
    const MouseData* MouseState() const override { return &mouse; }
    const CursorData* CursorPosition() const override { return &cursor; }

    // Keeps the cursor and mouse as they are; with no button set, an old click position has no
    // effect.
    void Clear() {
        pressed.clear();
        buttons.clear();
    }
    void Press(int key) {
        Clear();
        pressed = {key};
    }
    void Click(int x, int y) {
        Clear();
        cursor = CursorData{x, y};
        buttons = {0};
    }

    std::set<int> pressed;
    std::set<int> buttons;
    MouseData mouse;
    // Starts away from the back corner of the tables, so a key case cannot be mistaken for a click
    // there.
    CursorData cursor{400, 300};
};

// Text and sprite draws with positions, alignment and colour.
class ColourSprites final : public SpriteRenderer {
public:
    // One recorded draw. A sprite keeps an empty text and a null font, and a text keeps a null
    // sprite; the searches below depend on this.
    struct Drawn {
        std::string text;  // empty for a sprite
        Sprite* sprite = nullptr;
        float x = 0.0f;
        float y = 0.0f;
        int screenAlign = 0;
        int imageAlign = 0;
        // Alpha comes first, then red, green and blue. The fading test reads the alpha from index
        // 0.
        std::array<uint8_t, 4> colour{255, 255, 255, 255};
        Font* font = nullptr;
    };

    // A missing colour is recorded as opaque white, so a draw without a colour and one with
    // explicit white compare equal.
    static std::array<uint8_t, 4> Colour(const uint8_t* c) {
        return c ? std::array<uint8_t, 4>{c[0], c[1], c[2], c[3]} : std::array<uint8_t, 4>{255, 255, 255, 255};
    }

    void DrawTexture(TextureHandle*, const Rect*, const float[2], const uint8_t[4], int) override {}
    void DrawTextureStretched(TextureHandle*, const Rect*, const FloatRect*, const uint8_t[4], int) override {}
    void DrawTextureTransformed(TextureHandle*, const Rect*, const float[2], const float[4], const uint8_t[4],
                                int) override {}
    void FillRectF(const FloatRect*, const uint8_t[4], Shader*) override {}
    void FillRect(const FloatRect*, const uint8_t[4]) override {}
    void DrawSprite(Sprite* sprite, const Rect*, const float position[2], const uint8_t colour[4], int) override {
        drawn.push_back(Drawn{"", sprite, position[0], position[1], 0, 0, Colour(colour)});
    }
    void DrawTextureAligned(TextureHandle*, const Rect*, int, const float[2], int, const uint8_t[4], int) override {}
    // The facility passes the image alignment before the position and the screen alignment after
    // it, while Drawn stores the screen alignment first. The two must be swapped when the record
    // is built.
    void DrawSpriteAligned(Sprite* sprite, const Rect*, int imageAlign, const float position[2], int screenAlign,
                           const uint8_t colour[4], int) override {
        drawn.push_back(Drawn{"", sprite, position[0], position[1], screenAlign, imageAlign, Colour(colour)});
    }
    void DrawTextureTransformedAligned(TextureHandle*, const Rect*, const float[2], const float[4], int,
                                       const uint8_t[4], int) override {}
    void FillRectAligned(const FloatRect*, int, const uint8_t[4]) override {}
    void DrawText(const SharedString& text, const float position[2], int screenAlign, const uint8_t colour[4],
                  Font* font, bool) override {
        drawn.push_back(Drawn{std::string(text.View()), nullptr, position[0], position[1], screenAlign, 0,
                              Colour(colour), font});
    }
    void DrawTextRange(const SharedString&, const Range*, const float[2], int, const uint8_t[4], Font*, bool) override {}

    // Finds the first draw of exactly this text. The text must not be empty, because sprite
    // records have an empty one and would match.
    const Drawn* Text(const std::string& text) const {
        for (const Drawn& d : drawn)
            if (d.text == text) return &d;
        return nullptr;
    }
    // Exact comparison of positions, meant for the fixed columns and rows of the tables. Sprites
    // at the same place are passed over.
    const Drawn* TextAt(float x, float y) const {
        for (const Drawn& d : drawn)
            if (!d.text.empty() && d.x == x && d.y == y) return &d;
        return nullptr;
    }
    // The pointers refer to entries of drawn, so they hold only until the next draw or clear.
    std::vector<const Drawn*> Sprites() const {
        std::vector<const Drawn*> out;
        for (const Drawn& d : drawn)
            if (d.text.empty()) out.push_back(&d);
        return out;
    }

    std::vector<Drawn> drawn;
};

// The rig's audio with the sounds played once recorded; it makes and destroys sounds through
// the rig's own.
class FanfareAudio final : public AudioFacility {
public:
    using AudioFacility::CreateSound;
    using AudioFacility::PlaySound;

    // One sound played once, by file name without its folder, with the volume that was asked for.
    struct Played {
        std::string file;
        float volume = 0.0f;
    };

    // Only refers to the inner facility, which must outlive this object.
    explicit FanfareAudio(AudioFacility& inner) : inner_(inner) {}
    void Init(int, Window*) override {}
    void Update(float) override {}
    // Creating and destroying both go to the inner facility, so each sound is destroyed by the one
    // that made it.
    Sound* CreateSound(SoundDesc& desc) override { return inner_.CreateSound(desc); }
    void DestroySound(Sound* sound) override { inner_.DestroySound(sound); }
    void PlaySound3D(SoundDesc&, const Vector3*, float, float, float) override {}
    void PlaySound(SoundDesc& desc, float volume) override {
        const std::string path(desc.path.View());
        // Keeps what follows the last slash or backslash. Without a separator, find_last_of gives
        // npos, adding 1 wraps it to 0, and the whole path is kept.
        played.push_back(Played{path.substr(path.find_last_of("/\\") + 1), volume});
    }
    void SetMasterVolume(float) override {}

    std::vector<Played> played;

private:
    AudioFacility& inner_;
};

// The game application and its menu system over five mission files, the fanfares in the audio
// folder, the menus' sounds made (so every menu screen counts as ready), fixed-width fonts.
class ResultScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // The files are there before the app and menus are made, so they exist whenever the
        // missions get counted. These tests use only their number.
        for (int i = 0; i < Missions; ++i)
            apptest::WriteBytes(rig.tree.Root() / "Misc" / ("M" + std::to_string(i) + ".YPM"), {0});
        for (int i = 1; i <= 4; ++i) {
            // 441 samples at 22050 a second are 20 milliseconds, and each fanfare has its own
            // constant level.
            const std::vector<int16_t> samples(441, static_cast<int16_t>(1000 * i));
            ASSERT_TRUE(WavWriter(1, 22050, 16).Write(
                SharedString(("Audio/High" + std::to_string(i) + ".WAV").c_str()), samples));
        }
        // The sound factory resolves names to the upper-cased path.
        SoundFactory::AddLoader(std::make_unique<WavLoader>());
        // The engine's audio is put aside and the recorder installed before the app and menus are
        // made, so whatever they play goes through it from the start.
        keptAudio_ = std::move(rig.engine->audio);
        auto fanfares = std::make_unique<FanfareAudio>(*rig.audio);
        // Taken before the move, since the engine owns the recorder afterwards; the pointer serves
        // only to read what was played.
        audio = fanfares.get();
        rig.engine->audio = std::move(fanfares);

        GameApp& app = rig.MakeApp();
        rig.MakeMenus();
        savedSprites_ = rig.facility->spriteRenderer;
        rig.facility->spriteRenderer = &sprites;
        rig.engine->input = &input;
        rig.engine->frameTime = 0.02f;
        Menus().mainMenu.Init();
        // Fixed glyph widths, 11 here and 7 for the lines, let the tests work out where centred
        // text must start.
        for (auto& glyph : resultFont.glyphs) glyph = FloatRect{0.0f, 0.0f, 11.0f, 35.0f};
        resultFont.size = 35;
        for (auto& glyph : lineFont.glyphs) glyph = FloatRect{0.0f, 0.0f, 7.0f, 15.0f};
        lineFont.size = 15;
        // The whole font table is saved before two slots are replaced with fonts that belong to
        // this fixture.
        savedFonts_ = app.fonts;
        app.fonts[7] = &resultFont;
        app.fonts[4] = &lineFont;
        // Pictures the draws can be told apart by (the rig has no sprite files).
        EndOfLevelScreen& end = Menus().endOfLevel;
        // The screen owns these pictures, so unlike the backgrounds below they need no restoring.
        end.passedPicture = std::make_unique<Sprite>();
        end.failedPicture = std::make_unique<Sprite>();
        end.lastPicture = std::make_unique<Sprite>();
        // In the order in which TearDown puts them back: main menu, single-player table,
        // multiplayer table.
        savedBackgrounds_ = {Menus().mainMenu.background, Menus().highscores.background,
                             Menus().mpHighscores.background};
        Menus().mainMenu.background = &menuBackground_;
        Menus().highscores.background = &tableBackground_;
        Menus().mpHighscores.background = &tableBackground_;
    }
    // The rig outlives the fixture's other members, so everything in it that points at their
    // fonts, sprites or input is put back first.
    void TearDown() override {
        Menus().mainMenu.background = savedBackgrounds_[0];
        Menus().highscores.background = savedBackgrounds_[1];
        Menus().mpHighscores.background = savedBackgrounds_[2];
        rig.app->fonts = savedFonts_;
        rig.engine->input = nullptr;
        rig.facility->spriteRenderer = savedSprites_;
        // Replacing the engine's audio destroys the recorder, so the audio pointer must not be
        // used after this.
        rig.engine->audio = std::move(keptAudio_);
    }

    GameApp& App() { return *rig.app; }
    MenuSystem& Menus() { return *rig.menus; }
    Engine& TheEngine() { return *rig.engine; }
    SharedString Text(int32_t key) { return rig.engine->language.GetText(key); }
    // Writes straight into the engine's text table, so a test can choose texts without a language
    // file.
    void SetText(int32_t key, const char* text) { rig.engine->textTable[key] = SharedString(text); }

    // The level has ended: the end screen is current, the selection and the single-player screen
    // are stacked over the main menu, as after a game started from the briefing.
    void EndLevel(bool passed, int32_t running, int32_t unlocked) {
        // The running mission is an index from 0, while the unlocked value can go as high as the
        // mission count.
        App().runningMission = running;
        App().highestUnlockedMission = unlocked;
        // Enabled as during a running game, so that a test can see the item being disabled when
        // the game is gone.
        Menus().resumeItem->SetEnabled(true);
        EndOfLevelScreen& end = Menus().endOfLevel;
        // The result is set before OnEnter, so the screen already knows it when it is entered.
        end.SetPassed(passed);
        end.SetFade(1.0f);
        end.OnEnter();
        // Written directly, so every case starts from the same three screens whatever the last one
        // left behind.
        TheEngine().stack = {&Menus().mainMenu, &Menus().missionSelection, &Menus().singlePlayer};
        TheEngine().SetCurrent(&end);
    }

    // Shows a screen over the main menu, as the menus reach it.
    void ShowOverMain(MLP& screen) {
        TheEngine().stack = {&Menus().mainMenu};
        // Gives the screen something to be drawn over while it fades in. OnEnter is not called
        // here, so tests that check the fanfare call it themselves.
        TheEngine().previous = &Menus().mainMenu;
        TheEngine().SetCurrent(&screen);
    }

    // Returns the names in playing order; the volumes are read from audio->played where they
    // matter.
    std::vector<std::string> Played() const {
        std::vector<std::string> files;
        for (const auto& p : audio->played) files.push_back(p.file);
        return files;
    }

    // Declared first and so destroyed last, after all the fixture members its screens use.
    apptest::AppRig rig;
    // Owned by the engine between SetUp and TearDown.
    FanfareAudio* audio = nullptr;
    ScriptedInput input;
    ColourSprites sprites;
    Font resultFont;
    Font lineFont;

private:
    std::unique_ptr<EngineAudio> keptAudio_;
    SpriteRenderer* savedSprites_ = nullptr;
    std::array<Font*, GameApp::FontCount> savedFonts_{};
    Sprite menuBackground_;
    Sprite tableBackground_;
    std::array<Sprite*, 3> savedBackgrounds_{};
};

// The colour of a row that is not highlighted, and also what a draw without a colour is recorded
// as.
constexpr std::array<uint8_t, 4> White{255, 255, 255, 255};

// ----- The end of a level ---------------------------------------------------------------------

TEST_F(ResultScreens, EndOfLevelShowsTheResultUnlocksAndLeadsOn) {
    // The cases for the last mission only make sense if the menus found all the files.
    ASSERT_EQ(Menus().missionSelection.MissionCount(), Missions);
    EndOfLevelScreen& end = Menus().endOfLevel;
    enum Picture { Passed, Failed, Last };
    struct Case {
        const char* what;
        bool passed;
        int32_t running;
        int32_t unlocked;
        int32_t unlockedAfter;
        Picture picture;
        int32_t textKey;
        bool saves;
        MLP* next;
    };
    // A pass raises the unlocked value to running + 1 and never lowers it: 2 gives 3, 0 with 4
    // unlocked stays at 4, and the last mission, 4, gives 5, the mission count. A failure changes
    // and saves nothing. A pass leads to the mission selection, a failure to the highscores.
    const Case cases[] = {
        {"passing 2 with 1 unlocked opens 3", true, 2, 1, 3, Passed, 16384, true, &Menus().missionSelection},
        {"passing 0 with 4 unlocked keeps 4", true, 0, 4, 4, Passed, 16384, true, &Menus().missionSelection},
        {"the last mission opens all n", true, Missions - 1, Missions - 1, Missions, Last, 16383, true,
         &Menus().missionSelection},
        {"a failure opens nothing", false, 1, 3, 3, Failed, 16385, false, &Menus().highscores},
        {"failing the last mission", false, Missions - 1, Missions - 1, Missions - 1, Failed, 16385, false,
         &Menus().highscores},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndLevel(c.passed, c.running, c.unlocked);
        sprites.drawn.clear();
        // Drawn before any input, because leading on changes the unlocked value and the current
        // screen.
        end.DrawItems();
        const auto drawnSprites = sprites.Sprites();
        ASSERT_EQ(drawnSprites.size(), 1u);
        Sprite* expected = c.picture == Passed ? end.passedPicture.get()
                           : c.picture == Failed ? end.failedPicture.get()
                                                  : end.lastPicture.get();
        EXPECT_EQ(drawnSprites[0]->sprite, expected);
        EXPECT_EQ(drawnSprites[0]->imageAlign, 18);
        EXPECT_EQ(drawnSprites[0]->screenAlign, 18);
        EXPECT_EQ(drawnSprites[0]->x, 0.0f);
        EXPECT_EQ(drawnSprites[0]->y, 0.0f);
        const std::string text(Text(c.textKey).View());
        const ColourSprites::Drawn* result = sprites.Text(text);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->font, &resultFont);
        EXPECT_EQ(result->screenAlign, 18);
        // The width is halved as an integer, so a text of 7 letters, 77 wide, starts at -38 and
        // not at -38.5.
        EXPECT_EQ(result->x, -static_cast<float>(static_cast<int>(text.size()) * 11 / 2)) << "centred";
        EXPECT_EQ(result->y, -128.0f);

        // Removed here so that finding the file after the key press proves this case wrote it.
        std::filesystem::remove(rig.tree.SettingsFile());
        // EndLevel leaves the screen fully hidden, a state in which it takes no input.
        end.SetFade(0.0f);
        input.Press(Key::Space);
        end.HandleInput();
        input.Clear();
        EXPECT_EQ(App().highestUnlockedMission, c.unlockedAfter);
        EXPECT_EQ(std::filesystem::exists(rig.tree.SettingsFile()), c.saves);
        if (c.saves) {
            SettingsRecord saved;
            // Read back from the file rather than from the app, which would hold the new value
            // even if it had not been saved.
            ASSERT_EQ(DecodeSettings(ReadBytes(rig.tree.SettingsFile()), saved), SettingsCheck::Ok);
            EXPECT_EQ(saved.highestUnlockedMission, c.unlockedAfter) << "the unlock survives a restart";
        }
        EXPECT_EQ(TheEngine().current, c.next);
        // The selection and the single-player screen were stacked when the level ended and must be
        // gone, or going back would lead into a game that no longer exists.
        EXPECT_EQ(TheEngine().stack, MLPStack{&Menus().mainMenu}) << "over the main menu, the game gone";
        EXPECT_FALSE(Menus().resumeItem->IsEnabled());
        // Neither the end screen nor the single-player screen may be left partly faded for the
        // next time it is shown.
        EXPECT_EQ(end.fade, 0.0f);
        EXPECT_EQ(Menus().singlePlayer.fade, 0.0f);
    }
}

TEST_F(ResultScreens, EndOfLevelLeadsOnWithEachKeyAndTheClickOnly) {
    EndOfLevelScreen& end = Menus().endOfLevel;
    struct Case {
        const char* what;
        std::set<int> keys;
        std::set<int> buttons;
        bool leads;
    };
    // Button 1 and Escape are there to show that not every press leads on.
    const Case cases[] = {
        {"Space", {Key::Space}, {}, true},
        {"Return", {Key::Return}, {}, true},
        {"keypad Enter", {Key::NumpadEnter}, {}, true},
        {"left button", {}, {0}, true},
        {"right button", {}, {1}, false},
        {"Escape", {Key::Escape}, {}, false},
        {"nothing", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With mission 0 passed and nothing unlocked, leading on unlocks 1, so the unlocked value
        // also tells whether the screen was left.
        EndLevel(true, 0, 0);
        // While the screen fades in, nothing leads on: the press was meant for the flight.
        input.pressed = c.keys;
        input.buttons = c.buttons;
        // The same input is offered twice without being cleared: at 0.5 it must be ignored, at 0
        // it may act.
        end.SetFade(0.5f);
        end.HandleInput();
        EXPECT_EQ(TheEngine().current, &end) << "led on while fading in";
        end.SetFade(0.0f);
        end.HandleInput();
        input.Clear();
        EXPECT_EQ(TheEngine().current, c.leads ? static_cast<MLP*>(&Menus().missionSelection) : &end);
        // The unlock happens when the screen is left, so input that does not lead on must not
        // unlock anything.
        EXPECT_EQ(App().highestUnlockedMission, c.leads ? 1 : 0);
    }
}

TEST_F(ResultScreens, EndOfLevelShowsTheNextStepAfterAPassAndTheTryAgainAfterAFailure) {
    EndOfLevelScreen& end = Menus().endOfLevel;
    // A block of step lines starts with a text holding the number of lines, and the lines follow
    // at the next keys. With 2 missions unlocked the count is read at 10310, so 10311 and 10312
    // are shown.
    SetText(10310, "2");
    SetText(10311, "Ahead: mission four");
    SetText(10312, "Second line");
    // A text that is no number must give no lines instead of an error.
    SetText(10410, "not a count");
    // The texts for a failure have the same layout, a count and then the lines, at one place that
    // does not depend on the unlocked value.
    SetText(EndOfLevelScreen::TryAgainKey, "1");
    SetText(EndOfLevelScreen::TryAgainKey + 1, "Try it again");
    struct Case {
        bool passed;
        int32_t unlocked;
        std::vector<std::string> lines;
    };
    // The value 9 is above the number of missions and has no texts set here, so a pass then shows
    // no lines.
    const Case cases[] = {
        {true, 2, {"Ahead: mission four", "Second line"}},
        {true, 3, {}},
        {true, 9, {}},
        // A failure opened nothing: never what lies ahead, whatever is unlocked.
        {false, 2, {"Try it again"}},
        {false, 3, {"Try it again"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.passed ? "passed, " : "failed, ") << c.unlocked);
        EndLevel(c.passed, 0, c.unlocked);
        sprites.drawn.clear();
        end.DrawItems();
        // The result text uses the other font, so picking by font leaves just the step lines, in
        // draw order.
        std::vector<const ColourSprites::Drawn*> lines;
        for (const auto& d : sprites.drawn)
            if (d.font == &lineFont) lines.push_back(&d);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i]->text, c.lines[i]);
            // Centred like the result, at 7 a letter: "Second line" has 11 letters, is 77 wide and
            // starts at -38.
            EXPECT_EQ(lines[i]->x, -static_cast<float>(static_cast<int>(c.lines[i].size()) * 7 / 2));
            EXPECT_EQ(lines[i]->y, EndOfLevelScreen::NextStepY + 20.0f * static_cast<float>(i)) << "below the result";
            // The result starts at -128 and is 35 high, so the lines must begin below -93.
            EXPECT_GT(lines[i]->y, -128.0f + 35.0f);
        }
    }
    // Without its count the failure shows no lines.
    SetText(EndOfLevelScreen::TryAgainKey, "");
    EndLevel(false, 0, 2);
    EXPECT_TRUE(end.StepLines().empty());
}

// ----- The single-player table ----------------------------------------------------------------

TEST_F(ResultScreens, NewEntryRankPicksTheFanfareAndTheHighlightedRow) {
    HighscoresScreen& screen = Menus().highscores;
    EXPECT_EQ(screen.newEntryRank, -1) << "none before a score entered";
    // A volume other than 1 shows that the fanfare follows the menu sound group instead of playing
    // at full volume.
    MenuSoundGroup.SetVolume(0.6f);
    struct Case {
        int32_t rank;
        std::vector<std::string> sounds;
    };
    // The first three places have a fanfare each, every later place shares the fourth, and -1
    // plays nothing.
    const Case cases[] = {{0, {"HIGH1.WAV"}}, {1, {"HIGH2.WAV"}}, {2, {"HIGH3.WAV"}},
                          {5, {"HIGH4.WAV"}}, {9, {"HIGH4.WAV"}}, {-1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        screen.newEntryRank = c.rank;
        // Cleared before the screen is shown, so a sound played on the way in would be noticed
        // too.
        audio->played.clear();
        ShowOverMain(screen);
        screen.OnEnter();
        EXPECT_EQ(Played(), c.sounds);
        for (const auto& p : audio->played) EXPECT_FLOAT_EQ(p.volume, App().menuSoundGroup->GetVolume());

        // Fully shown, so that the expected colours have an alpha of 255; while fading, the alpha
        // would be lower.
        screen.SetFade(0.0f);
        sprites.drawn.clear();
        screen.Render();
        for (int32_t i = 0; i < 10; ++i) {
            const float y = HighscoresScreen::RowY(i);
            const std::array<uint8_t, 4> colour = i == c.rank ? std::array<uint8_t, 4>{255, 64, 128, 160} : White;
            // The place, name and score columns. Every cell of the row must carry the highlight,
            // not just one of them.
            for (const float x : {139.0f, 209.0f, 549.0f}) {
                const ColourSprites::Drawn* cell = sprites.TextAt(x, y);
                ASSERT_NE(cell, nullptr) << "row " << i << " x " << x;
                EXPECT_EQ(cell->colour, colour) << "row " << i << " x " << x;
                EXPECT_EQ(cell->screenAlign, 9);
            }
            EXPECT_EQ(sprites.TextAt(139.0f, y)->text, std::to_string(i + 1) + ".");
            EXPECT_EQ(sprites.TextAt(209.0f, y)->text, std::string(App().highscores[size_t(i)].name.View()));
            EXPECT_EQ(sprites.TextAt(549.0f, y)->text, std::string(App().highscores[size_t(i)].score.View()));
        }
    }
    // The first row stands apart: the second is 35 below it and the others follow at 25, so the
    // last is at 215 + 8 x 25 = 415.
    EXPECT_EQ(HighscoresScreen::RowY(0), 180.0f);
    EXPECT_EQ(HighscoresScreen::RowY(1), 215.0f);
    EXPECT_EQ(HighscoresScreen::RowY(9), 415.0f);
    // The headings stand at y 150 in the same columns as the cells below them.
    for (const auto& [key, x] : std::vector<std::pair<int32_t, float>>{{160, 139.0f}, {161, 209.0f}, {164, 549.0f}})
        EXPECT_EQ(sprites.TextAt(x, 150.0f)->text, std::string(Text(key).View()));
    // The sound group is global and outlives the test, so its volume is set back for the others.
    MenuSoundGroup.SetVolume(1.0f);
}

TEST_F(ResultScreens, TheTableFadesInOverTheScreenItWasEnteredFrom) {
    HighscoresScreen& screen = Menus().highscores;
    ShowOverMain(screen);
    screen.SetFade(1.0f);
    // A partial fade serves as a marker: it turns 0 when the table draws the menu beneath and
    // stays 0.6 when it does not.
    Menus().mainMenu.SetFade(0.6f);
    // A long frame gives a step that is easy to follow: 0.5 seconds at 0.5 a second takes the fade
    // from 1 to 0.75.
    rig.engine->frameTime = 0.5f;
    screen.Update();
    EXPECT_FLOAT_EQ(screen.fade, 0.75f) << "0.5 a second";

    sprites.drawn.clear();
    screen.Render();
    EXPECT_EQ(Menus().mainMenu.fade, 0.0f) << "the screen below is drawn in full";
    const auto drawn = sprites.Sprites();
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]->sprite, Menus().mainMenu.background) << "first";
    // Searched for instead of indexed, because the main menu may draw more sprites before the
    // table's own background.
    const auto own = std::find_if(drawn.begin(), drawn.end(), [&](auto* d) { return d->sprite == screen.background; });
    ASSERT_NE(own, drawn.end());
    // (1 - 0.75) x 255 is 63.75, cut to 63. The text of the rows fades with the same value.
    EXPECT_EQ((*own)->colour[0], 63) << "alpha (1 - fade) x 255";
    EXPECT_EQ(sprites.TextAt(139.0f, 180.0f)->colour[0], 63);

    input.Press(Key::Escape);
    screen.HandleInput();
    EXPECT_EQ(TheEngine().current, &screen) << "no input while fading";
    // Three more steps of 0.25 bring the fade from 0.75 to 0.
    for (int i = 0; i < 3; ++i) screen.Update();
    EXPECT_EQ(screen.fade, 0.0f) << "not below 0";
    sprites.drawn.clear();
    // The marker is set again, since the first Render changed it to 0.
    Menus().mainMenu.SetFade(0.6f);
    screen.Render();
    EXPECT_EQ(Menus().mainMenu.fade, 0.6f) << "faded in: drawn alone";
    rig.engine->frameTime = 0.02f;
}

TEST_F(ResultScreens, LeavingTheTableReturnsToTheMainMenu) {
    HighscoresScreen& screen = Menus().highscores;
    struct Case {
        const char* what;
        int key;
        int clickX;
        int clickY;
        bool leaves;
    };
    // The back corner is a circle around (32, 568), not a square: y 537 is 31 away and leaves, 536
    // is 32 away and does not. The point (56, 544) is only 24 off on each axis but about 33.9
    // away, so it misses.
    const Case cases[] = {
        {"Escape", Key::Escape, -1, -1, true},
        {"Backspace", Key::Backspace, -1, -1, true},
        {"Return", Key::Return, -1, -1, true},
        {"keypad Enter", Key::NumpadEnter, -1, -1, true},
        {"Space", Key::Space, -1, -1, false},
        {"the back corner", -1, 32, 568, true},
        {"31 pixels from it", -1, 32, 537, true},
        {"32 pixels from it", -1, 32, 536, false},
        {"beyond 32 pixels", -1, 56, 544, false},
        {"elsewhere", -1, 400, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowOverMain(screen);
        screen.SetFade(0.0f);
        Menus().mainMenu.SetFade(1.0f);
        // An index that no focused item has, so a value of 0 or more afterwards shows that the
        // menu was really entered.
        Menus().mainMenu.focus = -1;
        if (c.key >= 0) {
            input.Press(c.key);
        } else {
            input.Click(c.clickX, c.clickY);
        }
        screen.HandleInput();
        input.Clear();
        EXPECT_EQ(TheEngine().current, c.leaves ? static_cast<MLP*>(&Menus().mainMenu) : &screen);
        if (c.leaves) {
            // The main menu has moved from the stack to being current, so nothing is left below
            // it.
            EXPECT_TRUE(TheEngine().stack.empty());
            EXPECT_EQ(Menus().mainMenu.fade, 0.0f);
            EXPECT_GE(Menus().mainMenu.focus, 0) << "the main menu was entered";
        }
    }
}

// ----- A score enters the table ---------------------------------------------------------------

TEST_F(ResultScreens, AScoreEntersTheTableByRank) {
    // The new row takes its name from this setting, not from the call.
    PlayerNameSetting::Instance().Set(SharedString("Vega"));
    // Scores 100 down to 91.
    for (size_t i = 0; i < 10; ++i) SharedString::Format(App().highscores[i].score, "%d", 100 - static_cast<int>(i));
    // A copy, since each case changes the table and must start from the same one.
    const auto before = App().highscores;
    struct Case {
        const char* what;
        int32_t score;
        int32_t rank;
    };
    // A score goes above the first row it beats and below equal ones. The rows run 100, 99, 98,
    // 97, so 97 lands at index 4, and 92 equals row 8 and lands at 9. Rank 10 means it did not
    // enter.
    const Case cases[] = {
        {"equal to the lowest row stays out", 91, 10},
        {"below every row stays out", 4, 10},
        {"a top score", 150, 0},
        {"equal to row 3 goes below it", 97, 4},
        {"just above the lowest", 92, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App().highscores = before;
        Menus().highscores.newEntryRank = -1;
        // The kill count is the score that RecordHighscore enters.
        App().killCount = c.score;
        std::filesystem::remove(rig.tree.SettingsFile());
        EXPECT_EQ(app::RecordHighscore(App(), SharedString("F14")), c.rank);
        EXPECT_EQ(App().killCount, 0) << "the score is reset";
        const auto& rows = App().highscores;
        if (c.rank == 10) {
            // A score that stays out changes no row and must not cause a highlight either.
            EXPECT_EQ(rows, before);
            EXPECT_EQ(Menus().highscores.newEntryRank, -1);
        } else {
            // Rows above the new one stay in place and those below move down by one, so the old
            // last row drops out.
            for (int32_t r = 0; r < c.rank; ++r) EXPECT_EQ(rows[size_t(r)], before[size_t(r)]) << "row " << r;
            EXPECT_EQ(rows[size_t(c.rank)],
                      (HighscoreRow{SharedString("Vega"), SharedString(std::to_string(c.score).c_str()),
                                    SharedString("F14"), SharedString()}));
            for (int32_t r = c.rank + 1; r < 10; ++r) EXPECT_EQ(rows[size_t(r)], before[size_t(r - 1)]) << "row " << r;
            EXPECT_EQ(Menus().highscores.newEntryRank, c.rank);
        }
        SettingsRecord saved;
        // The file was removed before the call, so decoding it proves a save, also for a score
        // that did not enter the table.
        ASSERT_EQ(DecodeSettings(ReadBytes(rig.tree.SettingsFile()), saved), SettingsCheck::Ok) << "saved";
        for (size_t r = 0; r < 10; ++r) {
            EXPECT_EQ(saved.highscores[r].name, rows[r].name);
            EXPECT_EQ(saved.highscores[r].score, rows[r].score);
        }
    }
}

TEST_F(ResultScreens, EmptyAndUnreadableRowsCountAsZero) {
    // With every row blank, any score above 0 beats the whole table.
    for (HighscoreRow& row : App().highscores) row = HighscoreRow{};
    App().highscores[0].score = SharedString("lots");
    App().killCount = 1;
    EXPECT_EQ(app::RecordHighscore(App(), SharedString("F16")), 0) << "the first non-zero score";
    EXPECT_EQ(App().highscores[0].score, SharedString("1"));
    // The unreadable row is moved down like any other; it counts as 0 but is not thrown away.
    EXPECT_EQ(App().highscores[1].score, SharedString("lots"));
    // Set again because recording resets it. The first row now holds 1, so an equal score goes to
    // index 1.
    App().killCount = 1;
    EXPECT_EQ(app::RecordHighscore(App(), SharedString("F16")), 1) << "equal goes below";
}

TEST_F(ResultScreens, ALaterVisitHighlightsTheSameRowAndPlaysTheSameFanfare) {
    HighscoresScreen& screen = Menus().highscores;
    for (size_t i = 0; i < 10; ++i) SharedString::Format(App().highscores[i].score, "%d", 100 - static_cast<int>(i));
    // Equal to the second row, 99, so it goes below it to index 2 and earns the third fanfare.
    App().killCount = 99;
    ASSERT_EQ(app::RecordHighscore(App(), SharedString("F16")), 2);
    // The second round shows that leaving the table does not forget the rank, so highlight and
    // fanfare come back.
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        audio->played.clear();
        ShowOverMain(screen);
        screen.OnEnter();
        EXPECT_EQ(Played(), std::vector<std::string>{"HIGH3.WAV"});
        screen.SetFade(0.0f);
        sprites.drawn.clear();
        screen.Render();
        EXPECT_EQ(sprites.TextAt(209.0f, HighscoresScreen::RowY(2))->colour, (std::array<uint8_t, 4>{255, 64, 128, 160}));
        EXPECT_EQ(sprites.TextAt(209.0f, HighscoresScreen::RowY(3))->colour, White);
        // Left properly each time, so the second visit starts from the main menu again.
        input.Press(Key::Escape);
        screen.HandleInput();
        input.Clear();
        ASSERT_EQ(TheEngine().current, &Menus().mainMenu);
    }
}

TEST_F(ResultScreens, ASaveThatFailsMidwayKeepsTheOldTable) {
    for (size_t i = 0; i < 10; ++i) SharedString::Format(App().highscores[i].score, "%d", 100 - static_cast<int>(i));
    // Puts a complete file in place, the one that must survive the failed save.
    App().SaveSettings();
    const std::vector<uint8_t> before = ReadBytes(rig.tree.SettingsFile());
    // The file has to be well over the 100 byte limit set below, otherwise the save would fit and
    // not fail.
    ASSERT_GT(before.size(), 200u);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that the save can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // limit again.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    App().killCount = 500;
    const int32_t rank = app::RecordHighscore(App(), SharedString("F16"));
    // Lifted right after the call, before any check runs, because the limit applies to every file
    // the test process writes.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(rank, 0);
    EXPECT_EQ(ReadBytes(rig.tree.SettingsFile()), before) << "the old file, whole";
    SettingsRecord old;
    ASSERT_EQ(DecodeSettings(before, old), SettingsCheck::Ok);
    EXPECT_EQ(old.highscores[0].score, SharedString("100"));
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(rig.tree.SettingsFile().parent_path()))
        entries.push_back(e.path().filename().string());
    // Any partly written file would be listed here beside the settings file.
    EXPECT_EQ(entries, std::vector<std::string>{"Default.QMS"}) << "no temporary file left";
    EXPECT_EQ(App().highscores[0].score, SharedString("500")) << "kept in memory for the next save";
}

// ----- The multiplayer table ------------------------------------------------------------------

TEST_F(ResultScreens, TheMatchTableShowsKillsMinusDeathsInItsOrderWithTheOwnRowRed) {
    MPHighscoresScreen& screen = Menus().mpHighscores;
    // Kills and deaths of each player, with the names and fighter types in the same order. The
    // score shown is the difference: 5 - 2 = 3, 3 - 1 = 2 and 4 - 6 = -2, so it can be negative.
    screen.scores = {{5, 2}, {3, 1}, {4, 6}};
    screen.names = {SharedString("Ana"), SharedString("Bo"), SharedString("Cy")};
    screen.fighterTypes = {SharedString("F16"), SharedString("TORNADO"), SharedString("F14")};
    // An index from 0: the second row is the player's own and picks the second fanfare.
    screen.highlighted = 1;
    ShowOverMain(screen);
    screen.SetFade(1.0f);
    screen.OnEnter();
    EXPECT_EQ(Played(), std::vector<std::string>{"HIGH2.WAV"}) << "by the own row";
    screen.SetFade(0.0f);
    sprites.drawn.clear();
    screen.Render();
    const std::vector<std::array<std::string, 4>> rows = {
        {"1.", "Ana", "F16", "3"}, {"2.", "Bo", "TORNADO", "2"}, {"3.", "Cy", "F14", "-2"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const float y = HighscoresScreen::RowY(static_cast<int32_t>(i));
        // The columns differ from those of the single-player table, but the row heights are
        // shared.
        const float xs[4] = {110.0f, 180.0f, 410.0f, 580.0f};
        for (size_t col = 0; col < 4; ++col) {
            const ColourSprites::Drawn* cell = sprites.TextAt(xs[col], y);
            ASSERT_NE(cell, nullptr) << "row " << i << " column " << col;
            EXPECT_EQ(cell->text, rows[i][col]);
            // With alpha first, this is opaque red.
            EXPECT_EQ(cell->colour, i == 1 ? (std::array<uint8_t, 4>{255, 255, 0, 0}) : White);
        }
    }
    EXPECT_EQ(sprites.TextAt(110.0f, HighscoresScreen::RowY(3)), nullptr) << "one row per player";
    for (const auto& [key, x] :
         std::vector<std::pair<int32_t, float>>{{160, 110.0f}, {161, 180.0f}, {163, 410.0f}, {167, 580.0f}})
        EXPECT_EQ(sprites.TextAt(x, 150.0f)->text, std::string(Text(key).View()));

    audio->played.clear();
    // Past the three rows of this table; the fanfare goes by the index alone and places from the
    // fourth on share one.
    screen.highlighted = 7;
    screen.OnEnter();
    EXPECT_EQ(Played(), std::vector<std::string>{"HIGH4.WAV"});
}

TEST_F(ResultScreens, LeavingTheMatchTableClosesTheNetwork) {
    MPHighscoresScreen& screen = Menus().mpHighscores;
    app::GameScreen& game = *Menus().gameScreen;
    struct Case {
        const char* what;
        int key;
        int clickX;
        int clickY;
        bool leaves;
    };
    const Case cases[] = {
        {"Escape", Key::Escape, -1, -1, true},
        {"Backspace", Key::Backspace, -1, -1, true},
        {"Return", Key::Return, -1, -1, true},
        {"keypad Enter", Key::NumpadEnter, -1, -1, true},
        {"the back corner", -1, 20, 580, true},
        {"Space", Key::Space, -1, -1, false},
        {"elsewhere", -1, 300, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh client for each case, since leaving the table destroys it.
        game.netClient = std::make_unique<NetClient>();
        Menus().resumeItem->SetEnabled(true);
        // A game speed other than 1, so the return to 1 on leaving can be seen.
        rig.engine->timeScalar = 1.45f;
        ShowOverMain(screen);
        screen.SetFade(0.0f);
        if (c.key >= 0) {
            input.Press(c.key);
        } else {
            input.Click(c.clickX, c.clickY);
        }
        screen.HandleInput();
        input.Clear();
        EXPECT_EQ(TheEngine().current, c.leaves ? static_cast<MLP*>(&Menus().mainMenu) : &screen);
        // The client must be gone exactly when the table was left; a press that does not leave
        // keeps the connection.
        EXPECT_EQ(game.netClient == nullptr, c.leaves);
        EXPECT_EQ(Menus().resumeItem->IsEnabled(), !c.leaves);
        EXPECT_FLOAT_EQ(rig.engine->timeScalar, c.leaves ? 1.0f : 1.45f) << "the menus' settings";
    }
    // The last two cases stay on the table, so their client still exists and is closed before the
    // rig goes.
    game.CloseNetwork();
}

}  // namespace
}  // namespace zk
