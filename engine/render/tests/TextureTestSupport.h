#pragma once
// Shared by the texture, sprite and font tests: an engine whose render facility runs on the
// recording device with a texture manager, a scratch data directory as the working directory,
// and ZKT fixtures.
#include "engine/core/DebugView.h"
#include "engine/base/Engine.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/tests/FacilityTestSupport.h"
#include "tools/writers/ZktWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace zk::testing {

// Makes a fresh directory the working directory (the data root) while it lives.
class DataDir {
public:
    DataDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("zktextures_") + info->test_suite_name() + "_" + info->name() + "_" +
                           std::to_string(::getpid());
        for (char& c : name)
            if (c == '/') c = '_';
        previous_ = std::filesystem::current_path();
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_ / "Textures");
        std::filesystem::create_directories(path_ / "Menu");
        std::filesystem::current_path(path_);
    }
    ~DataDir()
    {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    DataDir(const DataDir&) = delete;
    DataDir& operator=(const DataDir&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// A w x h image of 32-bit pixels whose colour is fn(x, y) as 0xAARRGGBB.
template <typename Fn>
ImageRecord MakeImage(int w, int h, Fn fn)
{
    ImageRecord image;
    image.sourceFormat = TextureModeArgb32;
    TextureLevel level;
    level.width = w;
    level.height = h;
    level.pixels.reserve(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = fn(x, y);
            level.pixels.push_back(uint8_t(c));
            level.pixels.push_back(uint8_t(c >> 8));
            level.pixels.push_back(uint8_t(c >> 16));
            level.pixels.push_back(uint8_t(c >> 24));
        }
    }
    image.levels.push_back(std::move(level));
    return image;
}

inline bool WriteSolidZkt(const char* path, int w, int h, uint32_t colour = 0xFF808080u)
{
    return WriteZkt(path, MakeImage(w, h, [colour](int, int) { return colour; }), false);
}

// The engine singleton with a recording render facility, started, a texture manager, and the
// render-ready flag set.
class EngineRig {
public:
    explicit EngineRig(port::gfx::RecordingScript script = {})
    {
        engine = std::make_unique<Engine>();
        auto driver = std::make_unique<port::gfx::RecordingDriver>(std::move(script));
        log = driver->SharedLog();
        auto facility = std::make_unique<D3D8RenderFacility>(std::move(driver), nullptr);
        this->facility = facility.get();
        facility->SelectDevice(-1);
        facility->SetMode(DisplayMode{800, 600, 32, -1});
        facility->Init();
        if (facility->textureManager == nullptr) {
            facility->textureManager = new D3D8TextureManager(facility.get());
            ownManager_ = true;
        }
        engine->renderFacility = std::move(facility);
        engine->renderReady = true;
        log->Clear();
    }
    ~EngineRig()
    {
        if (ownManager_) {
            delete facility->textureManager;
            facility->textureManager = nullptr;
        }
        engine.reset();
    }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    D3D8TextureManager& Manager() { return *facility->textureManager; }
    port::gfx::RecordingDevice& Device() { return *static_cast<port::gfx::RecordingDevice*>(facility->device.get()); }

    std::unique_ptr<Engine> engine;
    D3D8RenderFacility* facility = nullptr;
    std::shared_ptr<port::gfx::CallLog> log;

private:
    bool ownManager_ = false;
};

// Collects the lines the debugger delivers (listings go out this way, not through Log).
class DeliveredLines final : public DebugView {
public:
    DeliveredLines() { Debugger::Get().SetView(this); }
    ~DeliveredLines() override { Debugger::Get().SetView(nullptr); }
    void Receive(const SharedString& line) override { lines.emplace_back(line.View()); }
    std::vector<std::string> lines;
};

}  // namespace zk::testing
