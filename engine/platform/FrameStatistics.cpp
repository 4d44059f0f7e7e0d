#include "engine/platform/FrameStatistics.h"

#include <algorithm>
#include <string>

namespace zk {

namespace {

SharedString Blank(int width) { return SharedString(std::string_view(std::string(static_cast<size_t>(width), '\0'))); }

} // namespace

FrameStatistics::FrameStatistics()
    : texts{Blank(16), Blank(8), Blank(8), Blank(8), Blank(8)}
{
}

void FrameStatistics::EndFrame() { CountFrame(clock_.Elapsed()); }

void FrameStatistics::CountFrame(float realSeconds)
{
    // A stall counts as one second, as the engine clamps its frame time: a long load would
    // otherwise leave seconds of remainder that show a rate far too low for many frames.
    ++frames;
    accumulatedTime += std::clamp(realSeconds, 0.0f, MaxFrameSeconds);
    if (accumulatedTime >= 1.0f) {
        framesPerSecond = static_cast<float>(frames) / accumulatedTime;
        frames = 0;
        accumulatedTime -= 1.0f;
    }
    primitives = 0;
    vertices = 0;
    textureSwitches = 0;
    vertexBufferSwitches = 0;
}

const SharedString* FrameStatistics::Format()
{
    SharedString::FormatInto(texts[FramesPerSecondText], "%.4f", static_cast<double>(framesPerSecond));
    SharedString::FormatInto(texts[PrimitivesText], "%d", static_cast<int>(primitives));
    SharedString::FormatInto(texts[TextureSwitchesText], "%d", static_cast<int>(textureSwitches));
    SharedString::FormatInto(texts[VerticesText], "%d", static_cast<int>(vertices));
    SharedString::FormatInto(texts[VertexBufferSwitchesText], "%d", static_cast<int>(vertexBufferSwitches));
    return texts;
}

} // namespace zk
