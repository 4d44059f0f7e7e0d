#pragma once

#include <cstdint>

#include "engine/core/SharedString.h"
#include "engine/platform/Timer.h"

namespace zk {

// Per-frame counters of the render facility and the frames-per-second figure, formatted into
// five fixed-width texts for the statistics overlay. The drawing code adds to the counters
// during the frame; the end of the scene closes the frame.
class FrameStatistics {
public:
    enum Text { FramesPerSecondText, PrimitivesText, TextureSwitchesText, VerticesText, VertexBufferSwitchesText, TextCount };

    FrameStatistics();
    virtual ~FrameStatistics() = default;

    // Closes a frame. The rate is taken over real time measured here, not the engine's frame
    // time: that one is multiplied by the time scalar and would misstate the rate in slow or
    // fast motion.
    virtual void EndFrame();
    // Fills the five texts and answers them (TextCount entries, indexed by Text).
    virtual const SharedString* Format();

    // Closes a frame that lasted realSeconds: the rate updates over windows of at least one
    // second, the remainder carrying into the next window; the counters start again at 0.
    // A frame counts as at most MaxFrameSeconds.
    void CountFrame(float realSeconds);

    static constexpr float MaxFrameSeconds = 1.0f;

    SharedString texts[TextCount];
    float accumulatedTime = 0.0f;
    uint32_t frames = 0;
    float framesPerSecond = 0.0f;
    uint32_t primitives = 0;
    uint32_t vertices = 0;
    uint32_t textureSwitches = 0;
    uint32_t vertexBufferSwitches = 0;

private:
    Timer clock_;
};

} // namespace zk
