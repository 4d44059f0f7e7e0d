/*
 * Gives the widgets short paths to the engine's facilities, factories and measurements. The
 * getters look the engine up anew on each call and keep nothing, so an engine that appears or goes
 * away later is noticed. The key, mouse, sprite and sound helpers build on those getters and
 * inherit their null answers.
 */
#include "engine/ui/UiServices.h"

#include "engine/audio/AudioFacility.h"
#include "engine/base/Engine.h"
#include "engine/platform/InputFacility.h"
#include "engine/base/Font.h"
#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteFactory.h"
#include "engine/base/TextureFactory.h"

#include <algorithm>
#include <cmath>

namespace zk::ui {

Engine* TheEngine() { return Engine::Instance(); }

// The cast also answers null when the engine's input object is of another type.
InputFacility* Input() {
    Engine* engine = Engine::Instance();
    return engine ? dynamic_cast<InputFacility*>(engine->input) : nullptr;
}

AudioFacility* Audio() {
    Engine* engine = Engine::Instance();
    return engine ? dynamic_cast<AudioFacility*>(engine->audio.get()) : nullptr;
}

RenderFacility* Render() {
    Engine* engine = Engine::Instance();
    return engine ? engine->renderFacility.get() : nullptr;
}

SpriteRenderer* Sprites() {
    RenderFacility* render = Render();
    return render ? render->spriteRenderer : nullptr;
}

float FrameTime() {
    Engine* engine = Engine::Instance();
    return engine ? engine->frameTime : 0.0f;
}

Font* DefaultFont() {
    Engine* engine = Engine::Instance();
    return engine ? engine->defaultFont.get() : nullptr;
}

// Textures and sprites depend on their factory's own instance, not on the engine's.
TextureHandle* LoadTexture(const SharedString& name) {
    TextureFactory* factory = TextureFactory::Instance();
    return factory ? factory->Get(name, true) : nullptr;
}

Sprite* LoadSprite(const SharedString& name) {
    SpriteFactory* factory = SpriteFactory::Instance();
    return factory ? factory->Get(name, true) : nullptr;
}

Sound* CreateSound(const SharedString& name) {
    AudioFacility* audio = Audio();
    return audio ? audio->CreateSound(name, false, false, false) : nullptr;
}

void PlayOnce(Sound* sound) {
    if (sound) sound->Play(false);
}

// The fraction is cut off, so a width of 57.9 counts as 57 when compared with a limit.
int32_t TextWidth(Font* font, const SharedString& text) {
    return font ? static_cast<int32_t>(font->GetTextWidth(text)) : 0;
}

int32_t LineHeight(Font* font) { return font ? font->size : 0; }

// Rounded up so that no part of a glyph is lost: a tallest cell of 15.2 gives 16. A font without
// glyphs gives 0.
int32_t GlyphHeight(Font* font) {
    if (!font) return 0;
    float tallest = 0.0f;
    for (const FloatRect& g : font->glyphs) tallest = std::max(tallest, g.y1 - g.y0);
    return static_cast<int32_t>(std::ceil(tallest));
}

bool KeyPressed(int key) {
    InputFacility* input = Input();
    return input && input->KeyPressed(key);
}

bool KeyDown(int key) {
    InputFacility* input = Input();
    return input && input->KeyDown(key);
}

bool KeyRepeat(int key, float delay, float rate) {
    InputFacility* input = Input();
    return input && input->KeyRepeat(key, delay, rate);
}

bool MouseButtonPressed(int button) {
    InputFacility* input = Input();
    return input && input->MouseButtonPressed(button);
}

bool MouseButtonDown(int button) {
    InputFacility* input = Input();
    return input && input->MouseButtonDown(button);
}

uint8_t AlphaByte(float factor) {
    const float scaled = factor * 255.0f;
    // Written as a negated comparison so that NaN also ends as 0, as it would fail both range
    // tests and reach the cast. A factor of 0.5 gives 127.5 and so 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

}  // namespace zk::ui
