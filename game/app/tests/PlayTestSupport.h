#pragma once

// The in-game screen and the mission loading screen over the headless game application: the
// recording units of the world's tests, the menu system (which builds the in-game screen and its
// World over them), a pilot stand-in that logs what the screens ask of it, keys held by the test,
// a sprite renderer that records the text and sprites drawn, the recording mission runner and
// mission files under Misc.

#include "game/app/GameScreen.h"
#include "game/app/MissionLoadingScreen.h"
#include "game/app/PlayerDriver.h"
#include "game/app/tests/AppTestSupport.h"
#include "game/world/BillboardBatch.h"
#include "game/world/MeshBatch.h"
#include "game/world/SkyBox.h"
#include "game/world/WaypointSet.h"
#include "game/world/testing/RecordingServices.h"

#include "engine/base/SpriteRenderer.h"
#include "engine/platform/InputFacility.h"
#include "engine/render/Camera.h"

#include <set>
#include <string>
#include <vector>

namespace zk::playtest {

using apptest::AppRig;
using apptest::RigOptions;

// The pilot: logs each call; its camera is a plain one.
class StandInPlayer final : public PlayerDriver {
public:
    void BeginMission(World*) override { calls.push_back("BeginMission"); }
    void HandleKeys() override { calls.push_back("HandleKeys"); }
    void Update() override { calls.push_back("Update"); }
    void RenderHud() override { calls.push_back("RenderHud"); }
    Camera* GetCamera() override { return &camera; }
    int GetViewMode() override { return viewMode; }
    void SetControllerEnabled(bool enabled) override {
        controller = enabled;
        calls.push_back(enabled ? "Controller on" : "Controller off");
    }
    void SetViewMode(int mode) override { viewMode = mode; }
    void AttachFighter(units::Fighter*) override { calls.push_back("AttachFighter"); }
    void ClearLockTones() override { calls.push_back("ClearLockTones"); }
    void ResumeLockTones() override { calls.push_back("ResumeLockTones"); }
    void StopLockTones() override { calls.push_back("StopLockTones"); }
    SharedString GetName() override { return SharedString("Halvik"); }
    SharedString GetFighterTypeName() override { return SharedString("F16"); }

    int Count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }

    Camera camera;
    int viewMode = 0;
    bool controller = false;
    std::vector<std::string> calls;
};

// Keys down and pressed as the test says.
class HeldKeys final : public InputFacility {
public:
    bool KeyDown(int key) override { return down.count(key) != 0; }
    bool KeyPressed(int key) override { return pressed.count(key) != 0; }
    std::set<int> down;
    std::set<int> pressed;
};

// What the screens drew in 2D, in order.
class RecordingSprites final : public SpriteRenderer {
public:
    struct Drawn {
        std::string what;  // the text, or "sprite"
        float x = 0.0f;
        float y = 0.0f;
        int screenAlign = 0;
        Sprite* sprite = nullptr;
        bool clipped = false;
        Rect clip{};
        const uint8_t* colour = nullptr;
    };

    void DrawTexture(TextureHandle*, const Rect*, const float[2], const uint8_t[4], int) override {}
    void DrawTextureStretched(TextureHandle*, const Rect*, const FloatRect*, const uint8_t[4], int) override {}
    void DrawTextureTransformed(TextureHandle*, const Rect*, const float[2], const float[4], const uint8_t[4],
                                int) override {}
    void FillRectF(const FloatRect*, const uint8_t[4], Shader*) override {}
    void FillRect(const FloatRect*, const uint8_t[4]) override {}
    void DrawSprite(Sprite*, const Rect*, const float[2], const uint8_t[4], int) override {}
    void DrawTextureAligned(TextureHandle*, const Rect*, int, const float[2], int, const uint8_t[4], int) override {}
    void DrawSpriteAligned(Sprite* sprite, const Rect* clip, int, const float position[2], int screenAlign,
                           const uint8_t[4], int) override {
        Drawn d{"sprite", position[0], position[1], screenAlign, sprite, clip != nullptr, clip ? *clip : Rect{}};
        drawn.push_back(d);
    }
    void DrawTextureTransformedAligned(TextureHandle*, const Rect*, const float[2], const float[4], int,
                                       const uint8_t[4], int) override {}
    void FillRectAligned(const FloatRect*, int, const uint8_t[4]) override {}
    void DrawText(const SharedString& text, const float position[2], int screenAlign, const uint8_t[4], Font*,
                  bool) override {
        drawn.push_back(Drawn{std::string(text.View()), position[0], position[1], screenAlign});
    }
    void DrawTextRange(const SharedString&, const Range*, const float[2], int, const uint8_t[4], Font*, bool) override {}

