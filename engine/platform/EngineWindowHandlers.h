#pragma once

#include "engine/platform/WindowMessage.h"

namespace zk {

class Engine;
class InputFacility;

// What the engine's window handlers reach in the engine. The default link goes to the engine
// singleton; tests put a link of their own in its place.
class EngineWindowLink {
public:
    virtual ~EngineWindowLink() = default;
    // Clears the engine's running flag.
    virtual void StopRunning();
    virtual bool RenderReady();
    // The engine's input facility, or null.
    virtual InputFacility* Input();
    // Asks the engine's render facility for the display mode {width, height, 16 bits, refresh 0}.
    virtual void SetDisplayMode(int width, int height);
};

// Replaces the link; null restores the default. The link is not owned.
void SetEngineWindowLink(EngineWindowLink* link);

// The engine's four window-message handlers, appended in this order: end of resize, move,
// typed character, close. Engine::Setup registers them through Engine::windowHandlerInstaller,
// which the program's entry points here with UseEngineWindowHandlers before setting up.
void AddEngineWindowHandlers(Engine& engine);
void AddEngineWindowHandlers();
void RemoveEngineWindowHandlers();
void UseEngineWindowHandlers();

} // namespace zk
