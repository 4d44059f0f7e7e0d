#include "game/app/MissionLoadingScreen.h"

#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"
#include "game/app/MenuSystem.h"
#include "game/app/PlayerDriver.h"

#include "engine/audio/AudioFacility.h"
#include "engine/audio/Sound.h"
#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/Random.h"
#include "engine/render/Sprite.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/UiServices.h"

#include <algorithm>

namespace zk::app {

namespace {

constexpr float PlayTimeScalar = 1.45f;
constexpr int AlignTopLeft = 9;
constexpr int AlignBottomLeft = 12;

// Where the briefing goes on the 800 x 600 picture (see the loading picture's board).
constexpr float CaptionAt[2] = {42.0f, 28.0f};
constexpr float PictureAt[2] = {42.0f, 94.0f};
constexpr float LinesLeft = 300.0f;
constexpr float LinesTop = 94.0f;
constexpr float LineStep = 19.0f;

Font* AppFont(int index) {
    GameApp* app = GameApp::Existing();
    Font* font = app ? app->fonts[static_cast<size_t>(index)] : nullptr;
    return font ? font : ui::DefaultFont();
}

}  // namespace

MissionLoadingScreen::MissionLoadingScreen() {
    background.reset(ui::LoadSprite(SharedString("SPload.ZKT")));
    // Magenta on purpose: an unpainted corner shows at once.
    camera.background.a = 255;
    camera.background.r = 0;
    camera.background.g = 128;
    camera.background.b = 192;
    if (RenderFacility* render = ui::Render())
        camera.SetViewport(Rect{0, 0, render->currentMode.width, render->currentMode.height});
    bar.reset(ui::LoadSprite(SharedString("LoadingBar.ZKT")));
    dot.reset(ui::LoadSprite(SharedString("LoadingDot.ZKT")));
}

MissionLoadingScreen::~MissionLoadingScreen() {
    if (music) {
        if (AudioFacility* audio = ui::Audio()) audio->DestroySound(music);
    }
}

void MissionLoadingScreen::SetTarget(GameScreen* screen) {
    SharedString::Format(name, "Loader for %s", screen ? screen->name.CStr() : "");
    target = screen;
}

void MissionLoadingScreen::SetCaption(PlayerDriver* profile) {
    player = profile;
    caption = SharedString();
    if (profile) SharedString::Format(caption, "%s (%s)", profile->GetName().CStr(), profile->GetFighterTypeName().CStr());
}

void MissionLoadingScreen::SetBriefing(const std::vector<SharedString>& lines, const SharedString& pictureName) {
    briefing = lines;
    picture.reset(pictureName.IsEmpty() ? nullptr : ui::LoadSprite(pictureName));
}

void MissionLoadingScreen::AddProgress(float amount) {
    progress += amount;
    progressMirror = progress;
}

void MissionLoadingScreen::OnEnter() {
    AudioFacility* audio = ui::Audio();
    if (!music && audio) {
        music = audio->CreateSound(SharedString("mission.ogg"), false, true, false);
        if (music) {
            if (GameApp* app = GameApp::Existing()) app->musicGroup->Add(music);
        }
    }
    if (music) music->Play(true);
}

void MissionLoadingScreen::Update() {
    if (!target) return;
    if (target->StartFailed()) {
        GiveUp();
        return;
    }
    const float dt = ui::FrameTime();
    const bool ready = target->IsInitialised();
    if (ready) {
        progress = std::max(progress, 1.0f);
        // The bar runs on quickly past its end once the mission has started.
        if (shown < 1.0f) progress = 1.5f;
    }
    const float gap = progress - shown;
    speed = std::min(speed + gap * dt, gap);
    shown += dt * speed;
    if (!ready && gap < 0.05f) {
        target->LoadStep(player);
        GameApp* app = GameApp::Existing();
        if (player) player->SetControllerEnabled(app && app->controlScheme == 0);
        if (target->StartFailed()) GiveUp();
    }
}

void MissionLoadingScreen::GiveUp() {
    if (music) music->StopAndRewind();
    target->CloseNetwork();
    MenuSystem::AbandonToMainMenu();
}

void MissionLoadingScreen::HandleInput() {
    // The prompt shows once the mission has started (Render draws it from then on), and only a
    // key that goes down while it shows counts: one held from the pilot screen, or whose
    // release was missed, would otherwise start play before the player has read a line. A press
    // made while the bar runs out its last stretch is kept until the bar is full.
    if (!target || !target->IsInitialised()) {
        continuePressed = false;
        return;
    }
    if (ui::KeyPressed(KeySpace) || ui::KeyPressed(KeyPadEnter) || ui::KeyPressed(KeyReturn)) continuePressed = true;
    if (!continuePressed || shown < 1.0f) return;
    continuePressed = false;
    if (music) music->StopAndRewind();
    GameApp* app = GameApp::Existing();
    // An empty playlist keeps the current track (EnterGame then plays the menu music).
    if (app && !app->playlist.empty()) app->currentTrack = Random::Next() % static_cast<int32_t>(app->playlist.size());
    // No push, no switch and no OnLeave: the front end stays on the stack beneath play.
    target->OnEnter();
    Engine* engine = ui::TheEngine();
    if (engine) engine->SetCurrent(target);
    if (app) app->EnterGame();
    if (engine) engine->timeScalar = PlayTimeScalar;
    if (app) app->ResetFighters();
}

void MissionLoadingScreen::Render() {
    RenderFacility* render = ui::Render();
    if (!render) return;
    render->PushCamera(&camera);
    render->Clear(ClearColor | ClearDepth);
    render->PopCamera();
    SpriteRenderer* sprites = render->spriteRenderer;
    if (!sprites) return;

    const float origin[2] = {0.0f, 0.0f};
    sprites->DrawSpriteAligned(background.get(), nullptr, 18, origin, 18, nullptr, BlendOpaque);

    // The briefing: the caption, the picture and the lines beside it.
    sprites->DrawText(caption, CaptionAt, AlignTopLeft, nullptr, AppFont(5), true);
    if (picture) sprites->DrawSpriteAligned(picture.get(), nullptr, AlignTopLeft, PictureAt, AlignTopLeft, nullptr, BlendAlpha);
    Font* lineFont = AppFont(2);
    for (size_t i = 0; i < briefing.size(); ++i) {
        const float at[2] = {LinesLeft, LinesTop + LineStep * static_cast<float>(i)};
        sprites->DrawText(briefing[i], at, AlignTopLeft, nullptr, lineFont, true);
    }

    if (target && target->IsInitialised()) {
        Engine* engine = ui::TheEngine();
        const SharedString prompt = engine ? engine->language.GetText(TextContinue) : SharedString();
        const float at[2] = {static_cast<float>(static_cast<int32_t>(400.0f - static_cast<float>(ui::TextWidth(ui::DefaultFont(), prompt)) / 2.0f)),
                             -60.0f};
        sprites->DrawText(prompt, at, AlignBottomLeft, nullptr, nullptr, true);
    } else if (bar) {
        const Rect clip{0, 0, static_cast<int32_t>(static_cast<float>(bar->width) * shown), bar->height};
        const float at[2] = {42.0f, -15.0f};
        sprites->DrawSpriteAligned(bar.get(), &clip, AlignBottomLeft, at, AlignBottomLeft, nullptr, BlendAlpha);
    }
}

}  // namespace zk::app
