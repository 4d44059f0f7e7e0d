// The program's settings and menus as a player meets them, on the program's own code over the
// generated data tree, headless, driven only by SDL events through the engine's frame: options
// changed in the menus (volume, texture detail, control scheme) take effect at once and are there
// again after a restart; a settings file damaged on purpose starts the program with the defaults;
// every front-end screen is reached from the main menu and left again with Escape.
//
// The pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "settings_audio_changed": the audio menu with the effects volume slider pulled to the left;
// "settings_audio_after_restart": the same menu after a restart, the slider where it was left;
// "settings_audio_after_damage": the audio menu after a start on a damaged file, the slider back
//     in the middle;
// "settings_controls_keyboard_offered", "settings_controls_keyboard_in_use",
// "settings_controls_keyboard_after_restart": the controls screen's keyboard page, its scheme
//     line under the tabs offering the scheme (dimmer), then saying it is in use (white), and
//     after the restart saying so still;
// "menus_options", "menus_video", "menus_audio", "menus_controls_keyboard", "menus_highscores",
// "menus_multiplayer": each screen of the walk as it first shows.
#include "game/e2e/FrontEndRig.h"

#include "game/app/Settings.h"
#include "game/app/SettingsFile.h"

#include "engine/render/D3D8TextureManager.h"
#include "engine/services/EngineServices.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/SliderItem.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zk {
namespace {

using frontendtest::Width;

class EndToEndSettings : public frontendtest::FrontEndRig {
protected:
    void SetUp() override {
        frontendtest::FrontEndRig::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(OnTheMainMenu());
    }

    void Picture(const std::string& name) {
        MoveTo(Width - 5, 5);
        Frame();
        const RenderFacility::PixelArray pixels = Capture();
        ASSERT_EQ(pixels.size(), size_t(frontendtest::Width) * frontendtest::Height);
        testing::SavePpm("pictures", name, pixels, frontendtest::Width, frontendtest::Height);
    }

    // The brightness of the controls screen's scheme line, its picture written.
    std::vector<int> SchemeLine(const std::string& name) {
        Picture(name);
        const RenderFacility::PixelArray pixels = Capture();
        const auto& strip = app::ControlsScreen::SchemeStrip;
        std::vector<int> line;
        for (int y = strip.y0 - 4; y < strip.y1 + 10; ++y)
            for (int x = strip.x0; x < strip.x1; ++x) line.push_back(frontendtest::Luma(pixels[size_t(y) * Width + size_t(x)]));
        return line;
    }
    // How unlike two such lines are: the mean difference of their pixels' brightness.
    static double Unlike(const std::vector<int>& a, const std::vector<int>& b) {
        double sum = 0.0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(a[i] - b[i]);
        return a.empty() ? 0.0 : sum / double(a.size());
    }

    MenuScreen& Options() { return menus_->optionsMenu; }
    static float EffectsVolume() { return EffectsVolumeSetting::Instance().Get(); }
    int32_t TextureDetailInUse() { return facility_->textureManager ? facility_->textureManager->maxMipLevel : -1; }

    // The effects volume slider (the audio menu's first item) held to the left for a few frames.
    void LowerEffectsVolume() {
        ASSERT_NO_FATAL_FAILURE(Follow(Options(), menus_->audioMenu, "audio menu"));
        ASSERT_TRUE(FocusItem(menus_->audioMenu, 0));
        ASSERT_NE(dynamic_cast<SliderItem*>(menus_->audioMenu.Item(0)), nullptr);
        Key(Key::Left, true);
        Frames(3);
        Key(Key::Left, false);
        Frame();
    }

