#pragma once

// A field-reader call as the watches make it: a call that throws ends as a join failure with
// its text, the way a lost background job would, and never leaves the watch's thread.

#include <exception>
#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace wim_dax::correction_tracker {

template <typename Call>
auto call_reader(Call&& call) -> std::expected<decltype(call()), std::string> {
    try {
        return std::forward<Call>(call)();
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    } catch (...) {
        return std::unexpected(std::string("the reader call ended abnormally"));
    }
}

// An optional text as the log lines show it: None, or Some("text").
inline std::string debug_form(const std::optional<std::string>& text) {
    return text ? fmt::format("Some(\"{}\")", *text) : "None";
}

}  // namespace wim_dax::correction_tracker
