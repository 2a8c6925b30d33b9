#pragma once

// A module group of the boundary: the C++ types whose descriptions share one module path.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"

namespace wim_dax::app::ui_catalogue::types {

template <typename T>
constexpr std::string_view boundary_type_name() {
    if constexpr (bindings::BoundaryRecord<T>) {
        return bindings::RecordTraits<T>::name;
    } else {
        return bindings::EnumNames<T>::name;
    }
}

template <typename... Types>
struct ModuleGroup {
    std::string_view module_path;
    static constexpr std::array<std::string_view, sizeof...(Types)> names{
        boundary_type_name<Types>()...};
};

}  // namespace wim_dax::app::ui_catalogue::types
