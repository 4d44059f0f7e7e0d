// The menus of the menu tree over the generated data tree on the OpenGL device, headless. The
// pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "menu_main": the six main-menu items on their curve over "Menu.ZKT", resume dimmed;
// "menu_options": video, audio, controls and back on the first four points of the curve;
// "menu_video": "Video.ZKT" with its eight items in the column from (135, 162), the view distance
//     slider's bar and the lists' values right of the labels;
// "menu_audio": "Audio.ZKT" with five volume sliders and the back item.
#include "game/app/tests/ScreenPictureRig.h"

#include "engine/platform/InputFacility.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/ListItem.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zk {
namespace {

// The rig, its picture size and its pixel helpers.
using namespace apptest;

// No keys; the cursor parked in the corner, off every item.
class NoKeys final : public InputFacility {
public:
    NoKeys() { cursor.x = cursor.y = 2; }
    bool KeyDown(int) override { return false; }
    bool KeyPressed(int) override { return false; }
    const CursorData* CursorPosition() const override { return &cursor; }
    CursorData cursor;
};

class MenuPictures : public ScreenPictureRig {
protected:
    MenuPictures() : ScreenPictureRig({.marker = "Menu/Video.ZKT", .configName = "zkmenus_", .input = &keys_}) {}

    // The menu entered and faded in, drawn once and captured.
    RenderFacility::PixelArray Picture(MenuScreen& menu, const std::string& name) {
        engine_->Switch(&menu);
        // The screen that was left fades out, then this one fades in.
        for (int frame = 0; frame < 100 && (menu.fade > 0.0f || (engine_->previous && engine_->previous->fade < 1.0f));
             ++frame)
            menu.Update();
        EXPECT_EQ(menu.fade, 0.0f);
        const RenderFacility::PixelArray pixels = Capture(&menu);
        testing::SavePpm("pictures", name, pixels, Width, Height);
        return pixels;
    }
    // Bright pixels inside the item's label.
    static int LabelPixels(const RenderFacility::PixelArray& p, const MenuItem* item, int luma) {
        const int x = item->widgetRect.left;
        const int y = item->widgetRect.top;
        const int w = ui::TextWidth(item->font, item->label);
        const int h = ui::LineHeight(item->font);
        return Bright(p, x, y, std::min(x + w, Width), std::min(y + h, Height), luma);
    }

    NoKeys keys_;
};

// Every label and list entry of the menus comes from the English file (none is the language
// layer's placeholder), and the unlock command's name is one upper-case word.
TEST_F(MenuPictures, TheEnglishFileNamesEveryItem) {
    std::vector<MenuScreen*> menus = {&menus_->mainMenu, &menus_->optionsMenu, &menus_->videoMenu,
                                      &menus_->audioMenu, &menus_->mpSelect,   &menus_->mpStart};
    for (MenuScreen* menu : menus) {
        for (int32_t i = 0; i < menu->ItemCount(); ++i) {
            const MenuItem* item = menu->Item(i);
            std::vector<SharedString> texts = {item->label};
            for (const MenuItem::TextLine& line : item->textLines) texts.push_back(line.text);
            if (const auto* list = dynamic_cast<const ListItem*>(item))
                texts.insert(texts.end(), list->values.begin(), list->values.end());
            for (const SharedString& text : texts)
                EXPECT_EQ(text.View().find("Undefined key"), std::string_view::npos) << menu->name.View() << " " << i;
        }
    }
    const std::string_view command = menus_->unlockCommand->name.View();
    ASSERT_FALSE(command.empty());
    for (char c : command) EXPECT_TRUE(c >= 'A' && c <= 'Z') << command;
    EXPECT_EQ(engine_->language.GetText(1001).View().find("Undefined key"), std::string_view::npos);
}

TEST_F(MenuPictures, MainOptionsVideoAndAudioMenus) {
    // The focused item pulses and is left out of the label checks.
    // Main menu: every label on its point; resume (disabled) dimmer than the others.
    const RenderFacility::PixelArray main = Picture(menus_->mainMenu, "menu_main");
    for (int32_t i = 0; i < menus_->mainMenu.ItemCount(); ++i) {
        if (i == 2 || i == menus_->mainMenu.focus) continue;
        EXPECT_GT(LabelPixels(main, menus_->mainMenu.Item(i), 170), 20) << "main item " << i;
    }
    EXPECT_EQ(LabelPixels(main, menus_->resumeItem, 200), 0) << "resume is dimmed";

    const RenderFacility::PixelArray options = Picture(menus_->optionsMenu, "menu_options");
    for (int32_t i = 0; i < menus_->optionsMenu.ItemCount(); ++i)
        if (i != menus_->optionsMenu.focus) EXPECT_GT(LabelPixels(options, menus_->optionsMenu.Item(i), 170), 20) << "options item " << i;

    // Video: the column of labels (the adapter list is shown disabled, dimmed).
    const RenderFacility::PixelArray video = Picture(menus_->videoMenu, "menu_video");
    for (int32_t i = 0; i < menus_->videoMenu.ItemCount(); ++i) {
        if (i == 0 || i == menus_->videoMenu.focus) continue;
        EXPECT_GT(LabelPixels(video, menus_->videoMenu.Item(i), 150), 20) << "video item " << i;
    }
    // Audio: five slider bars 250 right of their labels, none on the back row.
    const RenderFacility::PixelArray audio = Picture(menus_->audioMenu, "menu_audio");
    for (int32_t i = 0; i < menus_->audioMenu.ItemCount(); ++i) {
        const MenuItem* item = menus_->audioMenu.Item(i);
        if (i != menus_->audioMenu.focus) EXPECT_GT(LabelPixels(audio, item, 150), 20) << "audio item " << i;
        const int barX = item->widgetRect.left + 252;
        const int barY = item->widgetRect.top + 4;
        EXPECT_EQ(Bright(audio, barX, barY, barX + 20, barY + 8, 90) > 20, i < 5) << "audio bar " << i;
    }
    // The video and audio pictures are their own, not the main menu's.
    int differing = 0;
    for (int y = 250; y < 420; y += 2)
        for (int x = 620; x < 790; x += 2) differing += std::abs(Luma(At(video, x, y)) - Luma(At(main, x, y))) > 20;
    EXPECT_GT(differing, 200) << "Video.ZKT differs from Menu.ZKT right of the panel";
    differing = 0;
    for (int y = 250; y < 420; y += 2)
        for (int x = 620; x < 790; x += 2) differing += std::abs(Luma(At(audio, x, y)) - Luma(At(video, x, y))) > 20;
    EXPECT_GT(differing, 200) << "Audio.ZKT differs from Video.ZKT";
}

}  // namespace
}  // namespace zk
