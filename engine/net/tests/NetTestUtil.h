/*
 * Helpers for tests that wait on network threads: a polling loop that also drives updates, and a
 * recorder that collects log lines for counting.
 */
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/Debugger.h"

namespace zk::nettest {

// Polls until done or the deadline; each round runs pump (the main thread's updates).
inline bool PollUntil(const std::function<bool()>& done, const std::function<void()>& pump = {}, int ms = 4000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (pump) pump();
        // Checked before the deadline, so even a wait of 0 ms pumps and tests once.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Sees every log line while it lives.
class LogRecorder {
public:
    LogRecorder() {
        Debugger::SetRecorder([this](int, std::string_view line) {
            // Lines may be logged on other threads while the test counts them.
            std::lock_guard lock(m_);
            lines_.emplace_back(line);
        });
    }
    // The recorder function holds this, so it must be removed before the object goes.
    ~LogRecorder() { Debugger::SetRecorder(nullptr); }
    size_t Count(std::string_view part) const {
        std::lock_guard lock(m_);
        size_t n = 0;
        // Adds 1 per matching line, however often the text occurs in it.
        for (const auto& l : lines_) n += l.find(part) != std::string::npos;
        return n;
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
};

}  // namespace zk::nettest
