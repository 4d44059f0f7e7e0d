#pragma once

// The engine set up in the order the program's entry sets it up, start-up lines included,
// headless: the generated data tree as the working directory, the file texture and sprite
// factories, the sound directory and loaders, the graphical console, the OpenGL render facility
// at 800 x 600 x 32 on an offscreen SDL window, the real input facility fed with injected SDL
// events, the default font "Arial" 15 bold, and a manual frame clock. Sounds are recorded, not
// played. Captured frames are written as PPM and PNG for a reviewer.

#include "port/gfx/testing/PictureFile.h"
#include "engine/audio/OggLoader.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/WavLoader.h"
#include "engine/core/Debugger.h"
#include "engine/base/Engine.h"
#include "engine/core/SharedString.h"
#include "engine/platform/EngineKeys.h"
#include "engine/platform/EngineWindowHandlers.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Window.h"
#include "engine/base/Console.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/base/Font.h"
#include "engine/render/ResourceFactories.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/ZktReader.h"
#include "engine/ui/GraphicalConsole.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/tests/UiTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zk::pictures {

constexpr int Width = 800;
constexpr int Height = 600;

// ---------------------------------------------------------------- images

// 0xAARRGGBB pixels, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool Empty() const { return pixels.empty(); }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline int Red(uint32_t p) { return int((p >> 16) & 0xFF); }
inline int Green(uint32_t p) { return int((p >> 8) & 0xFF); }
inline int Blue(uint32_t p) { return int(p & 0xFF); }
inline int Luma(uint32_t p) { return (Red(p) * 299 + Green(p) * 587 + Blue(p) * 114) / 1000; }
inline int ChannelDistance(uint32_t a, uint32_t b) {
    return std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
}

