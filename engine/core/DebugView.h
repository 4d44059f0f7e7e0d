#pragma once

#include "engine/core/SharedString.h"

namespace zk {

// Receiver of delivered log lines (the graphical console is the program's one view).
// Receive is called on the logging thread with the debugger's mutex held.
class DebugView {
public:
    DebugView();
    // Clears the debugger's view when it is this view, so later lines queue again.
    virtual ~DebugView();
    DebugView(const DebugView&) = delete;
    DebugView& operator=(const DebugView&) = delete;

    virtual void Receive(const SharedString& line) = 0;

    SharedString name;
};

}  // namespace zk
