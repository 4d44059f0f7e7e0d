/*
 * Holds one atomic flag, so threads can set and read it without a lock.
 */
#include "engine/render/HiddenWork.h"

#include <atomic>

namespace zk {

namespace {
std::atomic<bool> skip{true};
} // namespace

void SetSkipHiddenWork(bool on) { skip = on; }
bool SkipHiddenWork() { return skip; }

} // namespace zk
