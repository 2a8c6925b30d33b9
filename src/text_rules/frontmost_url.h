#pragma once

// The address of the front page of a browser, asked on the main thread.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::text_rules {

// Runs a task on the main thread; false when it could not be posted.
using MainThreadPoster = std::function<bool(std::function<void()>)>;
// The browser's own answer, given on the main thread.
using BrowserAddressQuery = std::function<std::optional<std::string>(const std::string& bundle_id)>;
// What the write-rule commands call: the address for a trimmed bundle identifier, or none.
using FrontmostBrowserUrl = std::function<std::optional<std::string>(const std::string& bundle_id)>;

inline constexpr std::chrono::milliseconds kBrowserAddressWait{500};

// Trims the identifier (blank: none), posts the query to the main thread and waits at most
// `wait` for its answer; a late answer is dropped.
std::optional<std::string> frontmost_browser_url(
    const MainThreadPoster& post, const BrowserAddressQuery& query, std::string_view bundle_id,
    std::chrono::milliseconds wait = kBrowserAddressWait);

// This system has no bridge to the browsers: no address is ever known.
std::optional<std::string> no_browser_address(const std::string& bundle_id);

}  // namespace wim_dax::text_rules
