/*
 * Each handler stores the new value first, so that Get() already returns it when the rest of the
 * handler pushes it to the engine or the game. The texture manager, the audio device and the
 * application are looked up anew at every change and skipped while absent; the value is kept
 * either way. Nearly every path then ends in Save(), while plain string settings only store.
 */
#include "game/app/Settings.h"

#include "game/app/GameApp.h"
#include "game/app/GameScreen.h"

#include "engine/audio/AudioFacility.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/services/EngineServices.h"
#include "engine/ui/ListItem.h"
#include "engine/ui/MenuShared.h"

namespace zk {

namespace {

// A held slider or arrow key changes a value every frame: the file is written once it settles.
void Save() {
    if (GameApp* app = GameApp::Existing()) app->SettingChanged();
}

D3D8TextureManager* Textures() {
    D3D8RenderFacility* render = Render();
    return render ? render->textureManager : nullptr;
}

}  // namespace

void IntSetting::OnChange(const ItemValue* newValue) {
    value = *newValue;
    Save();
}

void FloatSetting::OnChange(const ItemValue* newValue) {
    value = *newValue;
    Save();
}

void GroundSetting::OnChange(const ItemValue* newValue) {
    IntSetting::OnChange(newValue);
    GameApp* app = GameApp::Existing();
    // Before the in-game screen exists there is no ground to rebuild, and the change is only
    // stored and saved.
    if (app && app->gameScreen) app->gameScreen->RebuildGround();
}

void StringSetting::OnChange(const ItemValue* newValue) { value = *newValue; }

void PlayerNameSetting::OnChange(const ItemValue* newValue) {
    value = *newValue;
    Save();
}

SharedString ListSetting::SelectedEntry() const {
    if (!list) return SharedString();
    // A negative index means no selection, so it is tested before the cast to an unsigned index.
    const int32_t index = list->Selected();
    return index >= 0 ? list->values[static_cast<size_t>(index)] : SharedString();
}

int32_t ListSetting::FindEntry(const SharedString& text) const {
    if (!list) return -1;
    // With duplicate entries the first one wins.
    for (size_t i = 0; i < list->values.size(); ++i) {
        if (list->values[i] == text) return static_cast<int32_t>(i);
    }
    return -1;
}

void TextureDetailSetting::OnChange(const ItemValue* newValue) {
    IntSetting::OnChange(newValue);
    if (D3D8TextureManager* textures = Textures()) textures->maxMipLevel = Get();
}

void TextureCompressionSetting::OnChange(const ItemValue* newValue) {
    IntSetting::OnChange(newValue);
    if (D3D8TextureManager* textures = Textures()) textures->compression = Get() != 0;
}

void MipmapSetting::OnChange(const ItemValue* newValue) {
    IntSetting::OnChange(newValue);
    if (D3D8TextureManager* textures = Textures()) textures->fullMipChain = Get() != 0;
}

void EffectsVolumeSetting::OnChange(const ItemValue* newValue) {
    FloatSetting::OnChange(newValue);
    MenuSoundGroup.SetVolume(Get());
    EffectsGroup().SetVolume(Get());
}

void MusicVolumeSetting::OnChange(const ItemValue* newValue) {
    FloatSetting::OnChange(newValue);
    // The old volume must be read before SetVolume replaces it, as a crossing needs both sides.
    // With the threshold at 0.01, 0 to 0.5 starts the music, 0.5 to 0 stops it, and 0.5 to 0.3
    // only changes the loudness.
    const float old = MusicGroup.volume;
    const float now = Get();
    MusicGroup.SetVolume(now);
    GameApp* app = GameApp::Existing();
    if (!app) return;
    if (old < GameApp::MusicThreshold && !(now < GameApp::MusicThreshold)) app->PlayMusic();
    if (!(old < GameApp::MusicThreshold) && now < GameApp::MusicThreshold) app->StopMusic();
}

void ListenerUpdateSetting::OnChange(const ItemValue* newValue) {
    FloatSetting::OnChange(newValue);
    // A setting of 0.75 gives an interval of 0.25 seconds; 1 gives 0.
    if (AudioFacility* audio = Audio()) audio->listenerInterval = 1.0f - Get();
}

}  // namespace zk
