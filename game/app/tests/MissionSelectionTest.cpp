// The mission selection and briefing screens over the headless game application: which mission
// items are enabled and focused, the map-kind picture of the focused mission, the briefing handed
// to the loading screen once per activation, the briefing's lines, picture and exits, unreadable
// mission files, and the console command that unlocks every mission.
#include "game/app/tests/PlayTestSupport.h"

#include "game/app/GameApp.h"
#include "game/app/MenuSystem.h"
#include "game/app/MissionSelectionScreen.h"
#include "game/mission/Mission.h"

#include "engine/base/Font.h"
#include "engine/base/SpriteFactory.h"
#include "engine/platform/EngineKeys.h"
#include "engine/render/Sprite.h"
#include "engine/ui/LinkItem.h"
#include "tools/writers/MissionWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zk {
namespace {

using playtest::PlayRig;

// Makes sprites only for the screens' pictures ("Menu\...Mission...") and the loading pictures
// the missions name ("Brief..."); the screens own what they get. Everything else gets none.
class NamedSprites final : public SpriteFactory {
public:
    // Takes over the global factory pointer for its own lifetime and keeps the previous one, which
    // the destructor puts back. Copying is deleted because a copy's destructor would reset the
    // pointer while the first object is still in use.
    NamedSprites() : saved_(SpriteFactory::instance) { SpriteFactory::instance = this; }
    ~NamedSprites() override { SpriteFactory::instance = saved_; }
    NamedSprites(const NamedSprites&) = delete;
    NamedSprites& operator=(const NamedSprites&) = delete;

    // Both ways of asking end in Get, so a picture counts in requests whichever call the screen
    // makes.
    Sprite* Load(const SharedString& name, const uint32_t*, bool useCache) override { return Get(name, useCache); }
    Sprite* Get(const SharedString& name, bool) override {
        const std::string n(name.View());
        // A search from the right that may only start at position 0 is a prefix test.
        // "Menu\LandMission.ZKT" passes by its prefix and the word Mission, "Brief0.ZKT" passes by
        // the test below, and any other name returns null without being counted.
        const bool screenPicture = n.rfind("Menu\\", 0) == 0 && n.find("Mission") != std::string::npos;
        if (!screenPicture && n.rfind("Brief", 0) != 0) return nullptr;
        ++requests[n];
        // The caller gets an owning raw pointer, and made keeps a second one only to recognise the
        // sprite later. A second request for the same name overwrites the entry, so NameOf then
        // knows the newer sprite and answers "" for the older.
        auto* sprite = new Sprite();
        made[n] = sprite;
        return sprite;
    }
    // The name the sprite was made for, "" for none of ours.
    std::string NameOf(const Sprite* sprite) const {
        // Compares addresses and never dereferences them, because the owner of a sprite may have
        // deleted it while its entry is still in the map.
        for (const auto& [name, made_sprite] : made)
            if (made_sprite == sprite) return name;
        return "";
    }

