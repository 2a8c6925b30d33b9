/*
 * Posts a probe to the main thread and blocks the calling thread until an answer comes through a
 * promise or the wait runs out. A blank identifier, a failed post and a late answer all end as no
 * address. Calling this on the main thread itself would keep a queued probe from running until the
 * wait is over.
 */
#include "text_rules/frontmost_url.h"

#include <exception>
#include <future>
#include <memory>

#include "platform/log/log.h"
#include "platform/text/trim.h"

namespace wim_dax::text_rules {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::actions::write_rules";

}  // namespace

std::optional<std::string> frontmost_browser_url(const MainThreadPoster& post,
                                                 const BrowserAddressProbe& probe,
                                                 std::string_view bundle_id,
                                                 std::chrono::milliseconds wait) {
    const std::string trimmed(text::trim(bundle_id));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // Shared because the probe may still run after this function has timed out and returned. For
    // the same reason the task captures copies and no references.
    auto sender = std::make_shared<std::promise<std::optional<std::string>>>();
    std::future<std::optional<std::string>> arrived = sender->get_future();
    const bool posted = post([sender, probe, trimmed] {
        // Exceptions are stopped here because they would otherwise escape into the main thread's
        // own code, not to the waiting caller.
        try {
            probe(trimmed, sender);
        } catch (const std::exception& error) {
            log::warn(kLogTarget, "Reading the browser address failed: {}", error.what());
        } catch (...) {
            log::warn(kLogTarget, "Reading the browser address failed");
        }
    });
    if (!posted) {
        log::warn(kLogTarget, "Failed to ask the main thread for the browser address");
        return std::nullopt;
    }
    if (arrived.wait_for(wait) != std::future_status::ready) {
        return std::nullopt;
    }
    try {
        return arrived.get();
    } catch (const std::future_error&) {
        return std::nullopt;  // the probe ended without sending
    }
}

std::optional<std::string> no_browser_address(const std::string&) {
    return std::nullopt;
}

}  // namespace wim_dax::text_rules
