#include "text_rules/frontmost_url.h"

#include <exception>
#include <future>
#include <memory>

#include "platform/logging/log.h"
#include "text_rules/unicode_chars.h"

namespace wim_dax::text_rules {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::actions::write_rules";

}  // namespace

std::optional<std::string> frontmost_browser_url(const MainThreadPoster& post,
                                                 const BrowserAddressQuery& query,
                                                 std::string_view bundle_id,
                                                 std::chrono::milliseconds wait) {
    const std::string trimmed(trim(bundle_id));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    std::future<std::optional<std::string>> arrived = answer->get_future();
    const bool posted = post([answer, query, trimmed] {
        std::optional<std::string> url;
        try {
            url = query(trimmed);
        } catch (const std::exception& error) {
            log::warn(kLogTarget, "Reading the browser address failed: {}", error.what());
        } catch (...) {
            log::warn(kLogTarget, "Reading the browser address failed");
        }
        answer->set_value(std::move(url));
    });
    if (!posted) {
        log::warn(kLogTarget, "Failed to ask the main thread for the browser address");
        return std::nullopt;
    }
    if (arrived.wait_for(wait) != std::future_status::ready) {
        return std::nullopt;
    }
    return arrived.get();
}

std::optional<std::string> no_browser_address(const std::string&) {
    return std::nullopt;
}

}  // namespace wim_dax::text_rules
