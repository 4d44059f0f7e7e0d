#pragma once

// What a program built on the engine needs beyond the engine object: one call that installs
// every creator, factory, loader, timer and window handler the engine reaches through hooks;
// the creators of the window and the facilities; and typed access to the facilities the engine
// holds through its narrow interfaces. Game code includes this header and casts nothing.

#include "engine/core/Rect.h"
#include "engine/core/SharedString.h"

#include <memory>

namespace zk {

class AudioFacility;
class D3D8RenderFacility;
class Engine;
class InputFacility;
class SoundGroup;
class Window;

// Installs, once, what the engine object and its console reach through hooks: the graphical
// console's creator, the texture, sprite and mesh factories, the "Audio" folder with the WAV and
// OGG loaders, the engine's window handlers and the effects sound group. Must run before the
// engine exists, because the engine's constructor gives the factories their search folders; a
// late call installs what it can and logs what was lost.
void InstallEngineServices();

// The engine singleton, made after InstallEngineServices, with the platform timer: the order a
// program cannot get wrong.
Engine& CreateEngine();

// The application window, windowed at the rectangle or full screen at its size; not shown. Null
// when the system could not make one.
std::unique_ptr<Window> CreateAppWindow(const SharedString& title, const Rect& rectangle, bool fullScreen);
// The input facility (not initialised; the argument is ignored). It stays with its creator.
std::unique_ptr<InputFacility> CreateInputFacility(int ignored);
// The render facility over OpenGL for the engine's window (the argument is ignored). Null, with
// a log line, when there is no window or no OpenGL driver.
std::unique_ptr<D3D8RenderFacility> CreateRenderFacility(int ignored);

// The engine's facilities as their own classes; null before the engine holds one (or when it
// holds a stand-in of another class).
D3D8RenderFacility* Render();
InputFacility* Input();
AudioFacility* Audio();
Window* AppWindow();

// The engine's own sound group: the console's sounds and the game's effects play in it, and the
// effects-volume setting sets its volume. It lives for the whole process.
SoundGroup& EffectsGroup();

}  // namespace zk
