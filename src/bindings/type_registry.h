#pragma once

// The named types of the command boundary, each registered on its first reference.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bindings/type_shape.h"

namespace wim_dax::bindings {

struct GenericParameter {
    std::string name;
    std::optional<Box<TypeShape>> default_shape;
    bool operator==(const GenericParameter&) const = default;
};

struct NamedTypeEntry {
    std::string key;
    std::string name;
    std::string module_path;  // the namespace that owns the type ("settings", "managers::history")
    std::string docs;
    std::vector<GenericParameter> generics;
    std::optional<std::string> deprecation;
    std::optional<TypeShape> body;  // none for the types always referenced inline
};

class TypeRegistry {
public:
    using FillEntry = std::function<void(NamedTypeEntry&)>;
    using BuildBody = std::function<std::optional<TypeShape>(TypeRegistry&)>;

    // A reference to the type under `key`, registering it first when the key is new: a
    // placeholder is inserted, so types the body meets register after it, depth first.
    TypeShape reference(std::string_view key, std::vector<GenericArgument> arguments,
                        const FillEntry& fill_entry, const BuildBody& build_body);

    const NamedTypeEntry* find(std::string_view key) const;

    // In the order of first registration.
    std::span<const NamedTypeEntry> entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<NamedTypeEntry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace wim_dax::bindings
