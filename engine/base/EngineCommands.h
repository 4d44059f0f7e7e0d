#pragma once

#include "engine/core/SharedString.h"

namespace zk {

class Engine;

// The program's version text; the entry fills it, the console command VER shows it.
extern SharedString VersionString;

// Creates the engine's fifteen console commands and registers them in its command map, in this
// order: EXIT, FPS, POLY, VERTEX, TEXSWITCH, VBSWITCH, SETWARNINGLEVEL, SETTIMESCALAR,
// GETTIMESCALAR, PRINTMLPSTACK, VSYNC, WIREFRAME, USEDTEX, UNUSEDTEX, VER.
void RegisterEngineCommands(Engine& engine);

}  // namespace zk
