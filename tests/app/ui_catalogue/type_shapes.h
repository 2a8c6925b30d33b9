#pragma once

// What the area tests of the boundary types share: reading one value from a text, the
// described entries of named types, and the check of the module groups.

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <string_view>

#include "app/ui_catalogue/type_index.h"
#include "bindings/json/json_reader.h"
#include "platform/json/json_text_source.h"

namespace wim_dax::bindings::test {

// One value of T and nothing but white space after it.
template <typename T>
json::ReadResult<T> read_text(const std::string& text) {
    json::JsonTextSource source(text);
    auto read = read_json<T>(source);
    if (read) {
        if (auto finished = source.finish(); !finished) {
            return std::unexpected(finished.error());
        }
    }
    return read;
}

// The entries of these named types as described from their tables, in the golden files' notation.
std::string described_text(std::span<const std::string_view> names);

// Checks that each group names types described under its path, in no other group; returns the
// names the groups hold.
template <typename... Groups>
std::set<std::string_view> grouped_names(const Groups&... groups) {
    std::set<std::string_view> grouped;
    const auto check = [&](const auto& group) {
        for (const auto name : group.names) {
            SCOPED_TRACE(std::string(name));
            const auto* table = app::ui_catalogue::type_index().find(name);
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->module_path, group.module_path);
            EXPECT_TRUE(grouped.insert(name).second) << "in two groups";
        }
    };
    (check(groups), ...);
    return grouped;
}

}  // namespace wim_dax::bindings::test
