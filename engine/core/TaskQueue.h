#pragma once

#include "engine/core/Mutex.h"

#include <vector>

namespace zk {

// Hands work from other threads to the main thread. Post from any thread; Run on the main
// thread only. Run takes the pending tasks newest first; a task posted while Run is busy waits
// for the next Run; entries with a null tag are never run. The lock is not held while a task
// runs, so a task may post or take other locks.
class TaskQueue {
public:
    using Function = void (*)();

    TaskQueue();
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    void Post(Function fn, void* tag);
    void Run();

    int Count();

private:
    struct Entry {
        Function fn;
        void* tag;
    };
    std::vector<Entry> entries_;
    Mutex mutex_;
};

}  // namespace zk
