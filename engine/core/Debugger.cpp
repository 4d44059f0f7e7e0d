#include "engine/core/Debugger.h"

#include <atomic>
#include <cstdio>

namespace zk {

namespace {
// Read without the lock on the fast path: a filtered line costs one comparison unless a
// recorder wants to see it.
std::atomic<bool> g_hasRecorder{false};
}  // namespace

DebugView::DebugView() = default;

DebugView::~DebugView() { Debugger::Get().ClearViewIf(this); }

Debugger& Debugger::Get() {
    static Debugger* instance = new Debugger();  // lives until process exit
    return *instance;
}

Debugger::Debugger() = default;

Debugger::~Debugger() = default;

void Debugger::FormatLocked(int level, const char* format, va_list args) {
    // vsnprintf writes at most 1023 characters and the NUL: longer lines are cut, never overrun.
    int n = format ? std::vsnprintf(buffer_, sizeof buffer_, format, args) : -1;
    if (n < 0) buffer_[0] = '\0';
    if (recorder_) recorder_(level, std::string_view(buffer_));
}

void Debugger::LogV(int level, const char* format, va_list args) {
    if (level > warningLevel_ && !g_hasRecorder.load(std::memory_order_relaxed)) return;
    MutexLock lock(mutex_);
    FormatLocked(level, format, args);
    // Information lines are formatted but never delivered, whatever the warning level.
    if (level > warningLevel_ || level == 3) return;
    Deliver(SharedString(buffer_));
}

void Debugger::PrintfV(const char* format, va_list args) {
    MutexLock lock(mutex_);
    FormatLocked(0, format, args);
    Deliver(SharedString(buffer_));
}

void Debugger::Log(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(level, format, args);
    va_end(args);
}

void Debugger::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintfV(format, args);
    va_end(args);
}

void Debugger::Deliver(const SharedString& line) {
    MutexLock lock(mutex_);
    if (view_) {
        view_->Receive(line);
    } else {
        pending_.push_back(line);
    }
}

void Debugger::SetView(DebugView* view) {
    MutexLock lock(mutex_);
    if (view_) {
        Log(3, "DEBUGGER: Setting view to %s", view ? view->name.CStr() : "(null)");
    }
    view_ = view;
    Log(3, "DEBUGGER: View set to %s", view ? view->name.CStr() : "(null)");
    if (view_ && !pending_.empty()) {
        Log(3, "DEBUGGER: Running queue. %d messages pending", static_cast<int>(pending_.size()));
        // Delivery happens under the lock, so no new line can slip in between.
        std::vector<SharedString> lines;
        lines.swap(pending_);
        for (const SharedString& line : lines) {
            Deliver(line);
        }
        Log(3, "DEBUGGER: Clearing queue");
        Log(3, "DEBUGGER: Queue cleared. Proceeding...");
    }
}

void Debugger::SetWarningLevel(int level) {
    warningLevel_.store(level, std::memory_order_relaxed);
    Log(3, "DEBUGGER: Setting warning level to %d", level);
}

DebugView* Debugger::GetView() const {
    MutexLock lock(mutex_);
    return view_;
}

int Debugger::PendingCount() {
    MutexLock lock(mutex_);
    return static_cast<int>(pending_.size());
}

void Debugger::SetRecorder(Recorder recorder) {
    Debugger& d = Get();
    MutexLock lock(d.mutex_);
    g_hasRecorder = static_cast<bool>(recorder);
    d.recorder_ = std::move(recorder);
}

void Debugger::ClearViewIf(DebugView* view) {
    MutexLock lock(mutex_);
    if (view_ == view) view_ = nullptr;
}

}  // namespace zk
