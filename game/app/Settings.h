#pragma once

#include "engine/core/SharedString.h"
#include "engine/ui/ItemHandler.h"

#include <cstdint>

namespace zk {

class ListItem;

// The game's options. Each is one small class with one instance, made on first use and kept
// until process exit; the menu system binds it to the item that shows and edits it. A change
// stores the value, has the settings file rewritten once the value settles
// (GameApp::SettingChanged, which does nothing while saving is off) and applies the value where
// it takes effect.

// The one instance of a handler class (settings and the menus' item handlers), made on first use.
template <class T>
class HandlerInstance {
public:
    static T& Instance() {
        static T* instance = new T();  // kept until process exit
        return *instance;
    }
};

class IntSetting : public ItemHandler {
public:
    int32_t Get() const { return value.AsInt(); }
    void Set(int32_t v) { SetValue(ItemValue(v)); }
    // Store; the file is written once the value settles.
    void OnChange(const ItemValue* newValue) override;
};

class FloatSetting : public ItemHandler {
public:
    float Get() const { return value.AsFloat(); }
    void Set(float v) { SetValue(ItemValue(v)); }
    // Store; the file is written once the value settles.
    void OnChange(const ItemValue* newValue) override;
};

class StringSetting : public ItemHandler {
public:
    SharedString Get() const { return value.AsString(); }
    void Set(const SharedString& v) { SetValue(ItemValue(v)); }
    // Store only.
    void OnChange(const ItemValue* newValue) override;
};

// An int setting shown by a list item whose entries the game reads back as text.
class ListSetting : public IntSetting {
public:
    // The text of the list's selected entry; empty without a list or a selection.
    SharedString SelectedEntry() const;
    // The index of the entry with exactly this text, or -1.
    int32_t FindEntry(const SharedString& text) const;

    ListItem* list = nullptr;  // set by the menu system when it builds the list
};

class DisplayAdapterSetting final : public ListSetting, public HandlerInstance<DisplayAdapterSetting> {};
// Applied by GameApp::EnterGame.
class ResolutionSetting final : public ListSetting, public HandlerInstance<ResolutionSetting> {};
// 0..2: the largest mip levels the texture manager skips.
class TextureDetailSetting final : public IntSetting, public HandlerInstance<TextureDetailSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
class StoredIntSettingA final : public IntSetting, public HandlerInstance<StoredIntSettingA> {};
// 0..1; the in-game screen turns it into the camera's far distance.
class ViewDistanceSetting final : public FloatSetting, public HandlerInstance<ViewDistanceSetting> {};
class StoredFloatSetting final : public FloatSetting, public HandlerInstance<StoredFloatSetting> {};
class StoredIntSettingB final : public IntSetting, public HandlerInstance<StoredIntSettingB> {};
class StoredIntSettingC final : public IntSetting, public HandlerInstance<StoredIntSettingC> {};
// 0..3; kept in the settings file only.
class VideoOptionSetting final : public IntSetting, public HandlerInstance<VideoOptionSetting> {};
// The world's ground render objects are rebuilt from it once the in-game screen exists.
class GroundSetting final : public IntSetting, public HandlerInstance<GroundSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
class TextureCompressionSetting final : public IntSetting, public HandlerInstance<TextureCompressionSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
class MipmapSetting final : public IntSetting, public HandlerInstance<MipmapSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
// The menu sounds and the engine's own group follow it; GameApp::EnterGame gives it to play.
class EffectsVolumeSetting final : public FloatSetting, public HandlerInstance<EffectsVolumeSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
class CockpitVolumeSetting final : public FloatSetting, public HandlerInstance<CockpitVolumeSetting> {};
class ThirdVolumeSetting final : public FloatSetting, public HandlerInstance<ThirdVolumeSetting> {};
// The music group's volume; crossing 0.01 starts or stops the music.
class MusicVolumeSetting final : public FloatSetting, public HandlerInstance<MusicVolumeSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
// The audio device commits 3D listener changes every 1 - value seconds.
class ListenerUpdateSetting final : public FloatSetting, public HandlerInstance<ListenerUpdateSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
class MouseSensitivityXSetting final : public FloatSetting, public HandlerInstance<MouseSensitivityXSetting> {};
class MouseSensitivityYSetting final : public FloatSetting, public HandlerInstance<MouseSensitivityYSetting> {};
class InvertPitchSetting final : public IntSetting, public HandlerInstance<InvertPitchSetting> {};
// Written into new highscore rows; its text item edits the value itself. Kept in the settings
// file: stored, and the file written once the name settles.
class PlayerNameSetting final : public StringSetting, public HandlerInstance<PlayerNameSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
// Swaps the joystick's pitch direction.
class PlayerOptionSetting final : public IntSetting, public HandlerInstance<PlayerOptionSetting> {};
// Not kept in the settings file. A new address searches there at once (the select screen).
class ServerAddressSetting final : public StringSetting, public HandlerInstance<ServerAddressSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};
// A new session name is stored and published (the lobby).
class SessionNameSetting final : public StringSetting, public HandlerInstance<SessionNameSetting> {
public:
    void OnChange(const ItemValue* newValue) override;
};

}  // namespace zk
