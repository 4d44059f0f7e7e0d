#pragma once

#include "engine/core/SharedString.h"

namespace zk {

// The mission trigger that fires when a named map object is destroyed.
class ObjectHitTrigger {
public:
    // Fires every running trigger of that name (or "all"), last first, through the reporter the
    // game installed (nothing without one). Called once per destroyed object, never for trees.
    static void ReportObjectHit(const SharedString& name);
};

} // namespace zk
