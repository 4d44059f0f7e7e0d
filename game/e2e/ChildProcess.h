#pragma once

// What every process a test starts shares: it ends with the test.

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>

namespace zk::testing {

// Called in a child before it runs anything of its own (between fork and exec): the child is
// killed when the test process ends, however it ends. A sanitizer's report or a crash ends a test
// process without its clean-up, and CTest's time-out kills only the processes still below the
// test's own: an orphaned program or display server would run on after its test, for ever, and
// take the processor from every test beside it on a small machine. A parent already gone ends
// the child at once. Only system calls here: after a fork nothing that takes a lock is safe.
inline void EndWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
}

}  // namespace zk::testing
