#pragma once

namespace zk {

// What the engine itself asks of the audio facility each frame. The audio layer's
// AudioFacility implements it; the engine deletes the facility at shutdown.
class EngineAudio {
public:
    virtual ~EngineAudio() = default;
    // After the scene has begun.
    virtual void BeginFrame() = 0;
    virtual void Update(float seconds) = 0;
    // After the frame has been presented.
    virtual void EndFrame() = 0;
};

}  // namespace zk
