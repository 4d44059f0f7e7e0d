#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zk {

// The one way engine code turns a data path into a file-system path. Data paths use '\' or
// '/' as separators and match every component without regard to case (ASCII), relative to the
// working directory (the data root). "MISC\DEFAULT.QMS" and "misc/default.qms" both find
// "Misc/Default.QMS". Listings are sorted case-insensitively (ties by exact bytes), so results
// do not depend on the file system's order.
class PathResolver {
public:
    // Finds an existing file or directory. On success stores its real path and answers true.
    // Where several entries match a component, the first in listing order wins.
    static bool Resolve(std::string_view path, std::string& resolved);

    // For creating a file: the directories must exist (matched as above); the last component
    // reuses an existing entry's spelling when one matches, else is taken as given.
    static std::string ResolveForWrite(std::string_view path);

    // Names (without directory) of the entries in the pattern's directory whose name matches
    // the pattern's last component ('*' any run, '?' one byte; case-insensitive), in listing
    // order. "." and ".." are never listed. A missing directory lists nothing.
    static std::vector<std::string> List(std::string_view pattern);

    // Wildcard match of a whole name, case-insensitive.
    static bool WildcardMatch(std::string_view pattern, std::string_view name);
    // Listing order: case-insensitive byte order, ties broken by exact byte order.
    static bool ListingLess(std::string_view a, std::string_view b);
    static bool EqualNoCase(std::string_view a, std::string_view b);
};

}  // namespace zk
