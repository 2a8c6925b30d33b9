#pragma once

// A module group of the boundary: the C++ types whose descriptions share one module path.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"

namespace wim_dax::bindings::types {

template <typename T>
constexpr std::string_view boundary_type_name() {
    if constexpr (BoundaryRecord<T>) {
        return RecordTraits<T>::name;
    } else {
        return EnumNames<T>::name;
    }
}

template <typename... Types>
struct ModuleGroup {
    std::string_view module_path;
    static constexpr std::array<std::string_view, sizeof...(Types)> names{
        boundary_type_name<Types>()...};
};

}  // namespace wim_dax::bindings::types