    // Requests per name, counted over the whole life of the factory. A test that loops over cases
    // must therefore compare with the count taken before its step, or use a name that is requested
    // in one place.
    std::map<std::string, int> requests;
    std::map<std::string, Sprite*> made;

private:
    SpriteFactory* saved_;
};

// Keys pressed this frame, mouse button 0 and the cursor, as the test sets them.
class ScriptedInput final : public InputFacility {
public:
    // Pressed and held are answered from the same set, so a key set by a test is both at once
    // until the set is cleared.
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    bool KeyDown(int key) override { return pressed.count(key) != 0; }
    bool MouseButtonPressed(int button) override { return button == 0 && click; }
    const CursorData* CursorPosition() const override { return &cursor; }
    std::set<int> pressed;
    bool click = false;
    CursorData cursor;
};

// The key of the lines mission i hands to the loading screen (kept apart from the screen's own).
int32_t HandedKey(int32_t i) { return 60000 + 100 * i; }

// Encodes a mission that has settings and an empty list under its root. Mission 1 gets briefing
// key 60100 and picture "Brief1.ZKT". The map kind is written unchecked, which lets a test store 3
// or -1.
std::vector<uint8_t> MissionBytes(int32_t i, int32_t mapKind) {
    MissionWriter writer;
    MissionSettingsFields fields;
    fields.briefingKey = HandedKey(i);
    fields.mapKind = mapKind;
    fields.loadingPicture = SharedString(("Brief" + std::to_string(i) + ".ZKT").c_str());
    MissionRecord* settings = writer.Settings(fields);
    return writer.EncodeMission(settings, writer.Root(settings, {}));
}

class MissionScreens : public ::testing::Test {
protected:
    MissionScreens() {
        // The flag is static and outlives a fixture, so a test that left it set would change the
        // outcome of the next one.
        app::MissionSelectionScreen::briefingHandedOver = false;
        play.rig.engine->input = &input;
        TextTable& texts = play.rig.engine->textTable;
        for (int32_t m = 0; m < 6; ++m) {
            for (int32_t k = 0; k < 20; ++k) {
                // Two separate blocks of twenty lines per mission: mission 0 has keys 31000 to
                // 31019 for the briefing screen and 60000 to 60019 for the handover, mission 5 has
                // 36000 and 60500 onwards. The differing texts show which block a drawn or handed
                // line came from.
                texts[(m + 31) * 1000 + k] = SharedString(("line " + std::to_string(m) + "." + std::to_string(k)).c_str());
                texts[HandedKey(m) + k] = SharedString(("handed " + std::to_string(m) + "." + std::to_string(k)).c_str());
            }
        }
        // The line the unlock command prints; its test counts how often this text appears in the
        // view.
        texts[1001] = SharedString("All missions open");
    }
    // Members are destroyed in reverse order, so input goes before the rig. The engine must point
    // at the rig's own keys again by then, or it would hold a dangling pointer while the rig is
    // torn down.
    ~MissionScreens() override { play.rig.engine->input = &play.keys; }

    app::MissionSelectionScreen& Selection() { return play.Menus().missionSelection; }
    app::MissionBriefingScreen& Briefing() { return play.Menus().missionBriefing; }
    Engine& TheEngine() { return *play.rig.engine; }

    // The files under Misc, listed again, with one item per mission as the menu tree adds them
    // (the menu system was built before the files existed and has none).
    void Install(const std::vector<std::vector<uint8_t>>& files) {
        // Names start at one while missions count from zero: index 0 becomes Mission01.YPM. Files
        // left from an earlier, longer list are not removed here, so a caller that installs fewer
        // must delete them first or the count check below fails.
        for (size_t i = 0; i < files.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Mission%02zu.YPM", i + 1);
            apptest::WriteBytes(play.rig.tree.Root() / "Misc" / name, files[i]);
        }
        Selection().LoadMissionList();
        ASSERT_EQ(Selection().MissionCount(), static_cast<int32_t>(files.size()));
        // Items of an earlier call must have been cleared by the caller. A failed ASSERT returns
        // from this helper only; the calling test carries on.
        ASSERT_EQ(Selection().ItemCount(), 0);
        for (int32_t i = 0; i < Selection().MissionCount(); ++i) {
            auto* item = new LinkItem(TheEngine().language.GetText(31000 + 1000 * i), &Briefing(),
                                      &app::MissionItemHandler::Instance(), play.App().fonts[1]);
            Selection().AddItem(item);
            item->SetPosition(Point{200, 164 + 16 * i}, false);
        }
    }
    void InstallValid(const std::vector<int32_t>& mapKinds) {
        std::vector<std::vector<uint8_t>> files;
        // The position in the list is the mission number and the value its map kind; an empty list
        // installs no files.
        for (size_t i = 0; i < mapKinds.size(); ++i) files.push_back(MissionBytes(static_cast<int32_t>(i), mapKinds[i]));
        Install(files);
    }

    // The main menu's single-player way in: the selection pushed over the main menu.
    void EnterSelection(int32_t highest) {
        // The unlocked mission has to be set before the push, because entering the screen is what
        // enables the items and picks the focus. Clearing the stack first leaves just the main
        // menu beneath the selection, however the previous case ended.
        play.App().highestUnlockedMission = highest;
        TheEngine().stack.clear();
        TheEngine().Switch(&play.Menus().mainMenu);
        TheEngine().Push(&Selection());
        Selection().SetFade(0.0f);
    }