    SettingsRecord SavedSettings() {
        std::vector<uint8_t> bytes;
        SettingsRecord saved;
        EXPECT_TRUE(ReadWholeFile(SettingsFilePath(), bytes)) << "no settings file";
        EXPECT_EQ(DecodeSettings(bytes, saved), SettingsCheck::Ok);
        return saved;
    }
    static void WriteFile(const std::vector<uint8_t>& bytes) {
        std::ofstream(SettingsFilePath(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(EndToEndSettings, OptionsChangedInTheMenusTakeEffectAndSurviveARestart) {
    ASSERT_EQ(EffectsVolume(), 0.5f) << "the default";
    ASSERT_EQ(TextureDetailSetting::Instance().Get(), 0) << "the default";
    ASSERT_EQ(app_->controlScheme, 0) << "the default";
    ASSERT_NE(facility_->textureManager, nullptr);
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->mainMenu, Options(), "options menu"));

    // Controls: the keyboard tab, then a click on the scheme strip makes the keyboard the
    // scheme in use; the page's scheme line then says so. The scheme goes into the settings file
    // with its next save (here the changed settings below write it).
    ASSERT_NO_FATAL_FAILURE(Follow(Options(), menus_->controls, "controls screen"));
    const auto& tab = app::ControlsScreen::Tabs[app::ControlsScreen::KeyboardPage];
    MoveTo((tab.x0 + tab.x1) / 2, (tab.y0 + tab.y1) / 2);
    Click();
    EXPECT_EQ(menus_->controls.currentPage, app::ControlsScreen::KeyboardPage);
    const std::vector<int> offered = SchemeLine("settings_controls_keyboard_offered");
    const auto& strip = app::ControlsScreen::SchemeStrip;
    MoveTo((strip.x0 + strip.x1) / 2, (strip.y0 + strip.y1) / 2);
    Click();
    EXPECT_EQ(app_->controlScheme, app::ControlsScreen::KeyboardPage);
    const std::vector<int> inUse = SchemeLine("settings_controls_keyboard_in_use");
    ASSERT_GT(Unlike(offered, inUse), 8.0) << "the scheme line does not change when the scheme is chosen";
    ASSERT_NO_FATAL_FAILURE(EscapeTo(Options(), "the options menu"));

    // Audio: the effects volume, heard at once by the menu sounds and the game's effects.
    ASSERT_NO_FATAL_FAILURE(LowerEffectsVolume());
    const float lowered = EffectsVolume();
    EXPECT_GT(lowered, 0.05f);
    EXPECT_LT(lowered, 0.45f) << "the slider held to the left";
    EXPECT_EQ(MenuSoundGroup.GetVolume(), lowered);
    EXPECT_EQ(EffectsGroup().GetVolume(), lowered);
    ASSERT_NO_FATAL_FAILURE(Picture("settings_audio_changed"));
    ASSERT_NO_FATAL_FAILURE(EscapeTo(Options(), "the options menu"));

    // Video: Return on the texture detail steps it to the next entry; the textures use it.
    ASSERT_NO_FATAL_FAILURE(Follow(Options(), menus_->videoMenu, "video menu"));
    ASSERT_TRUE(FocusItem(menus_->videoMenu, 2));
    Tap(Key::Return);
    EXPECT_EQ(TextureDetailSetting::Instance().Get(), 1);
    EXPECT_EQ(TextureDetailInUse(), 1);
    ASSERT_NO_FATAL_FAILURE(EscapeTo(Options(), "the options menu"));
    ASSERT_NO_FATAL_FAILURE(EscapeTo(menus_->mainMenu, "the main menu"));

    // Saved as they were made.
    const SettingsRecord saved = SavedSettings();
    EXPECT_EQ(saved.effectsVolume, lowered);
    EXPECT_EQ(saved.textureDetail, 1);
    EXPECT_EQ(saved.controlScheme, app::ControlsScreen::KeyboardPage);

    // The program again: the new one starts from its defaults and reads the file.
    Restart();
    ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the new main menu never faded in";
    EXPECT_EQ(EffectsVolume(), lowered);
    EXPECT_EQ(MenuSoundGroup.GetVolume(), lowered) << "in effect after the restart";
    EXPECT_EQ(EffectsGroup().GetVolume(), lowered) << "in effect after the restart";
    EXPECT_EQ(TextureDetailSetting::Instance().Get(), 1);
    EXPECT_EQ(TextureDetailInUse(), 1) << "in effect after the restart";
    EXPECT_EQ(app_->controlScheme, app::ControlsScreen::KeyboardPage) << "the scheme in use after the restart";
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->mainMenu, Options(), "options menu"));
    ASSERT_NO_FATAL_FAILURE(Follow(Options(), menus_->audioMenu, "audio menu"));
    ASSERT_NO_FATAL_FAILURE(Picture("settings_audio_after_restart"));
    ASSERT_NO_FATAL_FAILURE(EscapeTo(Options(), "the options menu"));
    // The keyboard page's scheme line says the scheme is in use, as it did when it was chosen.
    ASSERT_NO_FATAL_FAILURE(Follow(Options(), menus_->controls, "controls screen"));
    Tap(Key::Tab);
    ASSERT_EQ(menus_->controls.currentPage, app::ControlsScreen::KeyboardPage);
    const std::vector<int> after = SchemeLine("settings_controls_keyboard_after_restart");
    EXPECT_LT(Unlike(after, inUse), Unlike(after, offered) / 4.0)
        << "after the restart the keyboard page does not show its scheme in use";
}

TEST_F(EndToEndSettings, ADamagedSettingsFileStartsTheProgramWithTheDefaults) {
    // A valid file with a changed volume, made through the menus.
    ASSERT_NO_FATAL_FAILURE(Follow(menus_->mainMenu, Options(), "options menu"));
    ASSERT_NO_FATAL_FAILURE(LowerEffectsVolume());
    ASSERT_LT(EffectsVolume(), 0.45f);
    ASSERT_NO_FATAL_FAILURE(EscapeTo(Options(), "the options menu"));
    // The setting is written once its screen is left.
    std::vector<uint8_t> good;
    ASSERT_TRUE(ReadWholeFile(SettingsFilePath(), good));
    ASSERT_GT(good.size(), size_t(64));
    ASSERT_NO_FATAL_FAILURE(EscapeTo(menus_->mainMenu, "the main menu"));
    const std::string defaultName(PlayerNameSetting::Instance().Get().View());

    struct Damage {
        const char* what;
        std::function<std::vector<uint8_t>(std::vector<uint8_t>)> apply;
    };
    const Damage damages[] = {
        {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>{}; }},
        {"cut after the header", [](std::vector<uint8_t> b) { b.resize(12); return b; }},
        {"cut in the middle", [](std::vector<uint8_t> b) { b.resize(b.size() / 2); return b; }},
        {"one byte short", [](std::vector<uint8_t> b) { b.pop_back(); return b; }},
        {"garbage", [](std::vector<uint8_t> b) {
             uint32_t x = 2463534242u;
             for (uint8_t& byte : b) {
                 x ^= x << 13;
                 x ^= x >> 17;
                 x ^= x << 5;
                 byte = uint8_t(x);
             }
             return b;
         }},
        {"wrong magic", [](std::vector<uint8_t> b) { b[0] = 'X'; b[1] = 'Y'; return b; }},
        {"wrong version", [](std::vector<uint8_t> b) { b[4] ^= 0x7F; b[5] ^= 0x7F; return b; }},
    };
    bool first = true;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        WriteFile(damage.apply(good));
        Restart();
        ASSERT_TRUE(FadeIn(menus_->mainMenu)) << "the main menu never faded in";
        EXPECT_EQ(EffectsVolume(), 0.5f);
        EXPECT_EQ(MenuSoundGroup.GetVolume(), 0.5f);
        EXPECT_EQ(TextureDetailSetting::Instance().Get(), 0);
        EXPECT_EQ(app_->controlScheme, 0);
        EXPECT_EQ(app_->highestUnlockedMission, 0);
        EXPECT_EQ(std::string(PlayerNameSetting::Instance().Get().View()), defaultName);
        if (first) {
            // The menus still work, and show the default.
            ASSERT_NO_FATAL_FAILURE(Follow(menus_->mainMenu, Options(), "options menu"));
            ASSERT_NO_FATAL_FAILURE(Follow(Options(), menus_->audioMenu, "audio menu"));
            ASSERT_NO_FATAL_FAILURE(Picture("settings_audio_after_damage"));
            ASSERT_NO_FATAL_FAILURE(EscapeTo(Options(), "the options menu"));
            ASSERT_NO_FATAL_FAILURE(EscapeTo(menus_->mainMenu, "the main menu"));
        }
        first = false;
    }

    // The good file again: read as before.
    WriteFile(good);
    Restart();
    ASSERT_TRUE(FadeIn(menus_->mainMenu));
    EXPECT_LT(EffectsVolume(), 0.45f) << "a good file is read after damaged ones";
}

