/*
 * Expands the list in app_settings_fields.def three times, with WIM_DAX_SETTING defined
 * differently before each include: into a table of keys, a chain of comparisons and a range check
 * per field. A setting added to the list so takes part in lookup, comparison and normalisation
 * together.
 */
#include "settings/setting_declarations.h"

#include <algorithm>
#include <cmath>

#include "settings/app_settings.h"

namespace wim_dax::settings {
namespace {

constexpr SettingDeclaration kDeclarations[] = {
#define WIM_DAX_SETTING(name, type, value, normalisation, group, access, ...) \
    {#name, SettingGroup::group, SettingAccess::access},
#include "settings/app_settings_fields.def"
};

// The normalisations a declaration names.
struct AsStored {};
template <typename T>
struct InRange {
    T low;
    T high;
};

constexpr AsStored as_stored;
template <typename T>
constexpr InRange<T> in_range(T low, T high) {
    return {low, high};
}

template <typename T>
bool normalize_field(T&, const T&, AsStored) {
    // False keeps a field without a range from counting as changed.
    return false;
}

template <typename T>
bool normalize_field(T& value, const T& fallback, InRange<T> range) {
    // Both bounds are accepted. An outside value takes the fallback, not the nearest bound: with a
    // range of 0.5 to 2.0, 3.0 becomes the default rather than 2.0.
    if (std::isfinite(value) && value >= range.low && value <= range.high) {
        return false;
    }
    value = fallback;
    return true;
}

}  // namespace

std::span<const SettingDeclaration> setting_declarations() {
    return kDeclarations;
}

const SettingDeclaration* find_setting_declaration(std::string_view key) {
    const auto found = std::ranges::find(kDeclarations, key, &SettingDeclaration::key);
    return found == std::end(kDeclarations) ? nullptr : &*found;
}

bool setting_differs(std::string_view key, const AppSettings& a, const AppSettings& b) {
#define WIM_DAX_SETTING(name, ...) \
    if (key == #name) {            \
        return a.name != b.name;   \
    }
#include "settings/app_settings_fields.def"
    return false;
}

bool normalize_declared_ranges(AppSettings& settings) {
    const AppSettings defaults;
    bool changed = false;
#define WIM_DAX_SETTING(name, type, value, normalisation, ...) \
    changed |= normalize_field(settings.name, defaults.name, normalisation);
#include "settings/app_settings_fields.def"
    return changed;
}

}  // namespace wim_dax::settings
