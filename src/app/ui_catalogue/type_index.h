#pragma once

// Every named type's table, gathered from the owners and found by type name.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/shape_notation.h"
#include "bindings/type_table.h"

namespace wim_dax::bindings {

class TypeIndex final : public NamedTypes {
public:
    TypeIndex();

    std::expected<TypeShape, std::string> reference(std::string_view name,
                                                    TypeRegistry& registry) const override;

    const TypeTable* find(std::string_view name) const;
    // Sorted by name.
    const std::vector<const TypeTable*>& tables() const { return tables_; }

private:
    std::vector<const TypeTable*> tables_;
};

// Built on first use.
const TypeIndex& type_index();

}  // namespace wim_dax::bindings
