#pragma once

#include "engine/audio/SoundGroup.h"

#include <atomic>

namespace zk {

class Font;
class Sound;
class Sprite;
class TextureHandle;

// The two process-wide sound groups: the menus put their shared sounds in the first and the
// menu music in the second; the game sets their volumes and reads their effective volumes.
extern SoundGroup MenuSoundGroup;
extern SoundGroup MusicGroup;
// The current menu music (null when there is none): the game stores the music it loads here
// before the first menu screen initialises, and plays and stops it through this cell.
extern Sound* MusicSound;

// What every menu screen, item and loading screen shares, made on first need and kept until process exit.
struct MenuShared {
    // Menu screens.
    bool screenResourcesLoaded = false;
    Sprite* defaultBackground = nullptr;  // "Menu.ZKT"
    TextureHandle* cursor = nullptr;      // "Mouse.ZKT"
    // Written once by the initialisation thread; the main thread asks whether it is there.
    std::atomic<Sound*> motionSound{nullptr};  // "Woosh.WAV"
    std::atomic<Sound*> moveSound{nullptr};    // "MenuMove.WAV"
    std::atomic<Sound*> leaveSound{nullptr};   // "Menu.WAV"
    std::atomic<Sound*> refusalSound{nullptr}; // "False.WAV"
    float motionEnergy = 0.0f;
    // Items made without a font use it; the entry sets it to the engine's default font.
    Font* defaultFont = nullptr;

    // Items.
    bool clickCreated = false;
    Sound* clickSound = nullptr;  // "Click.WAV"
    bool backCreated = false;
    Sound* backSound = nullptr;  // "Back.WAV"

    // Sliders.
    bool sliderCreated = false;
    Sprite* sliderBar = nullptr;    // "Slider.ZKT"
    Sound* sliderSound = nullptr;   // "Slider.WAV"
    float sliderLevel = 0.0f;

    // Exit confirmation.
    bool exitCreated = false;
    TextureHandle* exitPicture = nullptr;  // "Exit.ZKT"
    Sound* exitSound = nullptr;            // "Exit.WAV"

    // Loading screens.
    bool loadingCreated = false;
    Sprite* loadingFrame = nullptr;  // "Loading.ZKT"
    Sprite* loadingBar = nullptr;    // "LoadingBar.ZKT"
    Sprite* loadingDot = nullptr;    // "LoadingDot.ZKT"
};

MenuShared& Menus();

// Tests only: forgets every shared resource (without releasing it: the facilities that made
// them own them) and empties the two groups, so the next screen or item makes them anew.
void ResetMenuSharedForTests();

}  // namespace zk
