/*
 * Hands the network layer's log lines to the Debugger as data, never as format strings.
 */
#include "engine/net/NetSession.h"

#include "engine/core/Debugger.h"

namespace zk {
namespace {
void ForwardToDebugger(int level, const char* line) { Debugger::Get().Log(level, "%s", line); }
}  // namespace

void ConnectNetLog() { port::net::SetLogFunction(&ForwardToDebugger); }

}  // namespace zk
