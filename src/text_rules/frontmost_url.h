#pragma once

// The address of the front page of a browser, asked on the main thread.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::text_rules {

// Runs a task on the main thread; false when it could not be posted.
using MainThreadPoster = std::function<bool(std::function<void()>)>;
// The sending half of a one-slot channel; the waiting side may have gone when it is used.
using BrowserUrlSender = std::shared_ptr<std::promise<std::optional<std::string>>>;
// Runs on the main thread and sends the browser's answer for a trimmed bundle id.
using BrowserAddressProbe =
    std::function<void(const std::string& bundle_id, const BrowserUrlSender& sender)>;
// What the write-rule commands call: the address for a trimmed bundle identifier, or none.
using FrontmostBrowserUrl = std::function<std::optional<std::string>(const std::string& bundle_id)>;

inline constexpr std::chrono::milliseconds kBrowserAddressWait{500};

// Trims the identifier (blank: none), posts the probe to the main thread and waits at most
// `wait` for what it sends; a late answer is dropped.
std::optional<std::string> frontmost_browser_url(
    const MainThreadPoster& post, const BrowserAddressProbe& probe, std::string_view bundle_id,
    std::chrono::milliseconds wait = kBrowserAddressWait);

// This system has no bridge to the browsers: no address is ever known.
std::optional<std::string> no_browser_address(const std::string& bundle_id);

}  // namespace wim_dax::text_rules
