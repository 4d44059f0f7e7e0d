// The controls screen over the generated data tree on the OpenGL device, headless, above the
// options menu, driven by clicks and Tab. The pictures are written under
// $ZK_TEST_BINARY_DIR/pictures:
// "controls_mouse": the mouse page with the mouse scheme active (its line opaque);
// "controls_keyboard": the keyboard page after its strip was clicked (its line opaque);
// "controls_joystick": the joystick page while the keyboard scheme is active (its offer dimmed).
#include "game/app/ControlsScreen.h"
#include "game/app/GameApp.h"
#include "game/app/MenuSystem.h"
#include "game/world/BillboardBatch.h"
#include "game/world/GameServices.h"
#include "game/world/MeshBatch.h"
#include "game/world/SkyBox.h"
#include "game/world/WaypointSet.h"
#include "game/world/tests/KeptTextures.h"

#include "engine/base/Engine.h"
#include "engine/base/Font.h"
#include "engine/core/LanguageSet.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Sprite.h"
#include "engine/render/tests/GLTestSupport.h"
#include "engine/ui/MenuShared.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk {
namespace {

constexpr int Width = 800;
constexpr int Height = 600;

// This frame's clicks and keys as the test sets them.
class ScriptedInput final : public InputFacility {
public:
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    bool KeyRepeat(int key, float, float) override { return pressed.count(key) != 0; }
    bool MouseButtonPressed(int button) override { return buttons.count(button) != 0; }
    const MouseData* MouseState() const override { return &mouse; }
    const CursorData* CursorPosition() const override { return &cursor; }

    std::set<int> pressed;
    std::set<int> buttons;
    MouseData mouse;
    CursorData cursor{770, 500};
};

int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
int Luma(uint32_t p) { return (Channel(p, 16) * 299 + Channel(p, 8) * 587 + Channel(p, 0) * 114) / 1000; }

class ControlsPictures : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path tree = ZKDATA_TREE;
        ASSERT_TRUE(std::filesystem::exists(tree / "Menu" / "controlsMOUSE.zkt")) << "no generated data tree";
        previousDirectory_ = std::filesystem::current_path();
        config_ = std::filesystem::temp_directory_path() / ("zkcontrols_" + std::to_string(::getpid()));
        std::filesystem::create_directories(config_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) oldConfig_ = old;
        hadConfig_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        std::filesystem::current_path(tree);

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
        engine_->frameTime = 0.02f;
        engine_->input = &input_;
        language_ = std::make_unique<LanguageSet>(SharedString("Misc\\Default.ZKL"), &engine_->textTable);
        engine_->defaultFont.reset(CreateFont(CharsAll, SharedString("Arial"), 15, true, false));
        Menus().defaultFont = engine_->defaultFont.get();

        app_ = std::make_unique<GameApp>();
        ResetGameGlobals();
        menus_ = std::make_unique<MenuSystem>();
        menus_->mainMenu.Init();
    }

    void TearDown() override {
        // The menu system and what the menus share live until process exit, as in the game (its
        // screens keep what the factories handed them).
        static MenuSystem* kept = nullptr;
        kept = menus_.release();
        EXPECT_NE(kept, nullptr);
        ResetGameGlobals();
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

    // One frame of the screen's input: a click at (x, y), or the key.
    void Click(app::ControlsScreen& screen, int x, int y) {
        input_.cursor = CursorData{x, y};
        input_.buttons = {0};
        screen.HandleInput();
        input_.buttons.clear();
        input_.cursor = CursorData{770, 500};
    }
    void Press(app::ControlsScreen& screen, int key) {
        input_.pressed = {key};
        screen.HandleInput();
        input_.pressed.clear();
    }

    RenderFacility::PixelArray Draw(MLP* state) {
        facility_->BeginScene();
        state->Render();
        facility_->EndScene();
        RenderFacility::PixelArray pixels;
        facility_->CaptureFrontBuffer(&pixels);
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
    // Amber pixels (red well above blue, and bright) in the box.
    static int Amber(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t c = At(p, x, y);
                n += Channel(c, 16) > 180 && Channel(c, 16) > Channel(c, 0) + 90 ? 1 : 0;
            }
        return n;
    }

    std::unique_ptr<Engine> engine_;
    D3D8RenderFacility* facility_ = nullptr;
    std::unique_ptr<LanguageSet> language_;
    std::unique_ptr<GameApp> app_;
    std::unique_ptr<MenuSystem> menus_;
    ScriptedInput input_;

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

TEST_F(ControlsPictures, EachPageWithItsTabLitAndItsSchemeLine) {
    app::ControlsScreen& screen = menus_->controls;
    // Full-screen pictures, and every text the screen and its items show.
    for (int p = 0; p < app::ControlsScreen::PageCount; ++p) {
        const Sprite* picture = screen.pagePictures[size_t(p)];
        ASSERT_NE(picture, nullptr) << p;
        EXPECT_EQ(picture->width, Width) << p;
        EXPECT_EQ(picture->height, Height) << p;
    }
    ASSERT_NE(screen.background, nullptr);
    for (int key : {153, 154, 155, 156, 250, 251, 252, 253, 254, 255}) {
        EXPECT_NE(engine_->language.GetText(key).View().rfind("Undefined key", 0), 0u) << key;
    }
    engine_->Switch(&menus_->mainMenu);
    engine_->Push(&menus_->optionsMenu);
    engine_->Push(&screen);
    menus_->mainMenu.SetFade(1.0f);
    menus_->optionsMenu.SetFade(1.0f);
    screen.SetFade(0.0f);
    app_->controlScheme = 0;

    struct Shot {
        const char* name;
        bool lineOpaque;
    };
    const Shot shots[] = {{"controls_mouse", true}, {"controls_keyboard", true}, {"controls_joystick", false}};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(shots[page].name);
        if (page == 1) {
            Click(screen, 580, 60);   // tab 1
            Click(screen, 250, 135);  // its strip
            ASSERT_EQ(app_->controlScheme, 1);
        }
        if (page == 2) Press(screen, Key::Tab);
        ASSERT_EQ(screen.currentPage, page);
        screen.Update();
        const RenderFacility::PixelArray picture = Draw(&screen);
        testing::SavePpm("pictures", shots[page].name, picture, Width, Height);
        ASSERT_EQ(picture.size(), size_t(Width) * Height);

        // The shown tab is lit: its amber bar along the bottom; the others have none.
        for (int tab = 0; tab < 3; ++tab) {
            const int x0 = 440 + 102 * tab;
            const int amber = Amber(picture, x0, 96, x0 + 60, 100);
            if (tab == page) {
                EXPECT_GT(amber, 150) << "tab " << tab;
            } else {
                EXPECT_EQ(amber, 0) << "tab " << tab;
            }
        }
        // The scheme line at (120, 130): white while the page's scheme is active, dimmed otherwise.
        EXPECT_GT(Bright(picture, 120, 130, 360, 146, 100), 40) << "the scheme line";
        EXPECT_EQ(Bright(picture, 120, 130, 360, 146, 225) > 10, shots[page].lineOpaque);
        // The chart of the scheme's controls under the items.
        EXPECT_GT(Bright(picture, 110, 260, 690, 540, 150), 2000) << "the chart's labels";
    }
}

}  // namespace
}  // namespace zk
