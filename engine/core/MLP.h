#pragma once

#include "engine/core/SharedString.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace zk {

struct ThreadStartContext;

// A named console command. The state that registers one creates it on the heap; it lives until
// process exit (the command maps do not own their commands).
class ConsoleCommand {
public:
    ConsoleCommand() = default;
    virtual ~ConsoleCommand() = default;
    ConsoleCommand(const ConsoleCommand&) = delete;
    ConsoleCommand& operator=(const ConsoleCommand&) = delete;

    // args: the typed line after the command word (already upper-cased by the console).
    virtual void Execute(const SharedString& args) = 0;

    SharedString name;
};

// An application state: every screen of the program, the engine and the console. The engine
// gives the current state input, update and render each frame; a state that is not initialised
// when it is made current runs Init once on a detached worker thread.
class MLP {
public:
    // Flag bit 0: the initialisation thread of this state is running.
    static constexpr uint32_t InitRunningFlag = 0x1;

    MLP();
    virtual ~MLP();
    MLP(const MLP&) = delete;
    MLP& operator=(const MLP&) = delete;

    virtual void HandleInput() {}
    virtual void Update() {}
    virtual void Render() {}
    virtual void OnEnter() {}
    virtual void OnLeave() {}
    virtual void Init() {}
    virtual void Shutdown() {}
    // Base answer: whether the initialisation thread is running. Every state that is ever made
    // current answers its own readiness instead.
    virtual bool IsInitialised() { return IsInitRunning(); }
    virtual void SetFade(float f) { fade = f; }

    // Sets the running flag and starts Init on a detached worker thread; does nothing while
    // an initialisation thread of this state is still running.
    void PrepareInit();
    bool IsInitRunning() const { return (flags.load() & InitRunningFlag) != 0; }

    // Keeps an existing command of the same name.
    void AddCommand(ConsoleCommand* command);
    // Removes whatever command is registered under the command's name.
    void RemoveCommand(ConsoleCommand* command);
    // Exact, case-sensitive lookup; false when no command has the name.
    bool ExecuteCommand(const SharedString& name, const SharedString& args);

    std::map<SharedString, ConsoleCommand*> commands;
    float timeInState = 0.0f;
    // The most game time a frame gives while this state is current; 0 for no limit but the
    // engine's own. A state whose world steps at most so far in a frame sets it, so that every
    // clock read from the frame time drops what the world drops in a stall.
    float longestFrame = 0.0f;
    float fade = 1.0f;
    SharedString name;
    std::atomic<uint32_t> flags{0};

private:
    static uint32_t InitThread(ThreadStartContext* start);
};

// The suspended states beneath the current one, bottom first; entries may be null.
using MLPStack = std::vector<MLP*>;

}  // namespace zk
