#pragma once

#include "engine/core/DebugView.h"
#include "engine/core/Mutex.h"
#include "engine/core/SharedString.h"

#include <atomic>
#include <cstdarg>
#include <functional>
#include <string_view>
#include <vector>

namespace zk {

// The process-wide log. Levels: 1 errors, 2 warnings, 3 information.
//  - Log(level, ...): skipped unless level <= warning level; level-3 lines are formatted but
//    never delivered; levels 1 and 2 are delivered.
//  - Printf(...): always delivered.
// Delivered lines go to the current DebugView, or wait in a queue until SetView.
// Formatting uses one 1024-byte buffer: lines are cut at 1023 characters.
//
// Test seam: SetRecorder attaches a function that sees every line Log or Printf formats, with
// its level (Printf lines have level 0), BEFORE the level filter - so it also sees level-3
// lines and lines above the warning level. It is called on the logging thread with the
// debugger's mutex held; it must not log. Pass an empty function to detach.
//
//   std::vector<std::string> lines;
//   zk::Debugger::SetRecorder([&](int level, std::string_view line) { lines.emplace_back(line); });
//   ...
//   zk::Debugger::SetRecorder(nullptr);
class Debugger {
public:
    using Recorder = std::function<void(int level, std::string_view line)>;

    // The singleton, created on first use and kept until process exit.
    static Debugger& Get();

    virtual ~Debugger();
    virtual void SetView(DebugView* view);
    virtual void Log(int level, const char* format, ...) ZK_PRINTF_FORMAT(3, 4);
    virtual void Printf(const char* format, ...) ZK_PRINTF_FORMAT(2, 3);
    // Hands a line to the view, or queues it when there is no view.
    virtual void Deliver(const SharedString& line);

    void LogV(int level, const char* format, va_list args);
    void PrintfV(const char* format, va_list args);

    // Stores the level, then logs (level 3) "DEBUGGER: Setting warning level to %d".
    void SetWarningLevel(int level);
    int GetWarningLevel() const { return warningLevel_.load(std::memory_order_relaxed); }
    DebugView* GetView() const;
    int PendingCount();

    static void SetRecorder(Recorder recorder);

    static constexpr int BufferSize = 1024;

private:
    friend class DebugView;
    Debugger();
    // Formats into the buffer (mutex held); answers whether anything is to be done with it.
    void FormatLocked(int level, const char* format, va_list args);
    void ClearViewIf(DebugView* view);

    std::atomic<int> warningLevel_{3};  // read without the lock: a filtered line costs one load
    DebugView* view_ = nullptr;
    char buffer_[BufferSize] = {};
    mutable Mutex mutex_;
    std::vector<SharedString> pending_;
    Recorder recorder_;
};

}  // namespace zk
