#pragma once

// What the settings record's own members say of each field of its table, in table order, for
// comparing the description with the record instead of with counts that grow with it.

#include <optional>
#include <type_traits>
#include <vector>

#include "settings/app_settings.h"
#include "settings/record_fields.h"

namespace wim_dax::bindings::test {

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// Whether each field of AppSettings may hold no value.
inline std::vector<bool> settings_optional_members() {
    settings::AppSettings record;
    std::vector<bool> optional;
    RecordTraits<settings::AppSettings>::fields(record, [&](const FieldInfo&, const auto& member) {
        optional.push_back(kIsOptional<std::remove_cvref_t<decltype(member)>>);
    });
    return optional;
}

}  // namespace wim_dax::bindings::test
