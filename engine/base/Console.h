#pragma once

#include "engine/core/DebugView.h"
#include "engine/core/MLP.h"
#include "engine/core/SharedString.h"

#include <memory>

namespace zk {

// The engine's drop-down console: a state of its own (for its commands) and the debugger's
// view. The engine creates it in Init, drives it from every frame and deletes it at shutdown;
// it is never on the state stack. Its MLP::OnEnter is Open and its MLP::Render is Draw.
// The engine destroys it after the audio and render facilities are gone (their pointers are
// already null then): the destructor must not reach either, nor release its texture or sound
// through them.
class Console : public MLP {
public:
    using MLP::HandleInput;
    using MLP::Update;
    // Made by Engine::Init; the program's entry installs the graphical console's creator.
    using Creator = std::unique_ptr<Console> (*)();

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Called by the engine frame while the console is open.
    virtual void HandleInput(float frameTime) = 0;
    // Called by the engine frame every frame, open or not.
    virtual void Update(float frameTime) = 0;
    virtual void Draw() = 0;
    // Stores a line (any thread) and appends it to the console's log file.
    virtual void Receive(const SharedString& line) = 0;
    // The embedded view that the engine gives to the debugger.
    virtual DebugView* View() = 0;

    inline static Creator creator = nullptr;
};

}  // namespace zk
