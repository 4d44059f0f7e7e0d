// Mutex, Semaphore and Event over the standard library.
#include "engine/core/Debugger.h"
#include "engine/core/Event.h"
#include "engine/core/Mutex.h"
#include "engine/core/Semaphore.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace zk {

namespace {

// A failure report logs, and logging locks the debugger's mutex: never report from inside a
// report on the same thread.
thread_local bool t_reporting = false;

// Callers release their guard before calling this: logging takes a mutex itself, and if that is
// the one being reported, a held guard would deadlock.
template <typename... Args>
void ReportFailure(const char* format, Args... args) {
    if (t_reporting) return;
    t_reporting = true;
    Debugger::Get().Printf(format, args...);
    t_reporting = false;
}

// Keeps the low 31 bits of the address so that it prints as a non-negative int; it serves as a
// label in the log, not as a pointer.
int HandleValue(const void* p) { return static_cast<int>(reinterpret_cast<uintptr_t>(p) & 0x7fffffff); }

}  // namespace

// ---- Mutex ------------------------------------------------------------------------------

struct MutexState {
    std::mutex guard;
    std::condition_variable released;
    std::thread::id owner;
    uint32_t depth = 0;
    bool closed = false;
};

Mutex::Mutex() : state_(std::make_unique<MutexState>()) {}

Mutex::~Mutex() = default;

// Recursive: an owner that locks again raises depth and needs as many Unlock calls. On a closed
// mutex this reports and returns without ownership, so the return alone does not prove that the
// lock is held.
void Mutex::Lock() {
    MutexState& s = *state_;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(s.guard);
    if (s.closed) {
        guard.unlock();
        ReportFailure("Mutex wait failed! Handle = %d, Errorcode = %d", HandleValue(&s), EINVAL);
        return;
    }
    if (s.depth > 0 && s.owner == self) {
        ++s.depth;
        return;
    }
    // The predicate ignores closed, so a thread already waiting when Close runs still gets the
    // mutex once the owner lets go.
    s.released.wait(guard, [&] { return s.depth == 0; });
    s.owner = self;
    s.depth = 1;
}

void Mutex::Unlock() {
    MutexState& s = *state_;
    std::unique_lock<std::mutex> guard(s.guard);
    if (s.depth == 0 || s.owner != std::this_thread::get_id()) {
        guard.unlock();
        ReportFailure("Mutex release failed! Handle = %d, Errorcode = %d", HandleValue(&s), EPERM);
        return;
    }
    if (--s.depth == 0) {
        s.owner = std::thread::id();
        // Unlocking before the notify lets the woken thread take guard without blocking on this
        // one.
        guard.unlock();
        s.released.notify_one();
    }
}

void Mutex::Close() {
    std::lock_guard<std::mutex> guard(state_->guard);
    state_->closed = true;
}

bool Mutex::IsOwnedByCurrentThread() const {
    std::lock_guard<std::mutex> guard(state_->guard);
    return state_->depth > 0 && state_->owner == std::this_thread::get_id();
}

// ---- Semaphore --------------------------------------------------------------------------

struct SemaphoreState {
    std::mutex guard;
    std::condition_variable signalled;
    int count = 0;
    int maximum = 1;
    bool closed = false;
};

Semaphore::Semaphore(int initialCount, int maximumCount) : state_(std::make_unique<SemaphoreState>()) {
    // The maximum is fixed first since the count is clamped against it: (5, 3) starts at 3, and
    // (-1, 0) gets maximum 1 and count 0.
    state_->maximum = maximumCount < 1 ? 1 : maximumCount;
    state_->count = initialCount < 0 ? 0 : (initialCount > state_->maximum ? state_->maximum : initialCount);
}

Semaphore::~Semaphore() = default;

void Semaphore::Wait() {
    SemaphoreState& s = *state_;
    std::unique_lock<std::mutex> guard(s.guard);
    s.signalled.wait(guard, [&] { return s.count > 0 || s.closed; });
    // Counts left over at Close are still handed out; the failure is reported once none remain.
    if (s.count > 0) {
        --s.count;
        return;
    }
    guard.unlock();
    ReportFailure("Semaphore wait failed! Errorcode = %d", EINVAL);
}

bool Semaphore::Signal() {
    SemaphoreState& s = *state_;
    {
        std::lock_guard<std::mutex> guard(s.guard);
        if (s.closed || s.count >= s.maximum) return false;
        ++s.count;
    }
    s.signalled.notify_one();
    return true;
}

void Semaphore::Close() {
    {
        std::lock_guard<std::mutex> guard(state_->guard);
        // Set under guard so that a waiter between its test and its sleep cannot miss the change.
        state_->closed = true;
    }
    state_->signalled.notify_all();
}

int Semaphore::Count() const {
    std::lock_guard<std::mutex> guard(state_->guard);
    return state_->count;
}

// ---- Event ------------------------------------------------------------------------------

struct EventState {
    std::mutex guard;
    std::condition_variable changed;
    bool autoReset = true;
    bool signalled = false;
    bool closed = false;
};

Event::Event(bool autoReset) : state_(std::make_unique<EventState>()) { state_->autoReset = autoReset; }

Event::~Event() = default;

void Event::Wait() {
    EventState& s = *state_;
    std::unique_lock<std::mutex> guard(s.guard);
    s.changed.wait(guard, [&] { return s.signalled || s.closed; });
    // An auto-reset event lets one waiter through per signal, and several Set calls before a Wait
    // count as one. After Close, Wait returns at once without a report.
    if (s.autoReset) s.signalled = false;
}

void Event::Set() {
    EventState& s = *state_;
    {
        std::lock_guard<std::mutex> guard(s.guard);
        s.signalled = true;
    }
    // autoReset is written just in the constructor, so it can be read without guard. A manual
    // event stays signalled, hence all waiters are woken.
    if (s.autoReset) {
        s.changed.notify_one();
    } else {
        s.changed.notify_all();
    }
}

void Event::Close() {
    {
        std::lock_guard<std::mutex> guard(state_->guard);
        state_->closed = true;
    }
    state_->changed.notify_all();
}

}  // namespace zk
