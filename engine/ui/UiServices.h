#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>

namespace zk {

class AudioFacility;
class Engine;
class Font;
class InputFacility;
class RenderFacility;
class Sound;
class Sprite;
class SpriteRenderer;
class TextureHandle;

// What the menus, the loading screen and the console reach of the engine. Each answers null
// (or 0) when the engine or the facility is not there, so the widgets work headless and in
// tests with any subset of the facilities.
namespace ui {

Engine* TheEngine();
InputFacility* Input();
AudioFacility* Audio();
RenderFacility* Render();
SpriteRenderer* Sprites();
// The engine's frame time (seconds, clamped and scaled); 0 without an engine.
float FrameTime();
// The engine's default font, or null.
Font* DefaultFont();

TextureHandle* LoadTexture(const SharedString& name);
Sprite* LoadSprite(const SharedString& name);
// A 2D, not streamed, effect-less sound; null without an audio facility.
Sound* CreateSound(const SharedString& name);
void PlayOnce(Sound* sound);

// Truncated text width and line height; 0 without a font.
int32_t TextWidth(Font* font, const SharedString& text);
int32_t LineHeight(Font* font);
// The pixel height of the font's tallest glyph cell, which its point size (the line height
// above) undercuts at 96 DPI; 0 without a font.
int32_t GlyphHeight(Font* font);

bool KeyPressed(int key);
bool KeyDown(int key);
bool KeyRepeat(int key, float delay, float rate);
bool MouseButtonPressed(int button);
bool MouseButtonDown(int button);

// Alpha from a 0..1 factor: truncated, kept inside the byte.
uint8_t AlphaByte(float factor);

}  // namespace ui
}  // namespace zk
