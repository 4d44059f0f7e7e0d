#pragma once

#include "engine/core/SharedString.h"

#include <string>
#include <string_view>

namespace zk {

// What the switches choose for the start-up.
struct StartupOptions {
    bool fullScreen = true;
    bool playIntro = true;
    bool soundOn = true;
    int warningLevel = 0;
    int adapter = -1;  // -1: the render facility picks the best
    SharedString language;  // empty: the language the engine found first
};

// The arguments after the program name joined by single blanks, as one command line.
std::string JoinArguments(int argc, const char* const* argv);

// Reads the switches of a command line. The line is upper-cased first, so letters and the
// language name count in either case; every '-' starts a switch named by the next character:
// -F toggles full screen, -L name (from two characters after the L up to the next blank, '-'
// or the end), -M no intro, -S no sound, -V digit (adapter), -W digit (warning level 0..3).
StartupOptions ParseCommandLine(std::string_view line);

}  // namespace zk
