#pragma once

#include "engine/core/SharedString.h"

#include <vector>

namespace zk {

// A file reader registered with a factory for its extensions (upper case, with the dot).
// Load reads the request's file into the request itself (in and out are the same record) and
// answers whether the file was read.
template <typename Request>
class ResourceLoader {
public:
    virtual ~ResourceLoader() = default;
    virtual bool Load(Request& request, Request& out) = 0;

    // True when the upper-cased name ends with one of the extensions.
    bool Handles(const SharedString& upperName) const
    {
        for (const SharedString& extension : extensions)
            if (upperName.EndsWith(extension)) return true;
        return false;
    }

    std::vector<SharedString> extensions;
};

}  // namespace zk
