// A small program built only on the services header and the creators: it starts the engine with
// a window, input, audio and the render facility, draws frames, follows a resized window and
// shuts down. Nothing in it casts.

#include "engine/audio/AudioFacility.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/base/Font.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/SpriteFactory.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/Color.h"
#include "engine/core/Debugger.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/services/EngineServices.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zk {
namespace {

// A screen that clears to one colour through its own camera.
class ColourState final : public MLP {
public:
    void Init() override {}
    void Render() override {
        RenderFacility& facility = *Engine::Get().renderFacility;
        camera.SetBackgroundColour(Color{255, 40, 160, 90});
        facility.PushCamera(&camera);
        facility.Clear(ClearColor | ClearDepth);
        facility.PopCamera();
    }
    Camera camera;
};

void PushKey(int engineKey, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(ScancodeOfKey(engineKey));
    SDL_PushEvent(&e);
}

TEST(EngineServices, SmallProgramRunsTheEngineWithEveryFacility) {
    std::vector<std::string> lines;
    Debugger::SetRecorder([&lines](int, std::string_view line) { lines.emplace_back(line); });

    Engine& engine = CreateEngine();
    // The factories exist with the engine's search folders: installed before the engine was made.
    ASSERT_NE(TextureFactory::Instance(), nullptr);
    ASSERT_NE(SpriteFactory::Instance(), nullptr);
    ASSERT_NE(MeshFactory::Instance(), nullptr);
    EXPECT_EQ(TextureFactory::Instance()->directories.size(), 3u);
    EXPECT_EQ(MeshFactory::Instance()->directories.size(), 1u);
    // The engine's own sound group exists from the start.
    EXPECT_EQ(engine.soundGroup, &EffectsGroup());

    engine.Setup(0, SharedString(".\\"));
    engine.window = CreateAppWindow(SharedString("Corvane II"), Rect{0, 0, 320, 240}, false);
    ASSERT_NE(AppWindow(), nullptr);
    auto input = CreateInputFacility(0);
    auto render = CreateRenderFacility(0);
    ASSERT_NE(render, nullptr);
    engine.Init(std::move(render), CreateAudioFacility(0), input.get(), SharedString("English"));
    ASSERT_NE(Render(), nullptr);
    ASSERT_NE(Audio(), nullptr);
    ASSERT_EQ(Input(), input.get());

    Render()->SelectDevice(-1);
    ASSERT_TRUE(Render()->SetMode(DisplayMode{320, 240, 32, -1}));
    Render()->Init();
    ASSERT_TRUE(engine.renderReady);
    engine.defaultFont.reset(CreateFont(CharsAll, SharedString("Arial"), 15, true, false));
    Audio()->Init(0, AppWindow());
    ASSERT_TRUE(Input()->Init(AppWindow(), false));
    AppWindow()->Show();

    ColourState state;
    engine.Switch(&state);
    for (int i = 0; i < 400 && !state.IsInitialised(); ++i) {
        engine.Frame();
        AppWindow()->Pump();
    }
    ASSERT_TRUE(state.IsInitialised());
    engine.Frame();
    AppWindow()->Pump();

    RenderFacility::PixelArray pixels;
    Render()->CaptureFrontBuffer(&pixels);
    ASSERT_EQ(pixels.size(), 320u * 240u);
    EXPECT_EQ(pixels[120 * 320 + 160] & 0x00FFFFFFu, 0x28A05Au);

    // The console plays its sound in the engine's own group, whose volume then reaches it.
    PushKey(Key::Grave, true);
    PushKey(Key::Grave, false);
    AppWindow()->Pump();
    engine.Frame();
    ASSERT_FALSE(EffectsGroup().sounds.empty());
    Sound* consoleSound = EffectsGroup().sounds.back();
    EXPECT_EQ(consoleSound->group, &EffectsGroup());
    EffectsGroup().SetVolume(0.25f);
    EXPECT_FLOAT_EQ(EffectsGroup().GetVolume(), 0.25f);

    // The end of a resize changes the facility's mode to the new client size.
    SDL_SetWindowSize(AppWindow()->Handle(), 400, 300);
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.windowID = SDL_GetWindowID(AppWindow()->Handle());
    resized.window.data1 = 400;
    resized.window.data2 = 300;
    SDL_PushEvent(&resized);
    AppWindow()->Pump();
    EXPECT_EQ(Render()->currentMode.width, 400);
    EXPECT_EQ(Render()->currentMode.height, 300);
    engine.Frame();
    pixels.clear();
    Render()->CaptureFrontBuffer(&pixels);
    EXPECT_EQ(pixels.size(), 400u * 300u);

    for (const std::string& line : lines) EXPECT_EQ(line.find("added late"), std::string::npos) << line;

    Input()->Shutdown();
    engine.DeleteFacilities();
    EXPECT_EQ(Render(), nullptr);
    EXPECT_EQ(AppWindow(), nullptr);
    Debugger::SetRecorder(nullptr);
}

// Installing after the engine exists cannot hand out the folders silently lost.
TEST(EngineServices, LateInstallationIsLoggedAndTheFoldersStillArrive) {
    std::vector<std::string> lines;
    Debugger::SetRecorder([&lines](int, std::string_view line) { lines.emplace_back(line); });
    Engine& engine = Engine::Get();
    EXPECT_EQ(TextureFactory::Instance(), nullptr);
    InstallEngineServices();
    Debugger::SetRecorder(nullptr);

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ENGINE: Services installed after the engine was made; search folders added late");
    ASSERT_NE(TextureFactory::Instance(), nullptr);
    ASSERT_NE(SpriteFactory::Instance(), nullptr);
    ASSERT_NE(MeshFactory::Instance(), nullptr);
    const std::vector<std::string> expected = {"Textures", "Menu", "."};
    std::vector<std::string> textures, sprites;
    for (const SharedString& d : TextureFactory::Instance()->directories) textures.emplace_back(d.CStr());
    for (const SharedString& d : SpriteFactory::Instance()->directories) sprites.emplace_back(d.CStr());
    EXPECT_EQ(textures, expected);
    EXPECT_EQ(sprites, expected);
    EXPECT_EQ(MeshFactory::Instance()->directories.size(), 1u);
    EXPECT_EQ(engine.soundGroup, &EffectsGroup());
}

}  // namespace
}  // namespace zk
