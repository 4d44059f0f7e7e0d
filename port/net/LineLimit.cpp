/*
 * Keeps the held count and the time of the last line under one mutex, so a held line is told once.
 */
#include "port/net/LineLimit.h"

namespace port::net {

bool LineLimit::Admit(uint32_t now, uint32_t& held) {
    std::lock_guard lock(mutex_);
    // Unsigned subtraction survives the clock's wrap; lineWritten_ lets the first line through
    // whatever the time.
    if (lineWritten_ && now - lastLineMs_ < kIntervalMs) {
        ++held_;
        held = 0;
        return false;
    }
    held = held_;
    held_ = 0;
    lastLineMs_ = now;
    lineWritten_ = true;
    return true;
}

uint32_t LineLimit::TakeOverdue(uint32_t now) {
    std::lock_guard lock(mutex_);
    if (held_ == 0 || now - lastLineMs_ < kIntervalMs) return 0;
    const uint32_t held = held_;
    held_ = 0;
    lastLineMs_ = now;
    return held;
}

}  // namespace port::net
