#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "settings/settings_reader.h"

namespace wim_dax::settings::test {

// The error of reading `json` as a T from the stored value, or "" when it reads.
template <typename T>
std::string read_error(const char* json) {
    const auto read = read_settings_value<T>(nlohmann::json::parse(json));
    return read ? "" : read.error();
}

template <typename T>
T read_ok(const char* json) {
    auto read = read_settings_value<T>(nlohmann::json::parse(json));
    EXPECT_TRUE(read) << json << ": " << (read ? "" : read.error());
    return read ? *read : T{};
}

struct ErrorCase {
    const char* json;
    const char* error;  // "" when the value reads
};

template <typename T>
void expect_errors(std::initializer_list<ErrorCase> cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(read_error<T>(c.json), c.error) << c.json;
    }
}

}  // namespace wim_dax::settings::test
