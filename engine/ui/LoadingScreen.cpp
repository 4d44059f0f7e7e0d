/*
 * Shows a progress bar while a target screen is prepared, then hands control to that target.
 * Update makes shown follow progress smoothly and calls the target's Init between bar movements;
 * other code can raise progress through SetProgress or AddProgress. HandleInput and Render both
 * ask for a ready target and shown of at least 1.0, so the prompt appears exactly when the keys
 * start to work. The frame, bar and dot sprites are shared by all loading screens through Menus().
 */
#include "engine/ui/LoadingScreen.h"

#include "engine/base/Engine.h"
#include "engine/base/Font.h"
#include "engine/base/RenderFacility.h"
#include "engine/render/Sprite.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

#include <algorithm>

namespace zk {

namespace {

constexpr int TextContinue = 65535;

// Cuts toward zero, so centred texts start at a whole pixel offset: a width of 75 gives -37.5,
// which becomes -37.
float Truncated(float v) { return static_cast<float>(static_cast<int32_t>(v)); }

}  // namespace

LoadingScreen::LoadingScreen(MLP* loadTarget, const SharedString& overlayName) : target(loadTarget) {
    SharedString::Format(name, "Loader for %s", target ? target->name.CStr() : "");
    MenuShared& shared = Menus();
    // The flag records the attempt, not its success, so a sprite that could not be loaded is not
    // asked for again by the next loading screen.
    if (!shared.loadingCreated) {
        shared.loadingCreated = true;
        shared.loadingFrame = ui::LoadSprite("Loading.ZKT");
        shared.loadingBar = ui::LoadSprite("LoadingBar.ZKT");
        shared.loadingDot = ui::LoadSprite("LoadingDot.ZKT");
    }
    SetBackground(overlayName);
}

// The overlay sprite stays with the sprite factory, which keeps what it hands out.
LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::SetBackground(const SharedString& overlayName) {
    overlay = overlayName.IsEmpty() ? nullptr : ui::LoadSprite(overlayName);
}

void LoadingScreen::SetCaption(const SharedString& text) { caption = text; }

void LoadingScreen::SetFileList(const std::vector<SharedString>& files) { fileList = files; }

void LoadingScreen::SetProgress(float p) { progress = p > 1.0f ? 1.0f : p; }

// Goes through SetProgress to keep the upper limit: 0.75 plus 0.5 is stored as 1.0. Nothing limits
// the lower end.
void LoadingScreen::AddProgress(float d) { SetProgress(progress + d); }

void LoadingScreen::RunTasks() {
    if (Engine* engine = ui::TheEngine()) engine->taskQueue.Run();
}

void LoadingScreen::Update() {
    if (!target) return;
    const float dt = ui::FrameTime();
    const bool ready = target->IsInitialised();
    if (ready) {
        // Written directly, not through SetProgress, whose limit would turn the 1.5 below into
        // 1.0. Aiming past the end matters because the bar slows as the gap closes and would only
        // creep toward a goal of exactly 1.0.
        progress = std::max(progress, 1.0f);
        // The bar runs out quickly once the target is ready.
        if (shown < 1.0f) progress = 1.5f;
    }
    const float d = progress - shown;
    // The speed builds up with the gap but is held to at most the gap itself, so the bar starts
    // gently and slows down near its goal. With a gap of 0.5 the speed never exceeds 0.5 per
    // second.
    speed = std::min(speed + d * dt, d);
    shown += dt * speed;
    // Uses the gap from before this frame's movement. With the starting values it is exactly 0.05,
    // so the first Update only moves the bar and gets it on screen before a possibly long Init
    // step.
    if (!ready && d < 0.05f) target->Init();
}

void LoadingScreen::HandleInput() {
    // A key held down early has no effect until the bar is full, but then counts at once, since
    // the test is for a key being down and not for a new press.
    if (!target || !target->IsInitialised() || shown < 1.0f) return;
    if (ui::KeyDown(63) || ui::KeyDown(89) || ui::KeyDown(55)) {
        // No push, no switch and no OnLeave: the loading screen stays where it is on the stack.
        target->OnEnter();
        if (Engine* engine = ui::TheEngine()) engine->SetCurrent(target);
    }
}

void LoadingScreen::Render() {
    RenderFacility* render = ui::Render();
    if (!render) return;
    render->Clear(ClearColor | ClearDepth);
    // An 800 x 600 viewport centred on the display mode.
    const int32_t cx = render->currentMode.width / 2;
    const int32_t cy = render->currentMode.height / 2;
    // On a 1920 x 1080 mode this is 560, 240 to 1360, 840.
    const Rect viewport{cx - 400, cy - 300, cx + 400, cy + 300};
    render->SetViewport(&viewport);

    SpriteRenderer* sprites = render->spriteRenderer;
    if (sprites) {
        const bool ready = target && target->IsInitialised();
        Font* font = ui::DefaultFont();
        const int32_t h = ui::LineHeight(font);
        const MenuShared& shared = Menus();
        const float origin[2] = {0.0f, 0.0f};
        // Twice over: the frame's translucent pixels blend twice.
        for (int pass = 0; pass < 2; ++pass) {
            sprites->DrawSpriteAligned(shared.loadingFrame, nullptr, AlignCenterX | AlignCenterY, origin,
                                       AlignCenterX | AlignCenterY, nullptr, BlendAlpha);
            float y = static_cast<float>(h + 10);
            for (const SharedString& file : fileList) {
                const float at[2] = {Truncated(-0.5f * static_cast<float>(ui::TextWidth(font, file))), y};
                sprites->DrawText(file, at, AlignCenterX | 1, nullptr, font, true);
                y += static_cast<float>(h + 5);
            }
            if (ready && shown >= 1.0f) {
                Engine* engine = ui::TheEngine();
                const SharedString prompt = engine ? engine->language.GetText(TextContinue) : SharedString();
                const float at[2] = {Truncated(-0.5f * static_cast<float>(ui::TextWidth(font, prompt))),
                                     static_cast<float>(-10 - h)};
                sprites->DrawText(prompt, at, AlignCenterX | AlignBottom, nullptr, font, true);
            } else {
                const int32_t w = shared.loadingBar ? shared.loadingBar->width : 0;
                const int32_t hb = shared.loadingBar ? shared.loadingBar->height : 0;
                // Runs from the left half to the right half of the bar's width: for a width of
                // 400, shown 0.25 gives 100 - 200 = -100. The dot uses the same x and so rides
                // along with the bar. A missing bar sprite counts as width 0, which leaves x at 0.
                const float x = static_cast<float>(w) * shown - static_cast<float>(w / 2);
                const float barAt[2] = {x, 0.0f};
                sprites->DrawSpriteAligned(shared.loadingBar, nullptr, AlignCenterX | AlignBottom, barAt,
                                           AlignCenterX | AlignBottom, nullptr, BlendAlpha);
                const float dotAt[2] = {x, static_cast<float>(-hb)};
                sprites->DrawSpriteAligned(shared.loadingDot, nullptr, AlignRight | AlignBottom, dotAt,
                                           AlignCenterX | AlignBottom, nullptr, BlendAlpha);
            }
        }
        if (overlay) {
            sprites->DrawSpriteAligned(overlay, nullptr, AlignCenterX | AlignCenterY, origin, AlignCenterX | AlignCenterY,
                                       nullptr, BlendOpaque);
        }
        const float captionAt[2] = {10.0f, 10.0f};
        sprites->DrawText(caption, captionAt, 9, nullptr, font, true);
    }
    // Without this call the 800 x 600 viewport would stay set for whatever draws next.
    render->SetViewport(nullptr);
}

}  // namespace zk
