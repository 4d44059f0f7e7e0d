/*
 * Runs work on detached std::threads and lets copyable handles share one ThreadState per thread.
 * Start and Create wrap their different callbacks in a closure for Launch, which makes the state,
 * hands it to the worker and records it in the handle. The worker stores the same state in t_self,
 * so Current and CheckSuspend reach the state that outside handles pause and resume. Shared
 * ownership keeps that state alive after Close and after the thread ends, for as long as a handle
 * refers to it.
 */
#include "engine/core/Thread.h"

#include "engine/core/Debugger.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/resource.h>

namespace zk {

// What every Thread handle for one thread shares: its id, priority and pause request.
struct ThreadState {
    uint32_t id = 0;
    std::atomic<int> priority{static_cast<int>(ThreadPriority::Normal)};
    std::mutex guard;
    std::condition_variable resumed;
    // Read and written only under guard; the thread may go on once this is back to 0.
    int suspendCount = 0;
};

namespace {

// Starts at 1 because Id() answers 0 for an empty handle.
std::atomic<uint32_t> g_nextThreadId{1};
std::atomic<int> g_processPriority{2};
std::atomic<bool> g_failNextStart{false};

std::shared_ptr<ThreadState> NewState() {
    auto state = std::make_shared<ThreadState>();
    state->id = g_nextThreadId.fetch_add(1);
    return state;
}

// The state of the calling thread: set by the start routine for engine threads, made on first
// use for any other thread (the main thread).
thread_local std::shared_ptr<ThreadState> t_self;

const std::shared_ptr<ThreadState>& SelfState() {
    if (!t_self) t_self = NewState();
    return t_self;
}

// Lowering one's own priority is allowed without privileges; raising is not, so it is skipped.
void ApplyOwnPriority(ThreadPriority priority) {
    int nice = 0;
    switch (priority) {
        case ThreadPriority::Idle: nice = 19; break;
        case ThreadPriority::BelowNormal: nice = 5; break;
        default: return;
    }
    // On Linux, PRIO_PROCESS with 0 applies to the calling thread only.
    (void)setpriority(PRIO_PROCESS, 0, nice);
}

}  // namespace

Thread::Thread() = default;

Thread::Thread(const Thread& other) {
    if (other.record_) {
        record_ = std::make_unique<Record>();
        record_->handle = other.record_->handle;
        record_->id = other.record_->id;
    }
}

Thread& Thread::operator=(const Thread& other) {
    if (this == &other) return *this;
    // The self-check above matters here: without it this reset would destroy the record about to
    // be copied.
    record_.reset();
    if (other.record_) {
        record_ = std::make_unique<Record>();
        record_->handle = other.record_->handle;
        record_->id = other.record_->id;
    }
    return *this;
}

Thread::~Thread() = default;

// The tests run in ascending order, so 0.5 skips the first two and gives Normal. A negative value
// gives BelowNormal, while 0.995, values above 1 and NaN match nothing and end as Normal.
ThreadPriority Thread::PriorityFromFloat(float p) {
    if (p == 0.0f) return ThreadPriority::Idle;
    if (p <= 0.33f) return ThreadPriority::BelowNormal;
    if (p <= 0.66f) return ThreadPriority::Normal;
    if (p <= 0.99f) return ThreadPriority::AboveNormal;
    if (p == 1.0f) return ThreadPriority::TimeCritical;
    return ThreadPriority::Normal;
}

ThreadPriority Thread::PriorityFromLevel(int level) {
    switch (level) {
        case 0: return ThreadPriority::Idle;
        case 1: return ThreadPriority::BelowNormal;
        case 3: return ThreadPriority::AboveNormal;
        case 4: return ThreadPriority::TimeCritical;
        default: return ThreadPriority::Normal;
    }
}

bool Thread::Launch(std::function<void(Thread& self)> body, ThreadPriority priority) {
    // Dropped first so that a failed start leaves the handle empty, not pointing at an earlier
    // thread.
    record_.reset();
    std::shared_ptr<ThreadState> state = NewState();
    state->priority = static_cast<int>(priority);

    // The exchange clears the flag as it reads it, so one request fails one start.
    if (g_failNextStart.exchange(false)) {
        Debugger::Get().Printf("Thread start failed! Errorcode = %d", EAGAIN);
        return false;
    }
    try {
        // The new thread gets everything it needs in its closure, so the starter never waits
        // for a hand-over: a thread that does not start leaves nothing to spin on.
        std::thread worker([state, body = std::move(body)]() mutable {
            // Must come before Current(): SelfState would otherwise make a second state with
            // another id, and Suspend on the starter's handle would never reach this thread.
            t_self = state;
            ApplyOwnPriority(static_cast<ThreadPriority>(state->priority.load()));
            Thread self = Thread::Current();
            body(self);
        });
        // Destroying a std::thread that is still joinable ends the process, so it is detached
        // before leaving the block.
        worker.detach();
    } catch (const std::system_error& e) {
        Debugger::Get().Printf("Thread start failed! Errorcode = %d", e.code().value());
        return false;
    }
    record_ = std::make_unique<Record>();
    record_->handle = state;
    record_->id = state->id;
    return true;
}

bool Thread::Start(StartFunction fn, void* context, float priority) {
    if (!fn) return false;
    return Launch([fn, context](Thread& self) { (void)fn(self, context); }, PriorityFromFloat(priority));
}

bool Thread::Create(Routine routine, void* argument, int priorityLevel) {
    if (!routine) return false;
    return Launch(
        [routine, argument](Thread& self) {
            auto context = std::make_unique<ThreadStartContext>(ThreadStartContext{&self, argument});
            (void)routine(context.get());
        },
        PriorityFromLevel(priorityLevel));
}

void Thread::Close() { record_.reset(); }

void Thread::Suspend() {
    if (!record_) return;
    std::lock_guard<std::mutex> guard(record_->handle->guard);
    ++record_->handle->suspendCount;
}

void Thread::Resume() {
    if (!record_) return;
    ThreadState& s = *record_->handle;
    {
        std::lock_guard<std::mutex> guard(s.guard);
        // A surplus Resume is ignored, so it can't cancel a later Suspend.
        if (s.suspendCount > 0) --s.suspendCount;
    }
    s.resumed.notify_all();
}

void Thread::CheckSuspend() {
    ThreadState& s = *SelfState();
    std::unique_lock<std::mutex> guard(s.guard);
    // Rechecks the count after each wake-up, so spurious ones do no harm: after two Suspends the
    // first Resume leaves 1 and the thread keeps waiting.
    s.resumed.wait(guard, [&] { return s.suspendCount == 0; });
}

Thread Thread::Current() {
    Thread t;
    t.record_ = std::make_unique<Record>();
    t.record_->handle = SelfState();
    t.record_->id = t.record_->handle->id;
    return t;
}

uint32_t Thread::Id() const { return record_ ? record_->id : 0; }

ThreadPriority Thread::Priority() const {
    return record_ ? static_cast<ThreadPriority>(record_->handle->priority.load()) : ThreadPriority::Normal;
}

bool Thread::operator!=(const Thread& other) const {
    if (Id() != other.Id()) return true;
    const ThreadState* a = record_ ? record_->handle.get() : nullptr;
    const ThreadState* b = other.record_ ? other.record_->handle.get() : nullptr;
    return a != b;
}

void Thread::Sleep(float seconds) {
    // 0.25 gives 250 ms; 0.0005 gives 0.5, cut to 0, so it only yields, as negative values do.
    auto ms = static_cast<long long>(seconds * 1000.0f);
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Thread::SetProcessPriority(int level) { g_processPriority = level; }

int Thread::ProcessPriority() { return g_processPriority; }

void Thread::FailNextStartForTesting() { g_failNextStart = true; }

}  // namespace zk
