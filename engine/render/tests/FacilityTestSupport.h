#pragma once
// A render facility over the recording device, for tests that check the device calls it makes.

#include "engine/core/Debugger.h"
#include "engine/render/D3D8RenderFacility.h"
#include "port/gfx/RecordingDevice.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zk::testing {

// Every line the debugger formats while it lives, with its level (0 = Printf).
class LogCapture {
public:
    LogCapture()
    {
        Debugger::SetRecorder([this](int level, std::string_view line) { lines.emplace_back(level, std::string(line)); });
    }
    ~LogCapture() { Debugger::SetRecorder(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Has(const std::string& text) const
    {
        for (const auto& l : lines)
            if (l.second == text)
                return true;
        return false;
    }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const auto& l : lines)
            n += l.second == text ? 1 : 0;
        return n;
    }

    std::vector<std::pair<int, std::string>> lines;
};

struct RecordingRig {
    explicit RecordingRig(port::gfx::RecordingScript script = {}, Window* window = nullptr)
    {
        auto driver = std::make_unique<port::gfx::RecordingDriver>(std::move(script));
        log = driver->SharedLog();
        facility = std::make_unique<D3D8RenderFacility>(std::move(driver), window);
    }

    // The start-up order of the entry: best adapter, a mode, Init.
    void Start(int width = 800, int height = 600)
    {
        facility->SelectDevice(-1);
        facility->SetMode(DisplayMode{width, height, 32, -1});
        facility->Init();
    }

    port::gfx::RecordingDevice& Device() { return *static_cast<port::gfx::RecordingDevice*>(facility->device.get()); }
    uint32_t State(port::gfx::RenderState s) { return Device().GetRenderState(s); }
    size_t Calls(std::string_view op) const { return log->Count(op); }

    std::shared_ptr<port::gfx::CallLog> log;
    std::unique_ptr<D3D8RenderFacility> facility;
};

} // namespace zk::testing
