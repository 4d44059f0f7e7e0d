#include "engine/services/EngineServices.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/OggLoader.h"
#include "engine/audio/SoundFactory.h"
#include "engine/audio/SoundGroup.h"
#include "engine/audio/WavLoader.h"
#include "engine/base/Console.h"
#include "engine/base/Engine.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/SpriteFactory.h"
#include "engine/base/TextureFactory.h"
#include "engine/core/Debugger.h"
#include "engine/platform/EngineWindowHandlers.h"
#include "engine/platform/InputFacility.h"
#include "engine/platform/Timer.h"
#include "engine/platform/Window.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/FileMeshFactory.h"
#include "engine/render/ResourceFactories.h"
#include "engine/ui/GraphicalConsole.h"
#include "engine/ui/UiServices.h"
#include "port/gfx/Device.h"

#include <string>

namespace zk {

namespace {

// The sound factory's part of the engine's construction: the "Audio" folder, then the WAV and
// OGG loaders. Starting from empty lists keeps a second engine (tests) from doubling them.
void SetUpSoundFactory() {
    SoundFactory::Clear();
    SoundFactory::AddDirectory(SharedString("Audio"));
    SoundFactory::AddLoader(std::make_unique<WavLoader>());
    SoundFactory::AddLoader(std::make_unique<OggLoader>());
}

void AddEngineWindowHandlersOnce(Engine& engine) {
    // Setup may run more than once in a process (tests); the table must not hold them twice.
    RemoveEngineWindowHandlers();
    AddEngineWindowHandlers(engine);
}

}  // namespace

SoundGroup& EffectsGroup() {
    static SoundGroup* group = new SoundGroup();  // kept until process exit, like the menu groups
    return *group;
}

void InstallEngineServices() {
    Engine* existing = Engine::Instance();
    const bool hadTextures = TextureFactory::instance != nullptr;
    const bool hadSprites = SpriteFactory::instance != nullptr;
    const bool hadMeshes = MeshFactory::instance != nullptr;

    Console::creator = &CreateGraphicalConsole;
    InstallResourceFactories();
    InstallMeshFactory();
    Engine::soundFactorySetup = &SetUpSoundFactory;
    Engine::windowHandlerInstaller = &AddEngineWindowHandlersOnce;
    Engine::effectsGroup = &EffectsGroup();

    if (!existing) return;

    // The engine's constructor has already handed out its search folders: give the factories
    // made only now the same folders, and say so, since the order was wrong.
    Debugger::Get().Log(1, "ENGINE: Services installed after the engine was made; search folders added late");
    if (!hadTextures) {
        if (TextureFactory* textures = TextureFactory::Instance()) {
            for (const char* folder : {"Textures", "Menu", "."}) textures->directories.emplace_back(folder);
        }
    }
    if (!hadSprites) {
        if (SpriteFactory* sprites = SpriteFactory::Instance()) {
            for (const char* folder : {"Textures", "Menu", "."}) sprites->directories.emplace_back(folder);
        }
    }
    if (!hadMeshes) {
        if (MeshFactory* meshes = MeshFactory::Instance()) meshes->directories.emplace_back(".");
    }
    SetUpSoundFactory();
    if (!existing->soundGroup) existing->soundGroup = &EffectsGroup();
}

Engine& CreateEngine() {
    const bool made = Engine::Instance() == nullptr;
    InstallEngineServices();
    Engine& engine = Engine::Get();
    if (made) engine.SetTimer(std::make_unique<Timer>());
    return engine;
}

std::unique_ptr<Window> CreateAppWindow(const SharedString& title, const Rect& rectangle, bool fullScreen) {
    auto window = std::make_unique<Window>(title, rectangle, fullScreen);
    if (!window->IsValid()) return nullptr;  // the window logged why
    return window;
}

std::unique_ptr<InputFacility> CreateInputFacility(int) { return std::make_unique<InputFacility>(); }

std::unique_ptr<D3D8RenderFacility> CreateRenderFacility(int) {
    Window* window = AppWindow();
    if (!window) {
        Debugger::Get().Log(1, "D3D8RENDERFACILITY: No application window to render into");
        return nullptr;
    }
    std::string why;
    auto driver = port::gfx::CreateGLDriver(&why);
    if (!driver) {
        Debugger::Get().Log(1, "D3D8RENDERFACILITY: No OpenGL driver: %s", why.c_str());
        return nullptr;
    }
    return std::make_unique<D3D8RenderFacility>(std::move(driver), window);
}

D3D8RenderFacility* Render() {
    Engine* engine = Engine::Instance();
    return engine ? dynamic_cast<D3D8RenderFacility*>(engine->renderFacility.get()) : nullptr;
}

// The menus answer these two for themselves already.
InputFacility* Input() { return ui::Input(); }

AudioFacility* Audio() { return ui::Audio(); }

Window* AppWindow() {
    Engine* engine = Engine::Instance();
    return engine ? dynamic_cast<Window*>(engine->window.get()) : nullptr;
}

}  // namespace zk
