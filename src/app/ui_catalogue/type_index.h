#pragma once

// Every named type's table, gathered from the owners and found by type name.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/shape_notation.h"
#include "bindings/type_table.h"

namespace wim_dax::app::ui_catalogue {

class TypeIndex final : public bindings::NamedTypes {
public:
    TypeIndex();

    std::expected<bindings::TypeShape, std::string> reference(
        std::string_view name, bindings::TypeRegistry& registry) const override;

    const bindings::TypeTable* find(std::string_view name) const;
    // Sorted by name.
    const std::vector<const bindings::TypeTable*>& tables() const { return tables_; }

private:
    std::vector<const bindings::TypeTable*> tables_;
};

// Built on first use.
const TypeIndex& type_index();

}  // namespace wim_dax::app::ui_catalogue
