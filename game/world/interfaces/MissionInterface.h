#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>

namespace zk {

// The running mission's root object, as the world reads it.
class Mission {
public:
    virtual ~Mission() = default;

    // The map kind of the mission's settings (MapKind).
    virtual int32_t GetMapKind() const = 0;

    // The mission read last, or null; the game sets it when it reads a mission file.
    static Mission* running;

    // Fires every listening kill trigger of that side whose name and kind match, through the
    // reporter the game installed (nothing without one).
    static void ReportKill(int32_t side, const SharedString& name, int32_t kind);
};

} // namespace zk