    // One frame of the current state with these keys pressed.
    void Press(std::set<int> keys) {
        input.pressed = std::move(keys);
        // The state is remembered before the input is handled, so Update still goes to the screen
        // that got the keys even when they switched to another. The new screen gets its first
        // frame from the next call.
        MLP* current = TheEngine().current;
        current->HandleInput();
        current->Update();
        // Keys and click last for one call. A test that wants a click must set it after any
        // earlier Press, as this would wipe it out.
        input.pressed.clear();
        input.click = false;
        if (TheEngine().current != current) TheEngine().current->SetFade(0.0f);
    }

    // The names of the sprites of ours the screen draws in DrawItems, with where.
    std::vector<std::string> DrawnPictures(MenuScreen& screen, std::vector<std::pair<float, float>>* at = nullptr) {
        // The record is emptied before drawing and left filled afterwards, so callers can go on to
        // check the text entries of the same draw. A sprite that the factory did not make is
        // listed as "" and not dropped, which makes an unexpected picture fail the comparison.
        // Positions are appended to at in the same order as the names.
        play.sprites.drawn.clear();
        screen.DrawItems();
        std::vector<std::string> names;
        for (const auto& d : play.sprites.drawn) {
            if (d.what != "sprite") continue;
            names.push_back(sprites.NameOf(d.sprite));
            if (at) at->emplace_back(d.x, d.y);
        }
        return names;
    }

    std::vector<std::string> Handed() {
        std::vector<std::string> out;
        for (const SharedString& line : play.App().missionLoadingScreen.briefing) out.emplace_back(line.View());
        return out;
    }
    static std::vector<std::string> HandedLines(int32_t m) {
        std::vector<std::string> out;
        for (int k = 0; k < 20; ++k) out.push_back("handed " + std::to_string(m) + "." + std::to_string(k));
        return out;
    }

