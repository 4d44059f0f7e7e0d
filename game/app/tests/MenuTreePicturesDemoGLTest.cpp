// The menus of the menu tree over the generated data tree on the OpenGL device, headless. The
// pictures are written under $ZK_TEST_BINARY_DIR/pictures:
// "menu_main": the six main-menu items on their curve over "Menu.ZKT", resume dimmed;
// "menu_options": video, audio, controls and back on the first four points of the curve;
// "menu_video": "Video.ZKT" with its eight items in the column from (135, 162), the view distance
//     slider's bar and the lists' values right of the labels;
// "menu_audio": "Audio.ZKT" with five volume sliders and the back item.
#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/ProgramServices.h"
#include "game/world/BillboardBatch.h"
#include "game/world/FireTrail.h"
#include "game/world/GameServices.h"
#include "game/world/MeshBatch.h"
#include "game/world/SkyBox.h"
#include "game/world/WaypointSet.h"
#include "game/world/tests/KeptTextures.h"

#include "engine/base/Engine.h"
#include "engine/base/Font.h"
#include "engine/core/LanguageSet.h"
#include "engine/core/Random.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Sprite.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/ListItem.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

constexpr int Width = 800;
constexpr int Height = 600;

// No keys; the cursor parked in the corner, off every item.
class NoKeys final : public InputFacility {
public:
    NoKeys() { cursor.x = cursor.y = 2; }
    bool KeyDown(int) override { return false; }
    bool KeyPressed(int) override { return false; }
    const CursorData* CursorPosition() const override { return &cursor; }
    CursorData cursor;
};

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
int Luma(uint32_t p) { return (Channel(p, 16) * 299 + Channel(p, 8) * 587 + Channel(p, 0) * 114) / 1000; }

class MenuPictures : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path tree = ZKDATA_TREE;
        ASSERT_TRUE(std::filesystem::exists(tree / "Menu" / "Video.ZKT")) << "no generated data tree";
        previousDirectory_ = std::filesystem::current_path();
        config_ = std::filesystem::temp_directory_path() / ("zkmenus_" + std::to_string(::getpid()));
        std::filesystem::create_directories(config_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) oldConfig_ = old;
        hadConfig_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        std::filesystem::current_path(tree);
        Random::Seed(7);

        for (const char* folder : {"Textures", "Menu", "."}) {
            textures_.directories.emplace_back(folder);
            sprites_.directories.emplace_back(folder);
        }
        meshes_.directories.emplace_back(".");
        meshes_.textureSource = &meshTextures_;
        previousTextures_ = TextureFactory::instance;
        previousSprites_ = SpriteFactory::instance;
        previousMeshes_ = MeshFactory::instance;
        TextureFactory::instance = &textures_;
        SpriteFactory::instance = &sprites_;
        MeshFactory::instance = &meshes_;

        engine_ = std::make_unique<Engine>();
        std::unique_ptr<D3D8RenderFacility> owned;
        const ::testing::AssertionResult started = testing::StartOnGL(owned, Width, Height);
        facility_ = owned.get();
        engine_->renderFacility = std::move(owned);
        ASSERT_TRUE(started);
        engine_->renderReady = true;
        engine_->frameTime = 0.03f;
        engine_->input = &keys_;
        language_ = std::make_unique<LanguageSet>(SharedString("Misc\\Default.ZKL"), &engine_->textTable);
        engine_->defaultFont.reset(CreateFont(CharsAll, SharedString("Arial"), 15, true, false));
        Menus().defaultFont = engine_->defaultFont.get();

        app_ = std::make_unique<GameApp>();
        ResetGameGlobals();
        InstallProgramServices(*app_);
        menus_ = std::make_unique<MenuSystem>();
    }

    void TearDown() override {
        // The menu system and what the menus share live until process exit, as in the game.
        static MenuSystem* kept = nullptr;
        kept = menus_.release();
        EXPECT_NE(kept, nullptr);
        ResetGameGlobals();
        InstallGameServices(GameServices{});
        FireTrail::ReleaseEmitter();
        SkyBox::ModelCache().clear();
        WaypointSet::ForgetLineStates();
        MeshBatch::ClearFrameLists();
        BillboardBatch::ReleaseShared();
        app_.reset();
        language_.reset();
        meshTextures_.kept.clear();
        textures_.loaded.clear();
        sprites_.loaded.clear();
        TextureFactory::instance = previousTextures_;
        SpriteFactory::instance = previousSprites_;
        MeshFactory::instance = previousMeshes_;
        if (engine_) {
            engine_->input = nullptr;
            engine_->DeleteFacilities();
        }
        engine_.reset();
        std::error_code ec;
        std::filesystem::current_path(previousDirectory_, ec);
        if (hadConfig_) {
            ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::remove_all(config_, ec);
    }

    // The menu entered and faded in, drawn once and captured.
    RenderFacility::PixelArray Picture(MenuScreen& menu, const std::string& name) {
        engine_->Switch(&menu);
        // The screen that was left fades out, then this one fades in.
        for (int frame = 0; frame < 100 && (menu.fade > 0.0f || (engine_->previous && engine_->previous->fade < 1.0f));
             ++frame)
            menu.Update();
        EXPECT_EQ(menu.fade, 0.0f);
        facility_->BeginScene();
        menu.Render();
        facility_->EndScene();
        RenderFacility::PixelArray pixels;
        facility_->CaptureFrontBuffer(&pixels);
        testing::SavePpm("pictures", name, pixels, Width, Height);
        return pixels;
    }
    static uint32_t At(const RenderFacility::PixelArray& p, int x, int y) {
        return p[size_t(y) * Width + size_t(x)] & 0xFFFFFFu;
    }
    static int Bright(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1, int luma) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Luma(At(p, x, y)) > luma ? 1 : 0;
        return n;
    }
    // Bright pixels inside the item's label.
    static int LabelPixels(const RenderFacility::PixelArray& p, const MenuItem* item, int luma) {
        const int x = item->widgetRect.left;
        const int y = item->widgetRect.top;
        const int w = ui::TextWidth(item->font, item->label);
        const int h = ui::LineHeight(item->font);
        return Bright(p, x, y, std::min(x + w, Width), std::min(y + h, Height), luma);
    }

    std::unique_ptr<Engine> engine_;
    D3D8RenderFacility* facility_ = nullptr;
    std::unique_ptr<LanguageSet> language_;
    std::unique_ptr<GameApp> app_;
    std::unique_ptr<MenuSystem> menus_;
    NoKeys keys_;

private:
    FileTextureFactory textures_;
    FileSpriteFactory sprites_;
    worldgltest::KeptTextures meshTextures_;
    FileMeshFactory meshes_;
    TextureFactory* previousTextures_ = nullptr;
    SpriteFactory* previousSprites_ = nullptr;
    MeshFactory* previousMeshes_ = nullptr;
    std::filesystem::path previousDirectory_;
    std::filesystem::path config_;
    std::string oldConfig_;
    bool hadConfig_ = false;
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
