#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zk {

struct ThreadState;
class Thread;

// Handed to a Thread::Create routine: a Thread for the new thread (valid while the routine
// runs) and the caller's argument. The engine frees the record after the routine returns.
struct ThreadStartContext {
    Thread* thread;
    void* argument;
};

// Priorities as the engine names them. On Linux they are recorded and applied best-effort
// (a thread may lower its own priority; raising needs privileges and is skipped).
enum class ThreadPriority : int {
    Idle = -15,
    BelowNormal = -1,
    Normal = 0,
    AboveNormal = 1,
    TimeCritical = 15,
};

// Handle to a detached thread. Threads are never joined: start one, Close the handle at once,
// and let it end by returning. There is no pre-emptive suspension: Suspend raises a pause
// request that the thread honours at its next Thread::CheckSuspend() call.
class Thread {
public:
    using StartFunction = uint32_t (*)(Thread& self, void* context);
    using Routine = uint32_t (*)(ThreadStartContext* context);

    Thread();
    Thread(const Thread& other);
    Thread& operator=(const Thread& other);
    ~Thread();

    // Starts fn(self, context) on a new detached thread, self being a Thread for the new thread.
    // Priority: exactly 0 idle, <= 0.33 below normal, <= 0.66 normal, <= 0.99 above normal,
    // exactly 1 time critical, else normal. Answers false (logged, Thread left empty) when the
    // thread could not be started.
    bool Start(StartFunction fn, void* context, float priority);
    // Starts routine({this, argument}) on a new detached thread. Level: 0 idle, 1 below normal,
    // 3 above normal, 4 time critical, else normal. False (logged) when it could not start.
    bool Create(Routine routine, void* argument, int priorityLevel);
    // Drops the handle; the thread keeps running (this is how threads are detached).
    void Close();

    // Cooperative pause: Suspend/Resume count like the OS calls; the thread itself blocks in
    // CheckSuspend while the count is above zero.
    void Suspend();
    void Resume();
    // Called by a running thread at its safe points: waits while its suspend count is above 0.
    static void CheckSuspend();

    // A Thread for the calling thread.
    static Thread Current();

    bool IsEmpty() const { return record_ == nullptr; }
    uint32_t Id() const;  // 0 when empty
    ThreadPriority Priority() const;

    bool operator!=(const Thread& other) const;
    bool operator==(const Thread& other) const { return !(*this != other); }

    static ThreadPriority PriorityFromFloat(float p);
    static ThreadPriority PriorityFromLevel(int level);

    // Sleeps seconds * 1000 milliseconds, truncated toward zero; 0 ms yields.
    static void Sleep(float seconds);
    // Process priority class: 0 idle, 3 high, 4 realtime, other values normal. Recorded only.
    static void SetProcessPriority(int level);
    static int ProcessPriority();

    // Test seam: the next Start/Create fails as if the system refused a new thread.
    static void FailNextStartForTesting();

    struct Record {
        virtual ~Record() = default;
        std::shared_ptr<ThreadState> handle;
        uint32_t id = 0;
    };

private:
    bool Launch(std::function<void(Thread& self)> body, ThreadPriority priority);

    std::unique_ptr<Record> record_;
};

}  // namespace zk
