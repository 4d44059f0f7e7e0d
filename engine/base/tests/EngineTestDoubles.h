/*
 * Supplies test versions of the engine's input, audio, window, clock and states. Several of them
 * append to a shared CallLog, so a single list shows the order of calls across facilities; others
 * replay scripted values or count destructions. EngineRig wires a set of them into an initialised
 * Engine and keeps raw pointers to the parts the engine owns. Logs and counters are held by plain
 * pointer and must outlive the objects that write to them.
 */
#pragma once

#include "engine/core/Debugger.h"
#include "engine/base/Engine.h"
#include "engine/core/EngineAudio.h"
#include "engine/core/EngineInput.h"
#include "engine/core/EngineWindow.h"
#include "engine/core/FrameClock.h"
#include "engine/core/MLP.h"
#include "engine/base/testing/CallLog.h"
#include "engine/base/testing/RecordingConsole.h"
#include "engine/base/testing/RecordingFactories.h"
#include "engine/base/testing/RecordingRenderFacility.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zk::testing {

// Input whose pressed keys are set per frame by the test.
class ScriptedInput final : public EngineInput {
public:
    explicit ScriptedInput(CallLog* log) : log_(log) {}
    void Update(float frameTime) override {
        lastFrameTime = frameTime;
        Record(log_, "Input.Update");
    }
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    void SetLanguage(LanguageSet* language) override { this->language = language; }

    std::set<int> pressed;
    // Stays -1 until the first Update, so a test can tell a missing update from a frame of length
    // zero.
    float lastFrameTime = -1.0f;
    LanguageSet* language = nullptr;

private:
    CallLog* log_;
};

class RecordingAudio final : public EngineAudio {
public:
    RecordingAudio(CallLog* log, int* destroyed) : log_(log), destroyed_(destroyed) {}
    ~RecordingAudio() override {
        // The counter is optional here, so a test that doesn't care about destruction can pass
        // null.
        if (destroyed_) ++*destroyed_;
    }
    void BeginFrame() override { Record(log_, "Audio.BeginFrame"); }
    void Update(float) override { Record(log_, "Audio.Update"); }
    void EndFrame() override { Record(log_, "Audio.EndFrame"); }

private:
    CallLog* log_;
    int* destroyed_;
};

class CountedWindow final : public EngineWindow {
public:
    // Unlike the audio double, this needs a non-null counter, since the destructor writes to it
    // unchecked.
    explicit CountedWindow(int* destroyed) : destroyed_(destroyed) {}
    ~CountedWindow() override { ++*destroyed_; }

private:
    int* destroyed_;
};

// Hands out the queued frame lengths; 0.016 s when the queue is empty.
class ManualClock final : public FrameClock {
public:
    void Start() override { started = true; }
    // Each call uses up one step: with 0.1 and 0.2 queued, three calls return 0.1, 0.2 and 0.016.
    float Elapsed() override {
        if (steps.empty()) return 0.016f;
        const float s = steps.front();
        steps.pop_front();
        return s;
    }
    std::deque<float> steps;
    bool started = false;
};

// A state that records its operations as "<name>.<operation>".
class RecordingState : public MLP {
public:
    RecordingState(CallLog* log, const char* stateName, bool isReady = true) : ready(isReady), log_(log) {
        name = stateName;
    }
    void HandleInput() override { Rec("HandleInput"); }
    void Update() override { Rec("Update"); }
    void Render() override { Rec("Render"); }
    void OnEnter() override {
        ++enters;
        Rec("OnEnter");
    }
    void OnLeave() override {
        ++leaves;
        Rec("OnLeave");
    }
    bool IsInitialised() override { return ready; }

    int enters = 0;
    int leaves = 0;
    // The answer of IsInitialised. Nothing in the class changes it, so a state built with false
    // stays unready until the test sets it.
    bool ready;

private:
    // For a state named "X", entering it is logged as "X.OnEnter".
    void Rec(const char* op) { Record(log_, std::string(name.View()) + "." + op); }
    CallLog* log_;
};

// Keeps every line the debugger formats, with its level (0 for Printf).
class LogCapture {
public:
    LogCapture() {
        // The recorder keeps this object's address, which is why copying is deleted below.
        Debugger::SetRecorder([this](int level, std::string_view line) {
            lines.emplace_back(level, std::string(line));
        });
    }
    // Clears the recorder whoever set it, so two captures must not overlap: the end of one would
    // silence the other.
    ~LogCapture() { Debugger::SetRecorder(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Compares whole lines at any level; a line that merely contains the text doesn't count.
    int Count(const std::string& text) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const auto& l) { return l.second == text; }));
    }
    std::vector<std::string> Printed() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.first == 0) out.push_back(l.second);
        return out;
    }

    std::vector<std::pair<int, std::string>> lines;
};

// An engine initialised with recording facilities, a scripted input, a manual clock and a
// recording console, all writing to one call log.
class EngineRig {
public:
    EngineRig() {
        // The lambda captures nothing and finds its log through the static pendingLog when it is
        // called, so pendingLog must be set before the engine creates its console.
        Console::creator = [] { return std::unique_ptr<Console>(std::make_unique<RecordingConsole>(pendingLog)); };
        pendingLog = &log;
        engine = std::make_unique<Engine>();
        auto clockOwned = std::make_unique<ManualClock>();
        // The raw pointer is taken before the move, which leaves clockOwned empty. The facility
        // below is handled the same way.
        clock = clockOwned.get();
        engine->SetTimer(std::move(clockOwned));
        auto facility = std::make_unique<RecordingRenderFacility>(&log);
        render = facility.get();
        engine->Init(std::move(facility), std::make_unique<RecordingAudio>(&log, &audioDestroyed), &input,
                     SharedString("English"));
        // The cast holds because the creator above made this console. The creator is then reset so
        // that later engines don't get a console tied to this rig's log.
        console = static_cast<RecordingConsole*>(engine->console.get());
        Console::creator = nullptr;
        // Drops the calls made during setup, so a test sees just the ones it causes.
        log.clear();
    }
    // Destroys the engine while log, input and audioDestroyed, which it and its parts point to,
    // still exist. Keep engine declared after them for the same reason.
    ~EngineRig() { engine.reset(); }

    CallLog log;
    ScriptedInput input{&log};
    int audioDestroyed = 0;
    std::unique_ptr<Engine> engine;
    ManualClock* clock = nullptr;
    RecordingRenderFacility* render = nullptr;
    RecordingConsole* console = nullptr;

    inline static CallLog* pendingLog = nullptr;
};

}  // namespace zk::testing
