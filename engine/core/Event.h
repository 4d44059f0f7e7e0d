#pragma once

#include <memory>

namespace zk {

struct EventState;

// Auto-reset (one waiter released per Set, then unsignalled) or manual-reset (stays signalled)
// event, initially not signalled. Wait has no time limit.
class Event {
public:
    explicit Event(bool autoReset);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Wait();
    void Set();
    // Wakes waiters; later waits return at once.
    void Close();

private:
    std::unique_ptr<EventState> state_;
};

}  // namespace zk
