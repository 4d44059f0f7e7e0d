/*
 * Turns key and mouse input into a value from 0 to 1 that lives in the handler, not in the item.
 * HandleInput passes each new value to Report, which stores it, tunes the shared sound and sets
 * the shared level to 1. Update then plays that level as volume and lowers it until the sound
 * stops. Bar picture, sound and level belong to Menus(), so every slider works on the same ones.
 */
#include "engine/ui/SliderItem.h"

#include "engine/audio/Sound.h"
#include "engine/platform/InputFacility.h"
#include "engine/base/Font.h"
#include "engine/render/Sprite.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

#include <algorithm>

namespace zk {

namespace {

int32_t BarWidth(const Sprite* bar) { return bar ? bar->width : 0; }
int32_t BarHeight(const Sprite* bar) { return bar ? bar->height : 0; }

}  // namespace

SliderItem::SliderItem(const SharedString& labelText, ItemHandler* itemHandler)
    : MenuItem(labelText, nullptr), handler(itemHandler) {
    MenuShared& shared = Menus();
    if (!shared.sliderCreated) {
        // Set before loading, so a picture or sound that fails to load is not asked for again by
        // the next slider.
        shared.sliderCreated = true;
        shared.sliderBar = ui::LoadSprite("Slider.ZKT");
        shared.sliderSound = ui::CreateSound("Slider.WAV");
        if (shared.sliderSound) MenuSoundGroup.Add(shared.sliderSound);
    }
    bar = shared.sliderBar;
    if (handler) {
        handler->item = this;
        handler->SetValue(handler->value);
    }
}

float SliderItem::Value() const { return handler ? handler->value.AsFloat() : 0.0f; }

Point SliderItem::BarPosition() const { return Point{widgetRect.left + barOffset.x, widgetRect.top + barOffset.y}; }

void SliderItem::StartSound() {
    MenuShared& shared = Menus();
    // The loop starts only from silence; while the level is above 0 a further report just lifts it
    // back to 1.
    if (shared.sliderLevel <= 0.0f && shared.sliderSound) shared.sliderSound->Play(true);
    shared.sliderLevel = 1.0f;
}

// Pitch runs from 1 to 2 and pan from -1 to 1: a value of 0.5 gives pitch 1.5 and pan 0.
void SliderItem::Report(float v) {
    if (handler) handler->SetValue(ItemValue(v));
    if (Sound* sound = Menus().sliderSound) {
        sound->SetPitch(v + 1.0f);
        sound->SetPan(2.0f * v - 1.0f);
    }
    StartSound();
}

void SliderItem::HandleInput(const Point& cursor) {
    InputFacility* input = ui::Input();
    if (!input) return;
    const float dt = ui::FrameTime();
    // The step is the frame time, so the full range takes one second at any frame rate. At an end
    // the clamped value is still reported, which keeps the sound alive while the key is held.
    if (input->KeyDown(72)) Report(std::clamp(Value() - dt, 0.0f, 1.0f));
    if (input->KeyDown(73)) Report(std::clamp(Value() + dt, 0.0f, 1.0f));
    if (input->MouseButtonDown(0)) {
        const Point at = BarPosition();
        const int32_t width = BarWidth(bar);
        const int32_t height = BarHeight(bar);
        // Ten pixels of margin at the sides let the cursor overshoot the bar, and the clamp below
        // turns that into exactly 0 or 1.
        const bool inGrabBox = cursor.x >= at.x - 10 && cursor.x < at.x - 10 + width + 20 && cursor.y >= at.y - 5 &&
                               cursor.y < at.y - 5 + height + 10;
        // Without a bar picture there is no scale to map the cursor onto.
        if (inGrabBox && width > 0) {
            Report(std::clamp(static_cast<float>(cursor.x - at.x) / static_cast<float>(width), 0.0f, 1.0f));
        }
    }
}

void SliderItem::Update() {
    MenuItem::Update();
    MenuShared& shared = Menus();
    Sound* sound = shared.sliderSound;
    if (shared.sliderLevel <= 0.0f) {
        if (sound) sound->Stop();
        return;
    }
    // The volume is set before the level drops, so the frame of a report is heard at full volume;
    // the stop comes one update after the level reaches 0.
    if (sound) sound->SetVolume(shared.sliderLevel);
    shared.sliderLevel = std::max(shared.sliderLevel - 10.0f * ui::FrameTime(), 0.0f);
}

bool SliderItem::SetFocus(bool on) {
    if (!IsEnabled()) return false;
    if (!on) {
        if (Sound* sound = Menus().sliderSound) sound->Stop();
    }
    return RectWidget::SetFocus(on);
}

bool SliderItem::HitTest(const Point& p) {
    if (!IsEnabled()) return false;
    if (RectWidget::HitTest(p)) return true;
    const Point at = BarPosition();
    return p.x >= at.x && p.x < at.x + BarWidth(bar) && p.y >= at.y && p.y < at.y + BarHeight(bar);
}

void SliderItem::Draw(float alpha) {
    MenuItem::Draw(alpha);
    SpriteRenderer* sprites = ui::Sprites();
    if (!sprites) return;
    const Point at = BarPosition();
    const int32_t width = BarWidth(bar);
    const float value = std::clamp(Value(), 0.0f, 1.0f);
    // Only the left part of the bar is drawn: a width of 200 at value 0.25 gives a clip 50 pixels
    // wide.
    const Rect clip{0, 0, static_cast<int32_t>(static_cast<float>(width) * value), BarHeight(bar)};
    const uint8_t colour[4] = {ui::AlphaByte(IsEnabled() ? alpha : alpha * 0.5f), 255, 255, 255};
    const float position[2] = {static_cast<float>(at.x), static_cast<float>(at.y)};
    sprites->DrawSprite(bar, &clip, position, colour, BlendOpaque);

    if (!labelFont) return;
    const float y = static_cast<float>(at.y + static_cast<int32_t>(-1.5f * static_cast<float>(labelFont->size)));
    const float low[2] = {static_cast<float>(at.x), y};
    sprites->DrawText(lowLabel, low, 9, nullptr, labelFont, true);
    // Right-aligned to the bar: a 30-pixel label on a 200-pixel bar starts 170 pixels from its
    // left edge.
    const float highX = static_cast<float>(at.x + static_cast<int32_t>(static_cast<float>(width) -
                                                                       static_cast<float>(ui::TextWidth(labelFont, highLabel))));
    const float high[2] = {highX, y};
    sprites->DrawText(highLabel, high, 9, nullptr, labelFont, true);
}

}  // namespace zk
