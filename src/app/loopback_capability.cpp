/*
 * Edits the JSON of each built-in capability document into a copy for one remote origin, then
 * parses that copy and adds it to the command authority. The text function only transforms; the
 * grant function runs it for one document after another and stops at the first failure. Copies
 * added before a failure stay granted, since nothing is rolled back here.
 */
#include "app/loopback_capability.h"

#include <nlohmann/json.hpp>

#include "platform/log/log.h"

namespace wim_dax::app {
namespace {

constexpr const char* kLogTarget = "loopback_capability";

}  // namespace

std::expected<std::string, std::string> loopback_capability_text(std::string_view document,
                                                                 std::string_view origin) {
    // The ordered type keeps the members in document order, so the copy differs from its source
    // only where it is edited below.
    nlohmann::ordered_json value;
    try {
        value = nlohmann::ordered_json::parse(document);
    } catch (const nlohmann::json::parse_error& error) {
        return std::unexpected(std::string("static capability file is not valid JSON: ") +
                               error.what());
    }
    if (!value.is_object()) {
        return std::unexpected(std::string("static capability file is not a JSON object"));
    }
    const auto identifier = value.find("identifier");
    if (identifier == value.end() || !identifier->is_string()) {
        return std::unexpected(std::string("static capability file has no string identifier"));
    }
    // Copied out before the edits: erasing from an ordered object shifts the members behind the
    // erased one, and `identifier` would no longer point at this value.
    const std::string name = identifier->get<std::string>();
    value.erase("$schema");
    value["identifier"] = name + "-loopback";
    value["local"] = false;
    // The nested braces make an object with one list, {"urls": [origin]}.
    value["remote"] = {{"urls", {std::string(origin)}}};
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(std::string("failed to serialize loopback capability"));
    }
}

std::expected<void, std::string> grant_loopback_capability(
    shell::CommandAuthority& authority, std::span<const std::string_view> documents,
    std::string_view origin) {
    for (const auto document : documents) {
        auto text = loopback_capability_text(document, origin);
        if (!text) {
            return std::unexpected(text.error());
        }
        auto capability = shell::parse_capability(*text);
        if (!capability) {
            return std::unexpected("loopback capability does not parse: " + capability.error());
        }
        if (auto added = authority.add(*capability); !added) {
            return std::unexpected("failed to grant loopback IPC capability for " +
                                   std::string(origin) + ": " + added.error());
        }
    }
    log::info(kLogTarget, "Granted loopback IPC capabilities for {}", origin);
    return {};
}

}  // namespace wim_dax::app
