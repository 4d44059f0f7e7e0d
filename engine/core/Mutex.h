#pragma once

#include <memory>

namespace zk {

struct MutexState;

// Recursive lock: the owning thread may lock again and needs one Unlock per Lock. Waits have
// no time limit. Lock on a closed mutex and Unlock by a thread that does not own it are
// reported through Debugger::Printf and otherwise ignored.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // Further locks fail (reported); the storage is freed by the destructor.
    void Close();

    // True when the calling thread owns the mutex (for assertions and tests).
    bool IsOwnedByCurrentThread() const;

    // BasicLockable, so std::lock_guard / std::unique_lock work too.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::unique_ptr<MutexState> state_;
};

// Scoped lock for a Mutex.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~MutexLock() { mutex_.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

}  // namespace zk
