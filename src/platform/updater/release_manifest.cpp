#include "platform/updater/release_manifest.h"

#include <nlohmann/json.hpp>

#include "platform/shell/semantic_version.h"

namespace wim_dax::updater {
namespace {

std::string text_member(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::expected<std::optional<UpdateInfo>, std::string> parse_release_manifest(
    std::string_view text, std::string_view current) {
    const auto manifest = nlohmann::json::parse(text, nullptr, false);
    if (!manifest.is_object()) {
        return std::unexpected(std::string("The release manifest is not a JSON object."));
    }
    std::string version = text_member(manifest, "version");
    if (version.starts_with('v')) {
        version.erase(0, 1);
    }
    const auto offered = shell::parse_semantic_version(version);
    const auto running = shell::parse_semantic_version(current);
    if (!offered || !running) {
        return std::unexpected("The release manifest's version is unusable: " +
                               (offered ? running.error() : offered.error()) + ".");
    }
    if (shell::compare_precedence(*offered, *running) <= 0) {
        return std::nullopt;
    }
    const auto platforms = manifest.find("platforms");
    const nlohmann::json* build = nullptr;
    if (platforms != manifest.end() && platforms->is_object()) {
        const auto found = platforms->find(kPlatformKey);
        build = found == platforms->end() ? nullptr : &*found;
    }
    if (!build || !build->is_object() || text_member(*build, "url").empty() ||
        text_member(*build, "signature").empty()) {
        return std::unexpected("The release manifest has no build with a url and a signature for " +
                               std::string(kPlatformKey) + ".");
    }
    return UpdateInfo{.version = version,
                      .notes = text_member(manifest, "notes"),
                      .pub_date = text_member(manifest, "pub_date"),
                      .url = text_member(*build, "url"),
                      .signature = text_member(*build, "signature")};
}

}  // namespace wim_dax::updater
