/*
 * Queues function pointers under a mutex and runs them from the newest down, letting go of the
 * mutex around each call.
 */
#include "engine/core/TaskQueue.h"

#include "engine/core/Debugger.h"

namespace zk {

TaskQueue::TaskQueue() = default;

TaskQueue::~TaskQueue() = default;

void TaskQueue::Post(Function fn, void* tag) {
    MutexLock lock(mutex_);
    entries_.push_back(Entry{fn, tag});
}

void TaskQueue::Run() {
    mutex_.Lock();
    if (entries_.empty()) {
        mutex_.Unlock();
        return;
    }
    const int count = static_cast<int>(entries_.size());
    Debugger::Get().Log(3, "ENGINE: Processing %d tasks", count);
    // Newest first; entries below i never move, entries appended meanwhile wait for next Run.
    for (int i = count - 1; i >= 0; --i) {
        if (entries_[static_cast<size_t>(i)].tag == nullptr) continue;
        Function fn = entries_[static_cast<size_t>(i)].fn;
        // Erasing shifts later arrivals down but not the entries still to visit: with 3 entries, a
        // task posted during the call for i = 2 lands at index 2, then drops to 1 and 0, each time
        // just after i has passed.
        entries_.erase(entries_.begin() + i);
        mutex_.Unlock();
        if (fn) fn();
        mutex_.Lock();
    }
    mutex_.Unlock();
    Debugger::Get().Log(3, "ENGINE: Returning to normal procedure");
}

int TaskQueue::Count() {
    MutexLock lock(mutex_);
    return static_cast<int>(entries_.size());
}

}  // namespace zk
