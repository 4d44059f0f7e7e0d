#include "game/app/CommandLine.h"

#include <algorithm>

namespace zk {

std::string JoinArguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

StartupOptions ParseCommandLine(std::string_view text) {
    SharedString upper(text);
    upper.ToUpper();
    const std::string_view line = upper.View();
    // The character at i, or NUL past the end: a switch at the very end reads as if a NUL
    // followed it, and nothing is read beyond the line.
    auto at = [&line](size_t i) { return i < line.size() ? line[i] : '\0'; };

    StartupOptions options;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '-') continue;
        switch (at(i + 1)) {
        case 'F':
            options.fullScreen = !options.fullScreen;
            break;
        case 'L': {
            // One character after the L is skipped (normally the blank).
            const size_t start = std::min(i + 3, line.size());
            size_t end = start;
            while (end < line.size() && line[end] != ' ' && line[end] != '-') ++end;
            options.language = SharedString(line.substr(start, end - start));
            break;
        }
        case 'M':
            options.playIntro = false;
            break;
        case 'S':
            options.soundOn = false;
            break;
        case 'V':
            options.adapter = std::max(at(i + 2) - '0', -1);
            break;
        case 'W':
            options.warningLevel = std::clamp(at(i + 2) - '0', 0, 3);
            break;
        default:
            break;
        }
    }
    return options;
}

}  // namespace zk
