#pragma once

#include <string>
#include <vector>

namespace zk::testing {

// The calls the recording stand-ins saw, in order, one text per call.
using CallLog = std::vector<std::string>;

inline void Record(CallLog* log, std::string call) {
    if (log) log->push_back(std::move(call));
}

}  // namespace zk::testing
