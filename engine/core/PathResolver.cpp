/*
 * Maps data paths onto real directory entries without regard to case. A path is split into
 * components, and ResolveParts walks them from the root or working directory, each match becoming
 * the directory in which the next is sought. Resolve walks the whole path; ResolveForWrite and
 * List stop before the last component, which may be a new name or a wildcard pattern. Nothing is
 * cached, so each call sees the file system as it is then.
 */
#include "engine/core/PathResolver.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zk {

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters only. The unsigned result makes bytes above 127 sort after ASCII whether or
// not char is signed.
unsigned char Lower(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Splits on both separators, dropping empty components. A leading separator marks an
// absolute path (temporary directories of the tests, for instance).
std::vector<std::string> Split(std::string_view path, bool& absolute) {
    std::vector<std::string> parts;
    absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    std::string current;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            // Repeated separators leave current empty, so "Misc//A\B" gives Misc, A and B.
            if (!current.empty()) parts.push_back(std::move(current));
            // A moved-from string has an unspecified value; clearing it makes it reusable.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    // The root already ends in a separator, so the general case would give "//name".
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

// Entry names of a directory in listing order.
std::vector<std::string> SortedEntries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload reports a missing or unreadable directory through ec instead of
    // throwing; the list is then empty.
    fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
    if (ec) return names;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    // Sorting makes the first case-insensitive match the same on every file system.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return PathResolver::ListingLess(a, b);
    });
    return names;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path.empty() ? fs::path(".") : fs::path(path), ec);
}

// Matches one component inside dir: the exact spelling when it exists, else the first entry
// that equals it without regard to case.
bool MatchComponent(const std::string& dir, const std::string& component, std::string& out) {
    // Directory iteration does not yield these two names, so they can't be found by listing and
    // are checked directly.
    if (component == "." || component == "..") {
        out = Join(dir, component);
        return Exists(out);
    }
    // Trying the exact spelling first avoids reading the directory, and lets it win over an entry
    // that differs only in case.
    std::string exact = Join(dir, component);
    if (Exists(exact)) {
        out = exact;
        return true;
    }
    for (const std::string& name : SortedEntries(dir)) {
        if (PathResolver::EqualNoCase(name, component)) {
            out = Join(dir, name);
            return true;
        }
    }
    return false;
}

bool ResolveParts(const std::vector<std::string>& parts, size_t count, bool absolute, std::string& resolved) {
    std::string current = absolute ? "/" : "";
    for (size_t i = 0; i < count; ++i) {
        std::string next;
        if (!MatchComponent(current, parts[i], next)) return false;
        current = std::move(next);
    }
    // Empty means the working directory, reached when the caller passes a count of zero for a bare
    // file name.
    resolved = current.empty() ? "." : current;
    return true;
}

}  // namespace

bool PathResolver::EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

bool PathResolver::ListingLess(std::string_view a, std::string_view b) {
    const size_t m = std::min(a.size(), b.size());
    for (size_t i = 0; i < m; ++i) {
        unsigned char x = Lower(a[i]);
        unsigned char y = Lower(b[i]);
        if (x != y) return x < y;
    }
    // On a common prefix the shorter name comes first: "Map1" before "map10". The exact comparison
    // below leaves only identical names equal.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool PathResolver::WildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative match with one backtrack point for the last '*'.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // A '*' in the pattern is kept out of the literal comparison, so it acts as a wildcard
        // even when the name holds a '*' there.
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && Lower(pattern[p]) == Lower(name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last '*' swallows one more byte and matching resumes behind it.
            // For "a*b" and "aXbYb" the first b matches too early; the star then grows to "XbY"
            // and the final b fits.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Pattern left over means the name was too short: "map?" fails on "map".
    return p == pattern.size();
}

bool PathResolver::Resolve(std::string_view path, std::string& resolved) {
    bool absolute = false;
    std::vector<std::string> parts = Split(path, absolute);
    // An empty path names nothing, but "/" also has no components and still resolves to the root.
    if (parts.empty() && !absolute) return false;
    return ResolveParts(parts, parts.size(), absolute, resolved);
}

std::string PathResolver::ResolveForWrite(std::string_view path) {
    bool absolute = false;
    std::vector<std::string> parts = Split(path, absolute);
    if (parts.empty()) return std::string(path);
    std::string dir;
    if (!ResolveParts(parts, parts.size() - 1, absolute, dir)) {
        // Missing directory: hand back the path with '/' separators; opening it will fail.
        std::string plain(path);
        std::replace(plain.begin(), plain.end(), '\\', '/');
        return plain;
    }
    std::string found;
    // An empty directory instead of "." keeps "./" off the result. For "SAVES\slot1.dat" with a
    // directory Saves and no matching file, the answer is "Saves/slot1.dat".
    if (MatchComponent(dir == "." ? std::string() : dir, parts.back(), found)) return found;
    return Join(dir == "." ? std::string() : dir, parts.back());
}

std::vector<std::string> PathResolver::List(std::string_view pattern) {
    std::vector<std::string> result;
    bool absolute = false;
    std::vector<std::string> parts = Split(pattern, absolute);
    if (parts.empty()) return result;
    std::string dir;
    if (!ResolveParts(parts, parts.size() - 1, absolute, dir)) return result;
    // Entries arrive sorted, so filtering them in turn keeps listing order; each matching name can
    // be moved out because the list is temporary.
    for (std::string& name : SortedEntries(dir == "." ? std::string() : dir)) {
        if (name == "." || name == "..") continue;
        if (WildcardMatch(parts.back(), name)) result.push_back(std::move(name));
    }
    return result;
}

}  // namespace zk
