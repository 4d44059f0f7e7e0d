#pragma once

#include "game/app/Settings.h"

#include "engine/core/Point.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuScreen.h"

#include <cstdint>

namespace zk {

class Font;

namespace app {

// The pilot choice before a single-player mission, "Single player": one of the three profiles
// (the installed pilot roster's), the player name, and the start of the mission chosen on the
// selection screen. The menu system adds the "<<" and ">>" buttons and the name item after the
// screen's own text item.
class SinglePlayerScreen final : public MenuScreen {
public:
    // The name field: left of the portrait's frame and its range marks, clear of both.
    static constexpr Point TextItemPosition{38, 430};
    static constexpr int32_t TextWidthLimit = 140;
    // The page dots between the profile buttons, one per profile; the shown profile's is lit.
    static constexpr float PageDotsX = 371.0f;  // the middle one's centre
    static constexpr float PageDotsY = 448.0f;
    static constexpr float PageDotStep = 15.0f;
    // The picture's centre, from the screen's centre.
    static constexpr float PictureOffsetX = -62.0f;
    static constexpr float PictureOffsetY = -8.0f;
    // The description: its title, then a line every 12 pixels at least; taller fonts push the
    // lines apart (DescriptionLineY).
    static constexpr float DescriptionX = 530.0f;
    static constexpr float TitleY = 201.0f;
    static constexpr float FirstLineY = 214.0f;
    static constexpr float LineStep = 12.0f;
    // The back (bottom left) and start (bottom right) zones: within this many pixels of a point
    // 32 pixels in from the corner.
    static constexpr int32_t ZoneRadius = 32;

    SinglePlayerScreen();

    // Keys and corner zones while no text is edited, the menu's own input, then Left and Right.
    void HandleInput() override;
    void DrawItems() override;
    // The top of description line k (1 on; line 0 is the title at TitleY).
    float DescriptionLineY(int32_t k) const;

    void NextProfile() { profileIndex = (profileIndex + 1) % 3; }
    void PreviousProfile() { profileIndex = profileIndex == 0 ? 2 : profileIndex - 1; }
    // The mission chosen on the selection screen with the chosen profile.
    void StartGame();

    // The own text item's text, which nothing reads.
    class TextHolder final : public ItemHandler {};

    Font* descriptionFont = nullptr;
    Font* titleFont = nullptr;
    TextHolder textHolder;
    int32_t profileIndex = 0;
};

class NextProfileButton final : public ButtonAction, public HandlerInstance<NextProfileButton> {
public:
    void Execute() override;
};

class PreviousProfileButton final : public ButtonAction, public HandlerInstance<PreviousProfileButton> {
public:
    void Execute() override;
};

}  // namespace app
}  // namespace zk
