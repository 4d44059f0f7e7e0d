/*
 * Returns to the previous screen, with a sound the back items share and an optional handler told
 * around the move.
 */
#include "engine/ui/BackItem.h"

#include "engine/audio/SoundGroup.h"
#include "engine/base/Engine.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/MenuShared.h"
#include "engine/ui/UiServices.h"

namespace zk {

BackItem::BackItem(const SharedString& labelText, ItemHandler* itemHandler)
    : MenuItem(labelText, nullptr), handler(itemHandler) {
    if (handler) handler->item = this;
    MenuShared& shared = Menus();
    if (!shared.backCreated) {
        shared.backCreated = true;
        shared.backSound = ui::CreateSound("Back.WAV");
        if (shared.backSound) MenuSoundGroup.Add(shared.backSound);
    }
}

void BackItem::Activate(int) {
    Engine* engine = ui::TheEngine();
    if (engine && engine->previous) {
        if (handler) handler->SetValue(ItemValue(0));
        engine->Pop();
        ui::PlayOnce(Menus().backSound);
    }
    // Sent even when there was no previous screen, so a 1 without a 0 before it means nothing was
    // popped.
    if (handler) handler->SetValue(ItemValue(1));
}

}  // namespace zk
