#pragma once

#include "game/app/CommandLine.h"

#include "engine/base/RenderFacility.h"
#include "engine/core/Rect.h"
#include "engine/core/SharedString.h"

#include <memory>
#include <vector>

namespace zk {

class D3D8RenderFacility;
class GameApp;

// The application window's title; the multiplayer screens also name their sessions with it.
extern const SharedString WindowTitle;

// "Build 1 (<date>)"; the date as the compiler writes it ("Mar  9 2004").
SharedString VersionText(const char* buildDate);

// The start-up display mode: the first 800x600 32-bit mode with refresh 0 at once, else the
// 800x600 32-bit mode with the highest refresh; 800x600x32 at any refresh when none is listed.
DisplayMode ChooseStartMode(const std::vector<DisplayMode>& modes);

// An 800x600 window centred on the desktop, each offset truncated toward zero.
Rect CentredWindowRect(const Rect& desktop);

// Makes the render facility (the OpenGL one; tests give their own). Null when there is none.
using RenderFacilityCreator = std::unique_ptr<D3D8RenderFacility> (*)();

// Installs every service through which the lower game areas reach the higher ones (the program's
// wiring, which lives above this layer).
using ProgramWiring = void (*)(GameApp& app);

// The first program service the wiring left out ("pilotRoster", or an entry of the world's
// services), or null when every one is installed.
const char* MissingProgramService();

// The program: start-up stages 1 to 5, the main loop until the engine stops running, and the
// shutdown. The wiring runs at stage 4.2, before the menu system builds the World. Answers the
// process's exit code: 0, or 1 when no render device could be created or initialised, or when the
// wiring left a service out (one line says so, after which the engine shuts down in order). A
// missing sound or input device does not stop it.
int RunGame(const StartupOptions& options, ProgramWiring wire, RenderFacilityCreator createRender = nullptr);

// What the program does once its game loop has ended, however it ended (the quit question, the
// window closed, the console), before it shuts down: a setting changed on the last screen that
// has not settled yet goes into the settings file.
void AfterGameLoop();

}  // namespace zk
