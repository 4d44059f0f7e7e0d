/*
 * Converts an item's stored value to the kind its reader asks for, and passes each new value to
 * the handler's hook before keeping it.
 */
#include "engine/ui/ItemHandler.h"

namespace zk {

int32_t ItemValue::AsInt() const {
    if (const auto* i = std::get_if<int32_t>(&value_)) return *i;
    // The cast drops the fraction: 0.75 reads as 0 and -2.9 as -2.
    if (const auto* f = std::get_if<float>(&value_)) {
        // Out-of-range floats (and NaN) have no int32 value.
        if (*f > -2147483648.0f && *f < 2147483648.0f) return static_cast<int32_t>(*f);
        return 0;
    }
    return 0;
}

float ItemValue::AsFloat() const {
    if (const auto* f = std::get_if<float>(&value_)) return *f;
    if (const auto* i = std::get_if<int32_t>(&value_)) return static_cast<float>(*i);
    return 0.0f;
}

SharedString ItemValue::AsString() const {
    if (const auto* s = std::get_if<SharedString>(&value_)) return *s;
    return SharedString();
}

void ItemHandler::SetValue(const ItemValue& newValue) {
    // newValue may be the value member itself, as ListItem's constructor passes it.
    const ItemValue copy = newValue;
    OnChange(&copy);
    value = newValue;
}

}  // namespace zk
