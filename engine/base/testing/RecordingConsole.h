/*
 * Replaces the graphical console in tests. Text arrives either through Receive or through the view
 * that View returns, and the view passes it on to the same Receive, so both ways fill one list.
 * Frame calls go to the caller's log, which must outlive the console; a null log records nothing.
 */
#pragma once

#include "engine/core/DebugView.h"
#include "engine/base/Console.h"
#include "engine/base/testing/CallLog.h"

#include <functional>
#include <string>
#include <vector>

namespace zk::testing {

// A console that draws nothing: it records its frame calls ("Console.Open", "Console.Close",
// "Console.HandleInput", "Console.Update", "Console.Draw") and keeps every received line.
class RecordingConsole final : public Console {
public:
    explicit RecordingConsole(CallLog* log = nullptr) : log_(log), view_(*this) {
        name = "zkConsole";
        view_.name = "zkEngine default graphical console";
    }
    // The hook runs before the members are destroyed, so it can still read the received lines.
    ~RecordingConsole() override {
        if (onDestroy) onDestroy();
    }

    void Open() override {
        Record(log_, "Console.Open");
        open_ = true;
    }
    void Close() override {
        Record(log_, "Console.Close");
        open_ = false;
    }
    bool IsOpen() const override { return open_; }
    void HandleInput(float) override { Record(log_, "Console.HandleInput"); }
    void Update(float) override { Record(log_, "Console.Update"); }
    void Draw() override { Record(log_, "Console.Draw"); }
    void Receive(const SharedString& line) override { lines.emplace_back(line.View()); }
    DebugView* View() override { return &view_; }

    // Entering the console as a state also marks it open and logs "Console.Open", just as a direct
    // Open does.
    void OnEnter() override { Open(); }
    void Render() override { Draw(); }

    std::vector<std::string> lines;
    std::function<void()> onDestroy;

private:
    class ForwardingView final : public DebugView {
    public:
        explicit ForwardingView(RecordingConsole& owner) : owner_(owner) {}
        void Receive(const SharedString& line) override { owner_.Receive(line); }

    private:
        RecordingConsole& owner_;
    };

    CallLog* log_;
    ForwardingView view_;
    bool open_ = false;
};

}  // namespace zk::testing