    // Being declared first it is also destroyed last, so the factory stays in place until the
    // screens in the rig are gone.
    NamedSprites sprites;  // before the rig: the screens fetch their pictures when built
    PlayRig play{0};
    ScriptedInput input;
};

TEST_F(MissionScreens, EntryEnablesTheUnlockedMissionsAndFocusesTheHighestThatExists) {
    struct Case {
        const char* name;
        int32_t missions;
        int32_t highest;
        std::vector<bool> enabled;
        int32_t focus;
    };
    // The focus is the smaller of the highest unlocked mission and the last index: with 7 unlocked
    // and three missions it is 2. An empty list gives -1.
    const Case cases[] = {
        {"first of five", 5, 0, {true, false, false, false, false}, 0},
        {"three of five", 5, 2, {true, true, true, false, false}, 2},
        {"an old settings file above the list", 3, 7, {true, true, true}, 2},
        {"no missions", 0, 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all cases, so items, focus and files are reset by hand. Without
        // deleting the files, the case with three missions would still list Mission04 and
        // Mission05 from the one before.
        Selection().items.clear();
        Selection().focus = -1;
        for (const auto& f : std::filesystem::directory_iterator(play.rig.tree.Root() / "Misc"))
            if (f.path().extension() == ".YPM") std::filesystem::remove(f.path());
        InstallValid(std::vector<int32_t>(static_cast<size_t>(c.missions), 0));
        EnterSelection(c.highest);
        std::vector<bool> enabled;
        for (int32_t i = 0; i < Selection().ItemCount(); ++i) enabled.push_back(Selection().Item(i)->IsEnabled());
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(Selection().focus, c.focus);
        for (int32_t i = 0; i < Selection().ItemCount(); ++i) EXPECT_EQ(Selection().Item(i)->IsFocused(), i == c.focus) << i;
        // A frame makes the focused mission the selected one; without one the selection stays.
        play.App().selectedMission = 99;
        Press({});
        EXPECT_EQ(play.App().selectedMission, c.focus >= 0 ? c.focus : 99);
    }
}

TEST_F(MissionScreens, ReturnOnTheFirstOfFiveOpensItsBriefingAndHandsItsLinesOnce) {
    InstallValid({0, 1, 2, 0, 1});
    EnterSelection(0);
    Press({Key::Return});
    ASSERT_EQ(TheEngine().current, &Briefing());
    EXPECT_EQ(play.App().selectedMission, 0);
    EXPECT_EQ(Briefing().mission, 0);
    // The loading screen got the file's own lines and loading picture, once.
    EXPECT_EQ(Handed(), HandedLines(0));
    // The count of picture requests shows that the handover ran once; the lines alone could not,
    // as a repeated handover might leave the same text.
    EXPECT_EQ(sprites.requests["Brief0.ZKT"], 1);
    // The flag is down again once the activation is over. That a later activation hands over anew
    // is checked by the test with two activations.
    EXPECT_FALSE(app::MissionSelectionScreen::briefingHandedOver);

    // The briefing screen shows keys 31000 to 31019 and the picture numbered 2.
    std::vector<std::pair<float, float>> at;
    EXPECT_EQ(DrawnPictures(Briefing(), &at), std::vector<std::string>{"Menu\\Mission2.ZKT"});
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(at[0], std::make_pair(655.0f, 302.0f));
    std::vector<std::string> lines;
    // Goes through the record that DrawnPictures left behind, skipping the picture already
    // checked.
    for (const auto& d : play.sprites.drawn) {
        if (d.what == "sprite") continue;
        lines.push_back(d.what);
        EXPECT_EQ(d.x, 65.0f);
        EXPECT_EQ(d.y, 220.0f + 14.0f * static_cast<float>(lines.size() - 1));
    }
    std::vector<std::string> expected;
    for (int k = 0; k < 20; ++k) expected.push_back("line 0." + std::to_string(k));
    EXPECT_EQ(lines, expected);
}

TEST_F(MissionScreens, TheBriefingShowsPictureMPlusTwoAndNoneFromNineteenOn) {
    // One mission is enough although numbers up to 40 are tried: OnEnter is called directly, and
    // picture and texts follow from the selected number alone. Picture 20, for mission 18, is the
    // last one shown.
    InstallValid({0});
    const struct {
        int32_t mission;
        std::vector<std::string> pictures;
    } cases[] = {{0, {"Menu\\Mission2.ZKT"}}, {5, {"Menu\\Mission7.ZKT"}}, {18, {"Menu\\Mission20.ZKT"}}, {19, {}}, {40, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mission);
        play.App().selectedMission = c.mission;
        Briefing().OnEnter();
        EXPECT_EQ(DrawnPictures(Briefing()), c.pictures);
        // Twenty lines either way, from the mission's own key block.
        ASSERT_EQ(play.sprites.drawn.size(), 20u + c.pictures.size());
        // Compared with what the language returns and not with a fixed text, because the fixture
        // fills keys for missions 0 to 5 only. Mission 40 looks up key 71000.
        EXPECT_EQ(play.sprites.drawn[0].what, std::string(TheEngine().language.GetText((c.mission + 31) * 1000).View()));
    }
}

TEST_F(MissionScreens, MovingTheFocusChangesTheMapPictureAtOnce) {
    // The kinds differ from the indices on purpose of the check: kind 0 is sky, 1 is land and 2 is
    // sea, so mission 2 must show land. A picture chosen by index instead of kind would fail here.
    InstallValid({2, 0, 1});
    EnterSelection(2);
    Press({});
    std::vector<std::pair<float, float>> at;
    EXPECT_EQ(DrawnPictures(Selection(), &at), std::vector<std::string>{"Menu\\LandMission.ZKT"});
    EXPECT_EQ(at, (std::vector<std::pair<float, float>>{{569.0f, 219.0f}}));
    const struct {
        int key;
        int32_t focus;
        const char* picture;
    } steps[] = {{Key::Up, 1, "Menu\\SkyMission.ZKT"}, {Key::Up, 0, "Menu\\SeaMission.ZKT"}, {Key::Down, 1, "Menu\\SkyMission.ZKT"}};
    for (const auto& s : steps) {
        Press({s.key});
        EXPECT_EQ(Selection().focus, s.focus);
        EXPECT_EQ(play.App().selectedMission, s.focus);
        EXPECT_EQ(DrawnPictures(Selection()), std::vector<std::string>{s.picture});
    }
    EXPECT_EQ(TheEngine().current, &Selection()) << "nothing activated";
    // Moving the focus selects a mission but hands nothing over; that takes an activation.
    EXPECT_TRUE(play.App().missionLoadingScreen.briefing.empty());
}

TEST_F(MissionScreens, TwoActivationsHandTheBriefingOnceEach) {
    InstallValid({0, 1, 2});
    EnterSelection(2);
    Press({Key::Return});
    ASSERT_EQ(TheEngine().current, &Briefing());
    EXPECT_EQ(Handed(), HandedLines(2));
    // Back from the briefing, one up, Return again.
    Press({Key::Escape});
    ASSERT_EQ(TheEngine().current, &Selection());
    Press({Key::Up});
    Press({Key::Return});
    ASSERT_EQ(TheEngine().current, &Briefing());
    EXPECT_EQ(Briefing().mission, 1);
    // Exactly the twenty lines of mission 1, so the second handover replaced the lines of mission
    // 2 and did not append to them.
    EXPECT_EQ(Handed(), HandedLines(1));
    EXPECT_EQ(sprites.requests["Brief2.ZKT"], 1);
    EXPECT_EQ(sprites.requests["Brief1.ZKT"], 1);
    EXPECT_FALSE(app::MissionSelectionScreen::briefingHandedOver);
}

TEST_F(MissionScreens, TheBriefingLeadsOnToThePilotsOrBackToTheSelection) {
    InstallValid({0, 1});
    const struct {
        const char* name;
        std::set<int> keys;
        bool click;
        CursorData cursor;
        bool toPilots;  // else back to the selection; neither when stays
        bool stays;
    } cases[] = {
        {"Return", {Key::Return}, false, {}, true, false},
        {"pad Enter", {Key::NumpadEnter}, false, {}, true, false},
        {"Escape", {Key::Escape}, false, {}, false, false},
        {"Backspace", {Key::Backspace}, false, {}, false, false},
        {"click on the continue zone", {}, true, {790, 580}, true, false},
        {"click on the back zone", {}, true, {20, 560}, false, false},
        {"click just outside the back zone", {}, true, {64, 568}, false, true},
        {"nothing", {}, false, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnterSelection(1);
        Press({Key::Return});
        ASSERT_EQ(TheEngine().current, &Briefing());
        // Set only now because the Press that opened the briefing clears the click at its end.
        input.click = c.click;
        input.cursor = c.cursor;
        Press(c.keys);
        // A case that stays takes precedence over toPilots. The casts give the branches of the
        // conditional one common pointer type.
        MLP* expected = c.stays ? static_cast<MLP*>(&Briefing())
                                : c.toPilots ? static_cast<MLP*>(&play.Menus().singlePlayer)
                                             : static_cast<MLP*>(&Selection());
        EXPECT_EQ(TheEngine().current, expected);
        if (c.toPilots) {
            // The briefing was switched away: the pilots' back lands on the selection.
            TheEngine().Pop();
            EXPECT_EQ(TheEngine().current, &Selection());
        }
    }
}

TEST_F(MissionScreens, EscapeBackspaceOrTheBackZoneLeaveTheSelectionForTheMainMenu) {
    InstallValid({0});
    const struct {
        std::set<int> keys;
        bool click;
        CursorData cursor;
    } cases[] = {{{Key::Escape}, false, {}}, {{Key::Backspace}, false, {}}, {{}, true, {32, 568}}};
    for (const auto& c : cases) {
        EnterSelection(0);
        input.click = c.click;
        input.cursor = c.cursor;
        Press(c.keys);
        EXPECT_EQ(TheEngine().current, &play.Menus().mainMenu);
    }
}

TEST_F(MissionScreens, AMissionThatCannotBeReadIsDisabledAndShowsNothing) {
    // A readable file for mission 1, cut to its first 20 bytes in one of the cases below.
    const std::vector<uint8_t> good = MissionBytes(1, 0);
    MissionWriter other;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool read;  // the settings were read (only the map kind is wrong)
    } cases[] = {
        {"empty file", {}, false},
        {"cut inside the settings", std::vector<uint8_t>(good.begin(), good.begin() + 20), false},
        {"unknown class", {1, 0, 0, 0, 200, 0, 0, 0}, false},
        {"an action first", other.Encode({other.EndMission(1, 0, true)}), false},
        {"map kind 3", MissionBytes(1, 3), true},
        {"map kind -1", MissionBytes(1, -1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Selection().items.clear();
        Selection().focus = -1;
        // Every case writes the same three file names, so only the items and the focus need
        // resetting. The doubtful mission sits between two good ones, which shows that it does not
        // affect its neighbours.
        Install({MissionBytes(0, 1), c.bytes, MissionBytes(2, 2)});
        // Mission 1 is the highest unlocked, but cannot be played: mission 0 takes the focus.
        EnterSelection(1);
        EXPECT_TRUE(Selection().Item(0)->IsEnabled());
        EXPECT_FALSE(Selection().Item(1)->IsEnabled());
        // This one is readable but lies above the highest unlocked mission, a different reason
        // from that of item 1.
        EXPECT_FALSE(Selection().Item(2)->IsEnabled());
        EXPECT_EQ(Selection().focus, 0);
        // Selected anyway: no map picture; an entry left empty hands nothing to the loading screen.
        play.App().selectedMission = 1;
        EXPECT_TRUE(DrawnPictures(Selection()).empty());
        play.App().missionLoadingScreen.briefing.clear();
        // The counter runs on through all cases, so the check below measures the difference from
        // here.
        const int requested = sprites.requests["Brief1.ZKT"];
        // The item is disabled, so the focus is set by hand and the handler called directly. Two
        // values in a row must still give a single handover. With only the map kind wrong the
        // settings were read and the twenty lines and picture are handed over; with an unreadable
        // file nothing is.
        Selection().focus = 1;
        app::MissionItemHandler::Instance().SetValue(ItemValue(0));
        app::MissionItemHandler::Instance().SetValue(ItemValue(1));
        EXPECT_FALSE(app::MissionSelectionScreen::briefingHandedOver);
        EXPECT_EQ(Handed(), c.read ? HandedLines(1) : std::vector<std::string>{});
        EXPECT_EQ(sprites.requests["Brief1.ZKT"], requested + (c.read ? 1 : 0));
        // Unlocking everything leaves it disabled.
        app::UnlockAllMissionsCommand(SharedString("UNLOCK")).Execute(SharedString());
        // The index of the last mission in the list, 3 - 1 = 2; the mission that cannot be played
        // still counts.
        EXPECT_EQ(play.App().highestUnlockedMission, 2);
        EXPECT_TRUE(Selection().Item(0)->IsEnabled());
        EXPECT_FALSE(Selection().Item(1)->IsEnabled());
        EXPECT_TRUE(Selection().Item(2)->IsEnabled());
    }
}

TEST_F(MissionScreens, TheUnlockCommandOpensEveryMissionOnceAndNeverStoresMinusOne) {
    const struct {
        const char* name;
        int32_t missions;
        int32_t highest;
        int32_t after;
        bool acts;  // prints the line, saves, enables every item
    } cases[] = {
        {"first of five", 5, 0, 4, true},
        {"all open already", 5, 4, 4, false},
        {"an old settings file above the list", 3, 7, 2, true},
        {"no missions", 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Selection().items.clear();
        for (const auto& f : std::filesystem::directory_iterator(play.rig.tree.Root() / "Misc"))
            if (f.path().extension() == ".YPM") std::filesystem::remove(f.path());
        InstallValid(std::vector<int32_t>(static_cast<size_t>(c.missions), 1));
        EnterSelection(c.highest);
        // Removed after entering and just before the command, so that a settings file found
        // afterwards can only have been saved by the command. The view is cleared for the same
        // reason.
        std::filesystem::remove(play.rig.tree.SettingsFile());
        play.rig.view.Clear();

        app::UnlockAllMissionsCommand(SharedString("UNLOCK")).Execute(SharedString("ignored"));
        EXPECT_EQ(play.App().highestUnlockedMission, c.after);
        const std::vector<std::string> lines = play.rig.view.Texts();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "All missions open"), c.acts ? 1 : 0);
        EXPECT_EQ(std::filesystem::exists(play.rig.tree.SettingsFile()), c.acts);
        // When the command does not act, the items keep the state they got on entry, which for
        // five open missions is all enabled.
        for (int32_t i = 0; i < Selection().ItemCount(); ++i)
            EXPECT_EQ(Selection().Item(i)->IsEnabled(), c.acts || i <= c.highest) << i;
    }
}

}  // namespace
}  // namespace zk