// The first level of a ZKT file as the sprite loader reads it (24- or 32-bit, stored BGR(A)).
inline Image ReadZkt(const char* path) {
    Image out;
    SpriteImage image;
    if (!ZktReader::ReadSprite(SharedString(path), image)) return out;
    const int bpp = image.BytesPerPixel();
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(size_t(image.width) * size_t(image.height));
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const uint8_t* p = &image.pixels[i * size_t(bpp)];
        const uint32_t alpha = bpp == 4 ? p[3] : 0xFFu;
        out.pixels[i] = (alpha << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    return out;
}

inline std::filesystem::path PictureDirectory() {
    const char* root = std::getenv("ZK_TEST_BINARY_DIR");
    return std::filesystem::path(root ? root : ".") / "pictures";
}

// Writes <name>.ppm and <name>.png under $ZK_TEST_BINARY_DIR/pictures; false when either fails.
inline bool SavePicture(const std::string& name, const Image& image) {
    return ::port::gfx::testing::WritePicture(PictureDirectory(), name, image.pixels.data(), image.width, image.height);
}

// Ink of light text over a darker picture: how much brighter each pixel of a box is than the
// same pixel of a reference without the text.
struct Ink {
    double weight = 0.0;  // summed brightness above the reference
    double cx = 0.0;      // weighted centre
    double cy = 0.0;
    int left = -1;        // extent of the pixels brighter by more than the threshold
    int right = -1;
    int top = -1;
    int bottom = -1;

    bool Found() const { return left >= 0; }
};

inline Ink MeasureInk(const Image& shot, const Image& reference, const Rect& box, int threshold = 60) {
    Ink ink;
    double sx = 0.0, sy = 0.0;
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, shot.height); ++y) {
        for (int x = std::max(box.left, 0); x < std::min(box.right, shot.width); ++x) {
            const int d = Luma(shot.At(x, y)) - Luma(reference.At(x, y));
            if (d <= 0) continue;
            ink.weight += d;
            sx += double(d) * x;
            sy += double(d) * y;
            if (d > threshold) {
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = ink.top < 0 ? y : std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    if (ink.weight > 0.0) {
        ink.cx = sx / ink.weight;
        ink.cy = sy / ink.weight;
    }
    return ink;
}

// ---------------------------------------------------------------- the rig

// The generated data tree seen from a scratch working directory: each top-level folder of
// $ZK_TEST_BINARY_DIR/data is linked in, so names resolve as in the game, while the files the
// program writes (the console's log) stay out of the data tree.
class DataWorkingDirectory {
public:
    DataWorkingDirectory() : saved_(std::filesystem::current_path()) {
        const char* root = std::getenv("ZK_TEST_BINARY_DIR");
        data_ = std::filesystem::path(root ? root : ".") / "data";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("zkpictures_" + std::string(info ? info->name() : "x") + "_" + std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        std::filesystem::create_directories(path_);
        for (const auto& entry : std::filesystem::directory_iterator(data_, ec))
            if (entry.is_directory())
                std::filesystem::create_directory_symlink(entry.path(), path_ / entry.path().filename(), ec);
        std::filesystem::current_path(path_);
    }
    ~DataWorkingDirectory() {
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
        std::filesystem::remove_all(path_, ec);  // removes the links, not what they point at
    }
    DataWorkingDirectory(const DataWorkingDirectory&) = delete;
    DataWorkingDirectory& operator=(const DataWorkingDirectory&) = delete;

    // The data tree was generated (the build's `data` target ran).
    bool HasData() const { return std::filesystem::exists(data_ / "Menu" / "Menu.ZKT"); }
    const std::filesystem::path& DataPath() const { return data_; }

private:
    std::filesystem::path saved_;
    std::filesystem::path data_;
    std::filesystem::path path_;
};

class PictureRig {
public:
    PictureRig() {
        if (!directory.HasData()) {
            ADD_FAILURE() << "no generated data under " << directory.DataPath();
            return;
        }
        ResetMenuSharedForTests();
        // The entry installs the factory creators before the engine exists; the factories are
        // ours here so that each test starts with empty caches.
        TextureFactory::instance = &textures;
        SpriteFactory::instance = &sprites;
        Console::creator = &CreateGraphicalConsole;
        UseEngineWindowHandlers();
        Engine::soundFactorySetup = [] {
            SoundFactory::AddDirectory(SharedString("Audio"));
            SoundFactory::AddLoader(std::make_unique<WavLoader>());
            SoundFactory::AddLoader(std::make_unique<OggLoader>());
        };

        Debugger& log = Debugger::Get();
        log.Printf(" ");
        engine = std::make_unique<Engine>();
        auto clockOwned = std::make_unique<uitest::StepClock>();
        clock = clockOwned.get();
        engine->SetTimer(std::move(clockOwned));
        engine->Setup(0, SharedString(""));

        log.Printf("Stage 1");
        window = std::make_unique<Window>("Corvane II", Rect{0, 0, Width, Height}, false);
        if (!window->IsValid()) {
            ADD_FAILURE() << "no window: " << SDL_GetError();
            return;
        }
        window->Pump();
        std::string why;
        auto driver = port::gfx::CreateGLDriver(&why);
        if (!driver) {
            ADD_FAILURE() << "no OpenGL driver: " << why;
            return;
        }
        auto facilityOwned = std::make_unique<D3D8RenderFacility>(std::move(driver), window.get());
        facility = facilityOwned.get();
        auto audioOwned = std::make_unique<uitest::FakeAudio>();
        audio = audioOwned.get();
        engine->Init(std::move(facilityOwned), std::move(audioOwned), &input, SharedString("English"));

        facility->SelectDevice(-1);
        log.Printf("Stage 2");
        if (!facility->SetMode(DisplayMode{Width, Height, 32, -1})) {
            ADD_FAILURE() << "no 800 x 600 x 32 mode";
            return;
        }
        facility->Init();
        if (!facility->IsInitialised() || facility->spriteRenderer == nullptr || facility->textureManager == nullptr) {
            ADD_FAILURE() << "the render facility did not initialise its back end";
            return;
        }
        engine->defaultFont.reset(CreateFont(CharsAll, SharedString("Arial"), 15, true, false));
        Menus().defaultFont = engine->defaultFont.get();
        log.Printf("Stage 3");  // no intro movie
        log.Printf("Stage 4");
        engine->taskQueue.Run();
        log.Printf("Stage 4.1");
        if (!input.Init(window.get(), false)) {
            ADD_FAILURE() << "input facility did not initialise";
            return;
        }
        // The test builds its menu and makes it current.
        log.Printf("Stage 4.2");
        log.Printf("Stage 5");
        ready = true;
    }

    ~PictureRig() {
        input.Shutdown();
        // What the menus keep until process exit goes with the test.
        MenuShared& m = Menus();
        for (Sprite* s : {m.defaultBackground, m.sliderBar, m.loadingFrame, m.loadingBar, m.loadingDot}) delete s;
        for (TextureHandle* t : {m.cursor, m.exitPicture}) delete t;
        ResetMenuSharedForTests();
        engine.reset();
        window.reset();
        RemoveEngineWindowHandlers();
        Engine::windowHandlerInstaller = nullptr;
        Engine::soundFactorySetup = nullptr;
        SoundFactory::Clear();
        Console::creator = nullptr;
        TextureFactory::instance = nullptr;
        SpriteFactory::instance = nullptr;
    }
    PictureRig(const PictureRig&) = delete;
    PictureRig& operator=(const PictureRig&) = delete;

    // One engine frame of dt seconds: the window pumps the injected events, then the frame runs.
    void Frame(float dt = 0.05f) {
        clock->step = dt;
        window->Pump();
        engine->Frame();
    }
    // Frames until the current state has finished its initialisation (bounded).
    bool WaitInitialised(MLP& state) {
        for (int i = 0; i < 400 && !state.IsInitialised(); ++i) Frame(0.0f);
        return state.IsInitialised();
    }

    // The last presented frame.
    Image Capture() {
        Image image;
        RenderFacility::PixelArray pixels;
        facility->CaptureFrontBuffer(&pixels);
        if (pixels.size() != size_t(Width) * Height) return image;
        image.width = Width;
        image.height = Height;
        image.pixels = std::move(pixels);
        return image;
    }

    void Push(SDL_Event e) { SDL_PushEvent(&e); }
    void Key(int engineKey, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(ScancodeOfKey(engineKey));
        Push(e);
    }
    void Tap(int engineKey) {
        Key(engineKey, true);
        Key(engineKey, false);
    }
    // Text as the keyboard types it: one text event per character.
    void Type(const std::string& text) {
        for (char c : text) {
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.text[0] = c;
            Push(e);
        }
    }
    void MoveMouse(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = x - mouseX_;
        e.motion.yrel = y - mouseY_;
        mouseX_ = x;
        mouseY_ = y;
        Push(e);
    }
    void MouseButton(bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = mouseX_;
        e.button.y = mouseY_;
        Push(e);
    }

    // Declared first: the engine reads the data tree from its constructor on.
    DataWorkingDirectory directory;
    FileTextureFactory textures;
    FileSpriteFactory sprites;
    InputFacility input;
    std::unique_ptr<Window> window;
    std::unique_ptr<Engine> engine;
    D3D8RenderFacility* facility = nullptr;
    uitest::FakeAudio* audio = nullptr;
    uitest::StepClock* clock = nullptr;
    bool ready = false;

private:
    int mouseX_ = 0;
    int mouseY_ = 0;
};

}  // namespace zk::pictures
