#pragma once

#include <memory>

namespace zk {

struct SemaphoreState;

// Counting semaphore with a maximum. Wait has no time limit. Unlike a mutex it may be released
// by any thread (the server's connect lock relies on that).
class Semaphore {
public:
    Semaphore(int initialCount, int maximumCount);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Wait();
    // Releases one count; false (count unchanged) when the count is already at its maximum.
    bool Signal();
    // Wakes waiters and makes every later Wait fail (reported) instead of blocking.
    void Close();

    int Count() const;

private:
    std::unique_ptr<SemaphoreState> state_;
};

}  // namespace zk
