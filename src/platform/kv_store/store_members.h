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

#include <nlohmann/json.hpp>

namespace wim_dax::kv_store {

struct MemberBudget {
    std::set<std::string, std::less<>> own;  // always kept
    std::size_t foreign_bytes = static_cast<std::size_t>(-1);
};

struct LoadedMembers {
    nlohmann::json members = nlohmann::json::object();
    std::size_t dropped = 0;  // foreign members beyond the budget
    std::size_t dropped_bytes = 0;
};

// The members of `text`, which must hold one JSON object. Foreign members are kept in file order
// while their JSON text fits in what is left of the budget; the others are dropped.
std::expected<LoadedMembers, std::string> read_store_members(std::string_view text,
                                                             const MemberBudget& budget);

}  // namespace wim_dax::kv_store