    const Drawn* Find(const std::string& what) const {
        for (const Drawn& d : drawn)
            if (d.what == what) return &d;
        return nullptr;
    }
    const Drawn* FindSprite(Sprite* sprite) const {
        for (const Drawn& d : drawn)
            if (d.what == "sprite" && d.sprite == sprite) return &d;
        return nullptr;
    }

    std::vector<Drawn> drawn;
};

// The game application with its menu system over the recording units; the recording mission
// runner logs what the in-game screen asks of it and loads what its `loads` says.
class PlayRig {
public:
    explicit PlayRig(int missionFiles = 4, const RigOptions& options = RigOptions())
        : rig(options), services(&appServices) {
        // The loading music at the data root, out of the play list.
        std::vector<int16_t> samples(2205, 0);
        EXPECT_TRUE(OggWriter(1, 22050, 0.1f).Write(SharedString("mission.ogg"), samples));
        for (int i = 0; i < missionFiles; ++i) apptest::WriteBytes(rig.tree.Root() / "Misc" / ("M" + std::to_string(i) + ".YPM"), {0});
        app::GameScreen::replicationTimer = 0.0f;
        rig.MakeApp();
        rig.MakeMenus();
        savedSprites_ = rig.facility->spriteRenderer;
        rig.facility->spriteRenderer = &sprites;
        rig.engine->input = &keys;
        rig.engine->frameTime = 0.02f;
    }
    ~PlayRig() {
        // The World goes while the recording units it points at still exist.
        rig.menus.reset();
        // What the world's parts keep class-wide for the facility that goes with the rig.
        SkyBox::ModelCache().clear();
        WaypointSet::ForgetLineStates();
        MeshBatch::ClearFrameLists();
        BillboardBatch::ReleaseShared();
        rig.engine->input = nullptr;
        rig.facility->spriteRenderer = savedSprites_;
    }
    PlayRig(const PlayRig&) = delete;
    PlayRig& operator=(const PlayRig&) = delete;

    GameApp& App() { return *rig.app; }
    MenuSystem& Menus() { return *rig.menus; }
    app::GameScreen& Screen() { return *rig.menus->gameScreen; }
    app::MissionLoadingScreen& Loader() { return rig.app->missionLoadingScreen; }
    World& TheWorld() { return Screen().world; }
    zk::testing::RecordingMissionRunner& Runner() { return services.Runner(); }
    // What the in-game screen asked of the mission runner, in order: "load <path>" and
    // "renderMessages".
    std::vector<std::string> MissionCalls() const {
        std::vector<std::string> calls;
        const std::string load = "MissionRunner::Load ";
        for (const std::string& line : services.log) {
            if (line.rfind(load, 0) == 0) calls.push_back("load " + line.substr(load.size()));
            if (line == "MissionRunner::RenderMessages") calls.push_back("renderMessages");
        }
        return calls;
    }

    // Every map task answers true at once: the map counts as loaded after as many steps.
    void QuickTasks(int count = 6) {
        Screen().tasks.assign(static_cast<size_t>(count), [](World*) { return true; });
    }

    // Loads the map (as quick tasks) and starts the selected mission.
    void StartMission(int32_t selected) {
        App().selectedMission = selected;
        Screen().Reset();
        for (int i = 0; i < 20 && !Screen().IsInitialised() && !Screen().StartFailed(); ++i) Screen().LoadStep(&player);
    }

    // One engine frame of the current state: input, then update.
    void Frame(MLP* state) {
        state->HandleInput();
        state->Update();
    }

    AppRig rig;
    zk::testing::RecordingGameApp appServices;
    zk::testing::ScopedRecordingServices services;
    StandInPlayer player;
    HeldKeys keys;
    RecordingSprites sprites;

private:
    SpriteRenderer* savedSprites_ = nullptr;
};

}  // namespace zk::playtest
