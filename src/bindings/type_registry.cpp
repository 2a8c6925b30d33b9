/*
 * Registers a named type once, on its first reference, and answers later references by key alone.
 * index_ maps a key to its position in entries_.
 */
#include "bindings/type_registry.h"

#include <utility>

namespace wim_dax::bindings {

TypeShape TypeRegistry::reference(std::string_view key, std::vector<GenericArgument> arguments,
                                  const FillEntry& fill_entry, const BuildBody& build_body) {
    TypeShape reference{NamedReference{std::string(key), std::move(arguments), std::nullopt}};
    const auto [found, inserted] = index_.try_emplace(std::string(key), entries_.size());
    if (!inserted) {
        return reference;
    }
    const std::size_t at = found->second;
    // The key is indexed and its slot taken before the body is built, so a body that refers back
    // to its own type gets a plain reference instead of recursing forever.
    entries_.push_back(NamedTypeEntry{.key = std::string(key)});
    NamedTypeEntry entry{.key = std::string(key)};
    fill_entry(entry);
    if (build_body) {
        entry.body = build_body(*this);
    }
    // The body may have registered further types, so the placeholder is found again by index.
    entries_[at] = std::move(entry);
    return reference;
}

// The pointer lasts until the next registration, which may move the entries.
const NamedTypeEntry* TypeRegistry::find(std::string_view key) const {
    const auto found = index_.find(std::string(key));
    return found == index_.end() ? nullptr : &entries_[found->second];
}

}  // namespace wim_dax::bindings
