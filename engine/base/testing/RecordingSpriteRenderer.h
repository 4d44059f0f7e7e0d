/*
 * Turns 2D draw calls into log lines, so that tests can check what was drawn and in which order.
 * Each override ignores its pointers or tests them only for null, apart from the text and the
 * position of text draws, so tests may pass null for textures, sprites and rectangles. The log is
 * the caller's and must outlive the renderer; with a null log the calls leave no trace.
 */
#pragma once

#include "engine/base/SpriteRenderer.h"
#include "engine/base/testing/CallLog.h"

#include <string>

namespace zk::testing {

// Records the text draws ("DrawText <text> <x> <y> <align> <shadow>"); the other draws record
// their name only.
class RecordingSpriteRenderer final : public SpriteRenderer {
public:
    explicit RecordingSpriteRenderer(CallLog* log = nullptr) : log_(log) {}

    void DrawTexture(TextureHandle*, const Rect*, const float*, const uint8_t*, int) override {
        Record(log_, "DrawTexture");
    }
    void DrawTextureStretched(TextureHandle*, const Rect*, const FloatRect*, const uint8_t*, int) override {
        Record(log_, "DrawTextureStretched");
    }
    void DrawTextureTransformed(TextureHandle*, const Rect*, const float*, const float*, const uint8_t*,
                                int) override {
        Record(log_, "DrawTextureTransformed");
    }
    void FillRectF(const FloatRect*, const uint8_t*, Shader*) override { Record(log_, "FillRectF"); }
    void FillRect(const FloatRect*, const uint8_t*) override { Record(log_, "FillRect"); }
    // Overridden because the base version forwards to DrawTextureStretched and would be logged
    // under that name.
    void DrawTextureFullScreen(TextureHandle*, const uint8_t*, int) override {
        Record(log_, "DrawTextureFullScreen");
    }
    void DrawSprite(Sprite*, const Rect*, const float*, const uint8_t*, int) override {
        Record(log_, "DrawSprite");
    }
    void DrawTextureAligned(TextureHandle*, const Rect*, int, const float*, int, const uint8_t*, int) override {
        Record(log_, "DrawTextureAligned");
    }
    void DrawSpriteAligned(Sprite*, const Rect*, int, const float*, int, const uint8_t*, int) override {
        Record(log_, "DrawSpriteAligned");
    }
    void DrawTextureTransformedAligned(TextureHandle*, const Rect*, const float*, const float*, int,
                                       const uint8_t*, int) override {
        Record(log_, "DrawTextureTransformedAligned");
    }
    void FillRectAligned(const FloatRect*, int, const uint8_t*) override { Record(log_, "FillRectAligned"); }
    // Colour and font are logged as present or absent, not by value. A shadowed "stat0" at (10,
    // 80) with alignment 9, null colour and null font gives "DrawText stat0 10 80 9 nocolour
    // nofont shadow".
    void DrawText(const SharedString& text, const float position[2], int screenAlign, const uint8_t* colour,
                  Font* font, bool shadow) override {
        Record(log_, "DrawText " + std::string(text.View()) + " " + Number(position[0]) + " " +
                         Number(position[1]) + " " + std::to_string(screenAlign) + " " +
                         (colour ? "colour" : "nocolour") + " " + (font ? "font" : "nofont") + " " +
                         (shadow ? "shadow" : "noshadow"));
    }
    // Logs the whole text; the range, position and shadow are left out.
    void DrawTextRange(const SharedString& text, const Range*, const float*, int, const uint8_t*, Font*,
                       bool) override {
        Record(log_, "DrawTextRange " + std::string(text.View()));
    }

private:
    // Drops the fraction, so 10.9 is logged as "10" and expected lines need no float formatting.
    // Positions less than a pixel apart can therefore look the same.
    static std::string Number(float v) { return std::to_string(static_cast<int>(v)); }

    CallLog* log_;
};

}  // namespace zk::testing
