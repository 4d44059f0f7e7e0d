#pragma once

namespace zk {

// The application window as the engine holds it: the entry creates it, the engine deletes it
// at shutdown. The platform's Window implements it.
class EngineWindow {
public:
    virtual ~EngineWindow() = default;
};

}  // namespace zk
