#include "engine/base/Engine.h"

#include "engine/core/Debugger.h"
#include "engine/core/EngineAudio.h"
#include "engine/base/EngineCommands.h"
#include "engine/core/EngineInput.h"
#include "engine/core/EngineWindow.h"
#include "engine/core/FileStream.h"
#include "engine/core/Random.h"
#include "engine/core/Screenshot.h"
#include "engine/base/Console.h"
#include "engine/base/Font.h"
#include "engine/base/MeshFactory.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteFactory.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/base/TextureFactory.h"

#include <algorithm>
#include <chrono>

namespace zk {

namespace {

constexpr const char* BuildDate = "Wed Sep 25 09:53:48 2002";
constexpr float LoadingSleep = 0.1f;

// Used until the platform's timer is given to the engine.
class SteadyClock final : public FrameClock {
public:
    void Start() override { last_ = std::chrono::steady_clock::now(); }
    float Elapsed() override {
        const auto now = std::chrono::steady_clock::now();
        const float seconds = std::chrono::duration<float>(now - last_).count();
        last_ = now;
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace

Engine& Engine::Get() {
    if (!instance_) new Engine();  // stores itself; lives until process exit
    return *instance_;
}

Engine::Engine() : timer(std::make_unique<SteadyClock>()) {
    instance_ = this;

    FindLanguages();

    timeScalar = 1.0f;
    maxFrameTime = 1.0f;
    flags_ = FlagRunning;
    flags.fetch_and(~InitRunningFlag);
    renderReady = false;

    mainThread = Thread::Current();
    soundGroup = effectsGroup;

    // Search directories: "Textures" and "Menu" first, "." last, so a bare name is looked for in
    // the working directory before "Menu" and "Textures".
    TextureFactory* textures = TextureFactory::Instance();
    SpriteFactory* sprites = SpriteFactory::Instance();
    MeshFactory* meshes = MeshFactory::Instance();
    if (textures) {
        textures->directories.emplace_back("Textures");
        textures->directories.emplace_back("Menu");
    }
    if (sprites) {
        sprites->directories.emplace_back("Textures");
        sprites->directories.emplace_back("Menu");
    }
    if (soundFactorySetup) soundFactorySetup();
    if (meshes) meshes->directories.emplace_back(".");
    if (textures) textures->directories.emplace_back(".");
    if (sprites) sprites->directories.emplace_back(".");

    name = "ZKEngine";
}

Engine::~Engine() {
    // Members go in reverse order of construction; the facilities first, as at shutdown.
    DeleteFacilities();
    if (instance_ == this) instance_ = nullptr;
}

namespace {

SharedString UpperCopy(const SharedString& s) {
    SharedString copy(s.View());
    copy.ToUpper();
    return copy;
}

}  // namespace

void Engine::FindLanguages() {
    Debugger& debugger = Debugger::Get();
    for (const SharedString& file : ListFiles("Misc\\*.ZKL", false)) {
        SharedString path;
        SharedString::Format(path, "Misc\\%s", file.CStr());
        path.ToUpper();
        SharedString languageName;
        if (!LanguageSet::ReadHeader(path, languageName)) continue;
        languageFiles.push_back(path);
        languageNames.push_back(languageName);
        debugger.Log(3, "ENGINE: Found language %s", languageName.CStr());
    }
    if (languageFiles.empty()) return;

    // A file whose name carries the word DEFAULT is loaded first; otherwise the first found.
    size_t chosen = 0;
    for (size_t i = 0; i < languageFiles.size(); ++i) {
        if (languageFiles[i].View().find("DEFAULT") != std::string_view::npos) {
            chosen = i;
            break;
        }
    }
    language = LanguageSet::Load(languageFiles[chosen], &textTable);
    debugger.Log(3, "ENGINE: Language = %s", language.name.CStr());
}

bool Engine::SelectLanguage(const SharedString& languageName) {
    const SharedString wanted = UpperCopy(languageName);
    for (size_t i = 0; i < languageNames.size(); ++i) {
        if (UpperCopy(languageNames[i]) != wanted) continue;
        language = LanguageSet::Load(languageFiles[i], &textTable);
        Debugger::Get().Log(3, "ENGINE: Language = %s", languageNames[i].CStr());
        return true;
    }
    return false;
}

void Engine::Setup(int warningLevel, const SharedString& root) {
    Debugger::Get().SetWarningLevel(warningLevel);
    AddWindowHandlers();
    rootPath = root;
    PrepareInit();
}

void Engine::AddWindowHandlers() {
    if (windowHandlerInstaller) windowHandlerInstaller(*this);
}

void Engine::Init(std::unique_ptr<RenderFacility> render, std::unique_ptr<EngineAudio> audioFacility,
                  EngineInput* inputFacility, const SharedString& languageName) {
    SelectLanguage(languageName);

    renderFacility = std::move(render);
    audio = std::move(audioFacility);
    input = inputFacility;
    if (input) input->SetLanguage(&language);

    if (Console::creator) console = Console::creator();
    if (console) Debugger::Get().SetView(console->View());

    Debugger::Get().Log(3, "ENGINE: compiledate = %s", BuildDate);
    if (timer) timer->Start();
    flags_ &= ~FlagStatisticsMask;
    RegisterEngineCommands(*this);
}

void Engine::SetTimer(std::unique_ptr<FrameClock> clock) { timer = std::move(clock); }

void Engine::Frame() {
    Debugger& debugger = Debugger::Get();

    // 1. Time step: clamped before scaling, so a stall never gives a huge step, and then to the
    // current state's longest frame.
    const float elapsed = timer ? timer->Elapsed() : 0.0f;
    rawFrameTime = elapsed * timeScalar;
    frameTime = (elapsed <= maxFrameTime ? elapsed : maxFrameTime) * timeScalar;
    if (current != nullptr && current->longestFrame > 0.0f && frameTime > current->longestFrame)
        frameTime = current->longestFrame;

    // 2-3.
    taskQueue.Run();
    if (input) input->Update(frameTime);

    // 4-6. Whether the current state takes part in this frame.
    MLP* state = current;
    bool usable = true;
    if (!state) {
        debugger.Printf("ENGINE: No MLP loaded!");
        Thread::Sleep(LoadingSleep);
        usable = false;
    } else {
        if (!state->IsInitialised()) {
            debugger.Log(3, "ENGINE: Loading %s", state->name.CStr());
            Thread::Sleep(LoadingSleep);
            usable = false;
        } else {
            debugger.Log(3, "ENGINE: Using %s for %.2f seconds", state->name.CStr(),
                         static_cast<double>(state->timeInState));
        }
        state->timeInState += frameTime;
    }
    timeInState += frameTime;

    auto pressed = [this](int key) { return input && input->KeyPressed(key); };

    // 7.
    if (pressed(KeyPrintScreen)) WriteScreenshot();

    // 8. The state gets no input in a frame in which the console is open, opens or closes.
    if (console && console->IsOpen()) {
        if (pressed(KeyGrave) || pressed(KeyEscape)) {
            console->Close();
        } else {
            console->HandleInput(frameTime);
        }
    } else if (console && pressed(KeyGrave)) {
        console->OnEnter();
    } else if (usable) {
        state->HandleInput();
    }

    // 9-11.
    if (usable) state->Update();
    if (console) console->Update(frameTime);
    if (audio) audio->Update(frameTime);

    // 12-18.
    if (renderFacility) renderFacility->BeginScene();
    if (audio) audio->BeginFrame();
    if (usable) {
        state->Render();
    } else if (renderFacility) {
        renderFacility->Clear(ClearColor | ClearDepth);
    }
    if (console) console->Render();
    DrawStatistics();
    if (renderFacility) renderFacility->EndScene();
    if (audio) audio->EndFrame();

    // 19.
    ++frameNumber;
    frameRandom = Random::Next();
}

void Engine::DrawStatistics() {
    if (!renderFacility) return;
    const SharedString* texts = renderFacility->FormatStatistics();
    SpriteRenderer* sprites = renderFacility->spriteRenderer;
    if (!texts || !sprites) return;

    // Text index order of the statistics block, with the flag that shows each and its height.
    // The block keeps to the left edge, below the menus' header: the top middle and the top
    // right are where a game shows its messages and scores.
    struct Line {
        uint32_t flag;
        float y;
    };
    static constexpr Line lines[5] = {
        {FlagShowFps, 80.0f},         {FlagShowPrimitives, 100.0f}, {FlagShowTexSwitches, 120.0f},
        {FlagShowVertices, 140.0f},   {FlagShowVBSwitches, 160.0f},
    };
    for (int i = 0; i < 5; ++i) {
        if (!(flags_ & lines[i].flag)) continue;
        const float position[2] = {10.0f, lines[i].y};
        sprites->DrawText(texts[i], position, 0x09, nullptr, nullptr, true);
    }
}

void Engine::WriteScreenshot() {
    if (!renderFacility) return;
    RenderFacility::PixelArray pixels;
    renderFacility->CaptureFrontBuffer(&pixels);
    const int width = renderFacility->viewportWidth;
    const int height = renderFacility->viewportHeight;
    // A failed capture leaves the array empty: no file is made for it.
    if (pixels.empty()) return;
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return;
    (void)WriteScreenshotTga(NextScreenshotName(), width, height, pixels);
}

void Engine::DeleteFacilities() {
    // Each pointer is cleared before its object is destroyed (unique_ptr::reset), so the
    // console and the font, released after the render facility, find no facility to reach.
    audio.reset();
    renderFacility.reset();
    renderReady = false;
    window.reset();
    console.reset();
    defaultFont.reset();
}

void Engine::Enter(MLP* state) {
    if (!state->IsInitialised()) state->PrepareInit();
    state->timeInState = 0.0f;
    state->OnEnter();
    current = state;
}

void Engine::Push(MLP* state) {
    stack.push_back(current);
    previous = current;
    if (current) current->OnLeave();
    if (state) {
        Enter(state);
    } else {
        current = nullptr;
    }
}

void Engine::Pop() {
    if (stack.empty()) return;
    MLP* top = stack.back();
    stack.pop_back();
    previous = current;
    if (current) current->OnLeave();
    if (top) {
        Enter(top);
    } else {
        current = nullptr;
    }
}

void Engine::PopTo(MLP* target) {
    if (target == current) {
        previous = current;
        return;
    }
    if (std::find(stack.begin(), stack.end(), target) == stack.end()) return;

    MLP* left = current;
    MLP* top = nullptr;
    do {
        top = stack.back();
        stack.pop_back();
        previous = current;
        // Null entries (pushed while no state was current) have nothing to leave.
        if (current) current->OnLeave();
        current = top;
    } while (top != target);
    previous = left;
}

void Engine::Switch(MLP* state) {
    previous = current;
    if (current) current->OnLeave();
    if (state) {
        Enter(state);
    } else {
        current = nullptr;
    }
}

void Engine::SetCurrent(MLP* state) { current = state; }

}  // namespace zk
