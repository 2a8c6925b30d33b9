#pragma once

// Reading the members of a store file. Members that no part of the program reads are kept only
// up to a budget, so that a file grown by another program costs neither memory nor a rewrite of
// the same size on every save.

#include <cstddef>
#include <expected>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::kv_store {

struct MemberBudget {
    std::set<std::string, std::less<>> own;
    std::size_t own_bytes = static_cast<std::size_t>(-1);
    std::size_t foreign_bytes = static_cast<std::size_t>(-1);
};

struct LoadedMembers {
    nlohmann::json members = nlohmann::json::object();
    std::size_t dropped = 0;      // members beyond their budget
    std::size_t own_dropped = 0;  // of them, own members
    std::size_t dropped_bytes = 0;
    std::vector<std::string> dropped_keys;  // the first kDroppedKeysNamed of them, in file order
};

inline constexpr std::size_t kDroppedKeysNamed = 10;

// The members of `text`, which must hold one JSON object. Own and foreign members each are kept
// in file order while their JSON text fits in what is left of their budget; the others are
// dropped.
std::expected<LoadedMembers, std::string> read_store_members(std::string_view text,
                                                             const MemberBudget& budget);

}  // namespace wim_dax::kv_store
