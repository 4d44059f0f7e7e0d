#pragma once

#include <cstdint>
#include <mutex>

namespace port::net {

// Paces one kind of log line that outside input provokes, so that a flood of bad input never
// becomes a flood of lines: at most one line an interval is written; the lines held back
// meanwhile are counted and told with the next line written, or once their interval is over
// (TakeOverdue), whichever comes first. Thread-safe: a line may be admitted on a network thread
// and the overdue count taken on another.
class LineLimit {
public:
    static constexpr uint32_t kIntervalMs = 1000;

    // True when a line may be written at `now` (milliseconds of a wrapping clock); `held` gets
    // the count of lines held back since the last one, to be told with it.
    bool Admit(uint32_t now, uint32_t& held);
    // The count of lines held back whose interval is over at `now` (0 when none is due). A count
    // taken counts as a line written: the next interval starts.
    uint32_t TakeOverdue(uint32_t now);

private:
    std::mutex mutex_;
    uint32_t lastLineMs_ = 0;
    bool lineWritten_ = false;
    uint32_t held_ = 0;
};

}  // namespace port::net