TEST_F(EndToEndSettings, EveryScreenOfTheMenusIsReachedAndLeftWithEscape) {
    MenuScreen& main = menus_->mainMenu;

    // Options and its three pages of settings.
    ASSERT_NO_FATAL_FAILURE(Follow(main, Options(), "options menu"));
    ASSERT_NO_FATAL_FAILURE(Picture("menus_options"));
    ASSERT_NO_FATAL_FAILURE(Follow(Options(), menus_->videoMenu, "video menu"));
    ASSERT_NO_FATAL_FAILURE(Picture("menus_video"));
    ASSERT_NO_FATAL_FAILURE(EscapeTo(Options(), "the options menu"));
    ASSERT_NO_FATAL_FAILURE(Follow(Options(), menus_->audioMenu, "audio menu"));
    ASSERT_NO_FATAL_FAILURE(Picture("menus_audio"));
    ASSERT_NO_FATAL_FAILURE(EscapeTo(Options(), "the options menu"));
    ASSERT_NO_FATAL_FAILURE(Follow(Options(), menus_->controls, "controls screen"));
    app::ControlsScreen& controls = menus_->controls;
    EXPECT_EQ(controls.currentPage, app::ControlsScreen::MousePage);
    // Tab steps through the pages and round again.
    for (int32_t page : {app::ControlsScreen::KeyboardPage, app::ControlsScreen::JoystickPage,
                         app::ControlsScreen::MousePage, app::ControlsScreen::KeyboardPage}) {
        Tap(Key::Tab);
        EXPECT_EQ(controls.currentPage, page);
    }
    ASSERT_NO_FATAL_FAILURE(Picture("menus_controls_keyboard"));
    // A click on a tab shows its page.
    const auto& tab = app::ControlsScreen::Tabs[app::ControlsScreen::JoystickPage];
    MoveTo((tab.x0 + tab.x1) / 2, (tab.y0 + tab.y1) / 2);
    Click();
    EXPECT_EQ(controls.currentPage, app::ControlsScreen::JoystickPage);
    EXPECT_EQ(app_->controlScheme, 0) << "a tab alone changes no scheme";
    ASSERT_NO_FATAL_FAILURE(EscapeTo(Options(), "the options menu"));
    // The back item with Return as well as with Escape.
    ASSERT_TRUE(FocusItem(Options(), Options().ItemCount() - 1));
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(main)) << "the back item: no main menu";

    // The highscores.
    ASSERT_NO_FATAL_FAILURE(Follow(main, menus_->highscores, "highscores"));
    ASSERT_NO_FATAL_FAILURE(Picture("menus_highscores"));
    ASSERT_NO_FATAL_FAILURE(EscapeTo(main, "the main menu"));

    // The single-player way: selection, briefing, back, briefing, pilot choice, back to the
    // selection and out.
    ASSERT_NO_FATAL_FAILURE(Follow(main, menus_->missionSelection, "mission selection"));
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "Return on a mission: no briefing";
    ASSERT_NO_FATAL_FAILURE(EscapeTo(menus_->missionSelection, "the mission selection"));
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->missionBriefing)) << "Return on a mission: no briefing";
    Tap(Key::Return);
    ASSERT_TRUE(FadeIn(menus_->singlePlayer)) << "Return on the briefing: no single-player screen";
    ASSERT_NO_FATAL_FAILURE(EscapeTo(menus_->missionSelection, "the mission selection"));
    // The briefing's back switched to the selection, which so lies once more below itself: the
    // next Escape enters it again, the one after leaves for the main menu.
    ASSERT_EQ(engine_->stack.size(), size_t(2));
    ASSERT_NO_FATAL_FAILURE(EscapeTo(menus_->missionSelection, "the mission selection"));
    ASSERT_EQ(engine_->stack.size(), size_t(1));
    ASSERT_NO_FATAL_FAILURE(EscapeTo(main, "the main menu"));

    // The multiplayer session list.
    ASSERT_NO_FATAL_FAILURE(Follow(main, menus_->mpSelect, "session list"));
    ASSERT_NO_FATAL_FAILURE(Picture("menus_multiplayer"));
    ASSERT_NO_FATAL_FAILURE(EscapeTo(main, "the main menu"));

    // Nothing was started on the way, and the main menu is the only screen.
    EXPECT_TRUE(engine_->stack.empty());
    EXPECT_EQ(engine_->current, &main);
    EXPECT_FALSE(menus_->resumeItem->IsEnabled());
    EXPECT_EQ(app_->profile, nullptr);
}

}  // namespace
}  // namespace zk
