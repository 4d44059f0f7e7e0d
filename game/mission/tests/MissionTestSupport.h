#pragma once
// A world to run missions in: the fighter world of the aircraft tests (recording engine and
// units, a real physics world, a scratch data folder) with the real fighter manager over two
// written types, a mission runner, a recorder of text draws in the facility's place and of the
// log lines, and missions written into the scratch folder's "Misc".

#include "game/mission/Mission.h"
#include "game/mission/MissionRunner.h"
#include "game/units/FighterManager.h"
#include "game/units/tests/FighterTestSupport.h"

#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/Debugger.h"
#include "tools/writers/MissionWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zk::mission::testing {

// Keeps every text draw with its colour; the other draws are not expected.
class TextRecorder final : public SpriteRenderer {
public:
    struct Text {
        std::string text;
        float x, y;
        int align;
        uint8_t colour[4];
        Font* font;
        bool shadow;
    };
    void DrawTexture(TextureHandle*, const Rect*, const float*, const uint8_t*, int) override {}
    void DrawTextureStretched(TextureHandle*, const Rect*, const FloatRect*, const uint8_t*, int) override {}
    void DrawTextureTransformed(TextureHandle*, const Rect*, const float*, const float*, const uint8_t*,
                                int) override {}
    void FillRectF(const FloatRect*, const uint8_t*, Shader*) override {}
    void FillRect(const FloatRect*, const uint8_t*) override {}
    void DrawSprite(Sprite*, const Rect*, const float*, const uint8_t*, int) override {}
    void DrawTextureAligned(TextureHandle*, const Rect*, int imageAlign, const float* at, int screenAlign,
                            const uint8_t*, int blend) override
    {
        blits.push_back({at[0], at[1], imageAlign, screenAlign, blend});
    }
    void DrawSpriteAligned(Sprite*, const Rect*, int, const float*, int, const uint8_t*, int) override {}
    void DrawTextureTransformedAligned(TextureHandle*, const Rect*, const float*, const float*, int,
                                       const uint8_t*, int) override {}
    void FillRectAligned(const FloatRect*, int, const uint8_t*) override {}
    void DrawText(const SharedString& text, const float* at, int align, const uint8_t* colour, Font* font,
                  bool shadow) override
    {
        Text t{std::string(text.View()), at[0], at[1], align, {0, 0, 0, 0}, font, shadow};
        for (int i = 0; i < 4; ++i)
            t.colour[i] = colour[i];
        texts.push_back(t);
    }
    void DrawTextRange(const SharedString&, const Range*, const float*, int, const uint8_t*, Font*, bool) override {}

    struct Blit {
        float x, y;
        int imageAlign, screenAlign, blend;
    };

    std::vector<Text> texts;
    std::vector<Blit> blits;
};

class MissionWorld : public units::testing::FighterWorld {
protected:
    MissionWorld()
    {
        MakeType("F16");
        MakeType("Raven");
        auto made = std::make_unique<units::FighterManager>(world.get(), 10);
        manager = made.get();
        Globals().fighterManager = std::move(made);
        std::filesystem::create_directories("Misc");
        runner = std::make_unique<MissionRunner>(world.get());
        facility_ = rig.engine->renderFacility.get();
        previousSprites_ = facility_->spriteRenderer;
        facility_->spriteRenderer = &texts;
        Debugger::SetRecorder([this](int, std::string_view line) { lines.emplace_back(line); });
    }
    ~MissionWorld() override
    {
        Debugger::SetRecorder(nullptr);
        facility_->spriteRenderer = previousSprites_;
        runner.reset();
        MissionRunner::ShowMessages({}, 0.0f);
        manager->ReleaseAllFighters();
        Globals().fighterManager.reset();
    }

    // "Misc/<name>" holding a mission of the kind with the player's start; the path as the game
    // names it.
    SharedString WriteMission(const char* name, int32_t mapKind, const Vector3& start = Vector3(0, 2000, 0))
    {
        MissionWriter writer;
        MissionSettingsFields fields;
        fields.mapKind = mapKind;
        fields.playerStart = start;
        fields.skyName = "Clear";
        MissionRecord* settings = writer.Settings(fields);
        WriteBytes(name, writer.EncodeMission(settings, writer.Root(settings, {})));
        return Path(name);
    }

    static SharedString Path(const char* name) { return SharedString((std::string("Misc\\") + name).c_str()); }

    static void WriteBytes(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(std::string("Misc/") + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Advances the mission clock by whole frames of the frame time.
    void Frames(int count, float frameTime)
    {
        rig.engine->frameTime = frameTime;
        for (int i = 0; i < count; ++i)
            runner->Update();
    }

    // The message lines drawn, one per line: the shadowed draw of each (the dark rim round it,
    // drawn first without a shadow, is left out), and the rims apart.
    std::vector<TextRecorder::Text> Render(std::vector<TextRecorder::Text>* rims = nullptr)
    {
        texts.texts.clear();
        runner->RenderMessages();
        // Each line is drawn last over its rim, the same text drawn round it just before.
        std::vector<TextRecorder::Text> lines;
        const std::vector<TextRecorder::Text>& all = texts.texts;
        for (size_t i = 0; i < all.size(); ++i) {
            const bool rim = i + 1 < all.size() && all[i + 1].text == all[i].text;
            (rim ? *(rims != nullptr ? rims : &dropped) : lines).push_back(all[i]);
        }
        return lines;
    }
    std::vector<TextRecorder::Text> dropped;

    units::FighterManager* manager = nullptr;
    std::unique_ptr<MissionRunner> runner;
    TextRecorder texts;
    std::vector<std::string> lines;

private:
    RenderFacility* facility_ = nullptr;
    SpriteRenderer* previousSprites_ = nullptr;
};

} // namespace zk::mission::testing
