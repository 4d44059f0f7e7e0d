// The shared fixture of the headless screen-picture tests: the OpenGL device at 800 x 600, the
// working folder in the generated data tree, the file factories over its folders, the English
// language file, the default font, the test's input, a private settings folder, the program and
// its menu system; all undone in reverse on tear-down. Plus the capture and pixel helpers.
#pragma once

#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/MenuSystem.h"
#include "game/program/ProgramServices.h"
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
#include "engine/ui/MenuShared.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#ifndef ZKDATA_TREE
#error "ZKDATA_TREE names the generated data tree"
#endif

namespace zk::apptest {

constexpr int Width = 800;
constexpr int Height = 600;

inline int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }
inline int Luma(uint32_t p) { return (Channel(p, 16) * 299 + Channel(p, 8) * 587 + Channel(p, 0) * 114) / 1000; }

struct RigOptions {
    // A file the test needs, relative to the data tree: its absence means no generated tree.
    std::filesystem::path marker;
    // Prefix of the private settings folder under the temporary directory.
    std::string configName;
    InputFacility* input = nullptr;
    float frameTime = 0.03f;
    // The random sequence seeded to 7 before anything is built.
    bool seedRandom = true;
    // The program's services installed (and the game's services, the mission calls and the fire
    // trails' emitter released again on tear-down).
    bool programServices = true;
    // The mesh factory over the tree (and the world's shared caches cleared on tear-down).
    bool world = true;
};

class ScreenPictureRig : public ::testing::Test {
protected:
    explicit ScreenPictureRig(RigOptions options) : options_(std::move(options)) {}

    void SetUp() override {
        const std::filesystem::path tree = ZKDATA_TREE;
        ASSERT_TRUE(std::filesystem::exists(tree / options_.marker)) << "no generated data tree";
        previousDirectory_ = std::filesystem::current_path();
        config_ = std::filesystem::temp_directory_path() / (options_.configName + std::to_string(::getpid()));
        std::filesystem::create_directories(config_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) oldConfig_ = old;
        hadConfig_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        std::filesystem::current_path(tree);
        if (options_.seedRandom) Random::Seed(7);

        for (const char* folder : {"Textures", "Menu", "."}) {
            textures_.directories.emplace_back(folder);
            sprites_.directories.emplace_back(folder);
        }
        if (options_.world) {
            meshes_.directories.emplace_back(".");
            meshes_.textureSource = &meshTextures_;
        }
        previousTextures_ = TextureFactory::instance;
        previousSprites_ = SpriteFactory::instance;
        TextureFactory::instance = &textures_;
        SpriteFactory::instance = &sprites_;
        if (options_.world) {
            previousMeshes_ = MeshFactory::instance;
            MeshFactory::instance = &meshes_;
        }

        engine_ = std::make_unique<Engine>();
        std::unique_ptr<D3D8RenderFacility> owned;
        const ::testing::AssertionResult started = testing::StartOnGL(owned, Width, Height);
        facility_ = owned.get();
        engine_->renderFacility = std::move(owned);
        ASSERT_TRUE(started);
        engine_->renderReady = true;
        engine_->frameTime = options_.frameTime;
        engine_->input = options_.input;
        language_ = std::make_unique<LanguageSet>(SharedString("Misc\\Default.ZKL"), &engine_->textTable);
        engine_->defaultFont.reset(CreateFont(CharsAll, SharedString("Arial"), 15, true, false));
        Menus().defaultFont = engine_->defaultFont.get();

        app_ = std::make_unique<GameApp>();
        ResetGameGlobals();
        if (options_.programServices) InstallProgramServices(*app_);
        menus_ = std::make_unique<MenuSystem>();
    }

    void TearDown() override {
        // The menu system and what the menus share live until process exit, as in the game (its
        // screens keep what the factories handed them).
        static MenuSystem* kept = nullptr;
        kept = menus_.release();
        EXPECT_NE(kept, nullptr);
        ResetGameGlobals();
        if (options_.programServices) {
            InstallGameServices(GameServices{});
            FireTrail::ReleaseEmitter();
        }
        if (options_.world) {
            SkyBox::ModelCache().clear();
            WaypointSet::ForgetLineStates();
            MeshBatch::ClearFrameLists();
            BillboardBatch::ReleaseShared();
        }
        app_.reset();
        language_.reset();
        meshTextures_.kept.clear();
        textures_.loaded.clear();
        sprites_.loaded.clear();
        TextureFactory::instance = previousTextures_;
        SpriteFactory::instance = previousSprites_;
        if (options_.world) MeshFactory::instance = previousMeshes_;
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

    // The state's frame drawn once and captured.
    RenderFacility::PixelArray Capture(MLP* state) {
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
    // Pixels of the box brighter than the luma.
    static int Bright(const RenderFacility::PixelArray& p, int x0, int y0, int x1, int y1, int luma) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Luma(At(p, x, y)) > luma ? 1 : 0;
        return n;
    }

    std::unique_ptr<Engine> engine_;
    D3D8RenderFacility* facility_ = nullptr;
    std::unique_ptr<LanguageSet> language_;
    std::unique_ptr<GameApp> app_;
    std::unique_ptr<MenuSystem> menus_;

private:
    RigOptions options_;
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

}  // namespace zk::apptest
