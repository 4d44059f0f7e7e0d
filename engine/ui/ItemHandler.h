#pragma once

#include "engine/core/SharedString.h"

#include <cstdint>
#include <variant>

namespace zk {

class MenuItem;

// The value an item reports: an index or answer (int32), a slider position (float 0..1) or a
// committed text. Each reader asks for the kind it expects; a value of another kind reads as
// the numeric conversion, and as the empty text when a string is asked for.
class ItemValue {
public:
    ItemValue() = default;
    ItemValue(int32_t value) : value_(value) {}
    ItemValue(float value) : value_(value) {}
    ItemValue(const SharedString& value) : value_(value) {}

    int32_t AsInt() const;
    float AsFloat() const;
    SharedString AsString() const;
    bool HoldsString() const { return std::holds_alternative<SharedString>(value_); }

private:
    std::variant<int32_t, float, SharedString> value_{int32_t{0}};
};

// Through it the game reads and applies an item's value (its settings and menu actions derive
// from it). Each item constructor binds itself here.
class ItemHandler {
public:
    ItemHandler() = default;
    virtual ~ItemHandler() = default;
    ItemHandler(const ItemHandler&) = delete;
    ItemHandler& operator=(const ItemHandler&) = delete;

    // Told before the new value is stored; the handler still holds the old one.
    virtual void OnChange(const ItemValue* newValue) { (void)newValue; }
    virtual void OnActivate() {}

    // OnChange with a copy of the value, then the value is stored.
    void SetValue(const ItemValue& newValue);

    MenuItem* item = nullptr;
    ItemValue value;
};

// The action of a ButtonItem.
class ButtonAction {
public:
    ButtonAction() = default;
    virtual ~ButtonAction() = default;
    ButtonAction(const ButtonAction&) = delete;
    ButtonAction& operator=(const ButtonAction&) = delete;

    virtual void Execute() = 0;

    MenuItem* item = nullptr;
};

}  // namespace zk
