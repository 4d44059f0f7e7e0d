/*
 * Holds the one MenuShared object, reached through Menus(), and the two sound groups and music
 * cell beside it. The reset puts each back to its starting state without releasing what the
 * pointers named.
 */
#include "engine/ui/MenuShared.h"

namespace zk {

SoundGroup MenuSoundGroup;
SoundGroup MusicGroup;
Sound* MusicSound = nullptr;

MenuShared& Menus() {
    static MenuShared* shared = new MenuShared();  // kept until process exit
    return *shared;
}

void ResetMenuSharedForTests() {
    MenuShared& m = Menus();
    // The created flags must fall together with their pointers: SliderItem loads only while its
    // flag is false, so a flag left true would keep the null pointers.
    m.screenResourcesLoaded = false;
    m.defaultBackground = nullptr;
    m.cursor = nullptr;
    m.motionSound = nullptr;
    m.moveSound = nullptr;
    m.leaveSound = nullptr;
    m.refusalSound = nullptr;
    MusicSound = nullptr;
    m.motionEnergy = 0.0f;
    m.defaultFont = nullptr;
    m.clickCreated = false;
    m.clickSound = nullptr;
    m.backCreated = false;
    m.backSound = nullptr;
    m.sliderCreated = false;
    m.sliderBar = nullptr;
    m.sliderSound = nullptr;
    m.sliderLevel = 0.0f;
    m.exitCreated = false;
    m.exitPicture = nullptr;
    m.exitSound = nullptr;
    m.loadingCreated = false;
    m.loadingFrame = nullptr;
    m.loadingBar = nullptr;
    m.loadingDot = nullptr;
    for (SoundGroup* group : {&MenuSoundGroup, &MusicGroup}) {
        // Members may already be gone with the facility that made them: forget, never touch.
        group->sounds.clear();
        group->volume = 1.0f;
    }
}

}  // namespace zk
