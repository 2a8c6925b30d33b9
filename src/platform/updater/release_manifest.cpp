#include "platform/updater/release_manifest.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/semantic_version.h"

namespace wim_dax::updater {
namespace {

std::string text_member(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The fields of a trusted comment, split at tabs and spaces.
std::vector<std::string_view> comment_fields(std::string_view comment) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= comment.size()) {
        const std::size_t end = std::min(comment.find_first_of("\t ", start), comment.size());
        if (end > start) {
            fields.push_back(comment.substr(start, end - start));
        }
        start = end + 1;
    }
    return fields;
}

std::string_view url_file_name(std::string_view url) {
    url = url.substr(0, std::min(url.find_first_of("?#"), url.size()));
    const auto slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

}  // namespace

std::expected<void, std::string> check_signed_release(std::string_view trusted_comment,
                                                      const UpdateInfo& release) {
    const auto fields = comment_fields(trusted_comment);
    const auto names = [&](std::string_view field) {
        return std::ranges::find(fields, field) != fields.end();
    };
    if (!names("version:" + release.version)) {
        return std::unexpected("The release's signature is not for version " + release.version +
                               ", which the release manifest offers.");
    }
    const std::string file(url_file_name(release.url));
    if (!names("file:" + file)) {
        return std::unexpected("The release's signature is not for the file " + file +
                               ", which the release manifest names.");
    }
    return {};
}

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
