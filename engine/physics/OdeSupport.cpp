/*
 * Start-up runs on request and costs little to repeat, since one flag for the process and one for
 * each thread remember what is done.
 */
#include "engine/physics/OdeSupport.h"

#include "engine/core/Debugger.h"

#include <cstdio>
#include <mutex>
#include <type_traits>

static_assert(std::is_same_v<dReal, double>, "the engine is built against ODE in double precision");

namespace zk::ode {

namespace {

void LogOdeMessage(int errnum, const char* msg, va_list ap)
{
    char text[512];
    std::vsnprintf(text, sizeof text, msg, ap);
    Debugger::Get().Log(2, "ODE: message %d: %s", errnum, text);
}

} // namespace

void EnsureInitialised()
{
    static std::once_flag once;
    // Threads arriving together wait until the first has finished, so none allocates its own data
    // before dInitODE2 has run.
    std::call_once(once, [] {
        dInitODE2(0);
        dSetMessageHandler(&LogOdeMessage);
    });
    // The trimesh collider keeps per-thread caches.
    thread_local bool threadReady = false;
    if (!threadReady) {
        dAllocateODEDataForThread(dAllocateMaskAll);
        threadReady = true;
    }
}

} // namespace zk::ode
