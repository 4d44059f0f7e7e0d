#pragma once

#include "engine/core/FrameClock.h"
#include "engine/core/LanguageSet.h"
#include "engine/core/MLP.h"
#include "engine/core/SharedString.h"
#include "engine/core/TaskQueue.h"
#include "engine/core/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zk {

class Console;
class EngineAudio;
class EngineInput;
class EngineWindow;
class Font;
class RenderFacility;
class SoundGroup;

// The singleton at the centre of the runtime, itself a state named "ZKEngine". It owns what the
// frame needs (facilities, window, state stack, task queue, timer, console, default font) and
// runs one frame per Frame call. The facilities are interfaces, so a frame can run without a
// window, a device or a sound card.
class Engine : public MLP {
public:
    // Flag bits.
    static constexpr uint32_t FlagRunning = 1u << 0;
    static constexpr uint32_t FlagShowFps = 1u << 1;
    static constexpr uint32_t FlagShowPrimitives = 1u << 2;
    static constexpr uint32_t FlagShowVertices = 1u << 3;
    static constexpr uint32_t FlagShowTexSwitches = 1u << 4;
    static constexpr uint32_t FlagShowVBSwitches = 1u << 5;
    static constexpr uint32_t FlagStatisticsMask = 0x3Eu;

    // Engine key indices the frame itself looks at.
    static constexpr int KeyEscape = 48;
    static constexpr int KeyPrintScreen = 49;
    static constexpr int KeyGrave = 52;

    // Registers the engine's window-message handlers; installed by the platform layer.
    using WindowHandlerInstaller = void (*)(Engine& engine);
    // Adds the sound directory "Audio" and the WAV and OGG loaders to the sound factory, at its
    // place in the constructor's registrations; installed by the audio layer, which the runtime
    // cannot link.
    using SoundFactorySetup = void (*)();

    // The singleton, created on first use (on the main thread, at start-up).
    static Engine& Get();
    // The singleton when one exists, else null.
    static Engine* Instance() { return instance_; }

    Engine();
    ~Engine() override;

    // Warning level, window handlers, root path, then the engine's own (empty) initialisation
    // on a worker thread.
    void Setup(int warningLevel, const SharedString& rootPath);
    // Language, facilities, console, timer and console commands. The engine deletes the render
    // and audio facilities at shutdown; the input facility stays with its creator.
    void Init(std::unique_ptr<RenderFacility> render, std::unique_ptr<EngineAudio> audio,
              EngineInput* input, const SharedString& languageName);
    // One frame, on the main thread.
    void Frame();
    // Deletes, each only when present: audio, render facility, window, console, default font.
    void DeleteFacilities();

    void Init() override {}
    void Shutdown() override { DeleteFacilities(); }

    // State stack, main thread only.
    void Push(MLP* state);
    void Pop();
    void PopTo(MLP* target);
    void Switch(MLP* state);
    void SetCurrent(MLP* state);

    // Loads the found language whose name matches (without regard to case); false and no
    // change when none does.
    bool SelectLanguage(const SharedString& languageName);

    void AddWindowHandlers();
    // Writes "ShotNNNN.TGA" from the front buffer; nothing when the capture fails.
    void WriteScreenshot();

    bool IsRunning() const { return (flags_ & FlagRunning) != 0; }
    void StopRunning() { flags_ &= ~FlagRunning; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t value) { flags_ = value; }

    // Replaces the frame timer (the platform's Timer, or a test clock).
    void SetTimer(std::unique_ptr<FrameClock> clock);

    inline static WindowHandlerInstaller windowHandlerInstaller = nullptr;
    inline static SoundFactorySetup soundFactorySetup = nullptr;
    // The process-wide group the constructor takes as the engine's own; installed by the
    // services layer, which can see the audio layer's class.
    inline static SoundGroup* effectsGroup = nullptr;

    // Fields other parts read directly.
    SharedString rootPath;
    MLPStack stack;
    MLP* previous = nullptr;
    MLP* current = nullptr;
    std::unique_ptr<RenderFacility> renderFacility;
    EngineInput* input = nullptr;
    std::unique_ptr<EngineAudio> audio;
    std::unique_ptr<EngineWindow> window;  // set by the entry after creating it
    TaskQueue taskQueue;
    Thread mainThread;
    std::unique_ptr<Console> console;
    std::unique_ptr<Font> defaultFont;  // set by the entry
    float rawFrameTime = 0.0f;
    float frameTime = 0.0f;
    uint32_t frameNumber = 0;
    std::unique_ptr<FrameClock> timer;
    float timeScalar = 1.0f;
    float maxFrameTime = 1.0f;
    // The engine's own sound group (the console's sound and the game's effects play in it); it
    // belongs to the audio layer and lives for the whole process (effectsGroup).
    SoundGroup* soundGroup = nullptr;
    std::atomic<bool> renderReady{false};
    int32_t frameRandom = 0;
    TextTable textTable;
    std::vector<SharedString> languageFiles;  // upper-cased paths of the valid language files
    std::vector<SharedString> languageNames;  // their names, index for index
    LanguageSet language{&textTable};

    // Command objects live until process exit; the engine keeps them.
    std::vector<std::unique_ptr<ConsoleCommand>> ownedCommands;

private:
    void FindLanguages();
    void DrawStatistics();
    // Makes s current after a stack change: initialisation check, time reset, OnEnter.
    void Enter(MLP* state);

    uint32_t flags_ = 0;
    inline static Engine* instance_ = nullptr;
};

}  // namespace zk
