/*
 * Tries a download address without a token first and turns to GitHub's REST API only when the
 * answer may mean a private release asset. The fallback splits the address into owner, repository,
 * tag and asset name, finds a token, reads the tag's release record for the asset's API address
 * and repeats the ranged GET there with the token. Each step runs only if the one before it gave a
 * result. Where the fallback does not apply, the caller gets the first answer back, status
 * included; a failed release lookup is returned as an error instead.
 */
#include "models/github_release.h"

#include <algorithm>
#include <vector>

#include <fmt/core.h>

#include "models/download_failure.h"
#include "models/download_progress.h"
#include "models/json_reading.h"
#include "models/model_sources.h"
#include "models/program_output.h"
#include "models/service_endpoints.h"
#include "platform/json/json_text_source.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"

namespace wim_dax::models {
namespace {

constexpr std::string_view kLogTarget = "github_release";

struct GithubReleaseAsset {
    std::string name;
    std::string url;
};

// Absent and blank text both become no value, so a variable holding only spaces lets
// resolve_github_token go on to its next source.
std::optional<std::string> non_blank(std::optional<std::string> text) {
    if (!text) {
        return std::nullopt;
    }
    const auto trimmed = text::trim(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::optional<std::string> token_from_gh() {
    const auto output = run_program({"gh", "auth", "token"});
    // A `gh` that could not be run and one that exits with an error count alike as no token, so
    // neither stops the search for one.
    if (!output || output->exit_status != 0) {
        return std::nullopt;
    }
    return non_blank(lossy_utf8(output->standard_output));
}

// Empty segments are kept, so that positions stay fixed: "/a//b" gives "a", "" and "b", and an
// empty path gives one empty segment. The views point into the caller's text, which must outlive
// them.
std::vector<std::string_view> path_segments(std::string_view path) {
    std::vector<std::string_view> segments;
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    while (true) {
        const auto slash = path.find('/');
        // For the last segment slash is npos, and substr then takes all that remains.
        segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            return segments;
        }
        path.remove_prefix(slash + 1);
    }
}

struct ReleaseAddress {
    std::string owner, repo, tag, asset;
};

std::optional<ReleaseAddress> release_address(std::string_view url) {
    const auto origin = http::url_origin(url);
    const auto parts = http::parse_url(url);
    // The address must have the same origin as the GitHub web address. A 403 or 404 from another
    // host therefore ends here, before a token is looked for.
    if (!origin || !parts || origin != http::url_origin(github_web_url())) {
        return std::nullopt;
    }
    const auto segments = path_segments(parts->path);
    // "/acme/tools/releases/download/v2/model.bin" has exactly the six segments needed: owner
    // acme, repo tools, tag v2 and asset model.bin. Segments after the sixth are ignored.
    if (segments.size() < 6 || segments[2] != "releases" || segments[3] != "download") {
        return std::nullopt;
    }
    return ReleaseAddress{std::string(segments[0]), std::string(segments[1]),
                          std::string(segments[4]), std::string(segments[5])};
}

ReadResult<GithubReleaseAsset> read_asset(JsonSource& source) {
    std::optional<std::string> name, url;
    auto read = read_json_object(source, "struct GithubReleaseAsset", [&](const std::string& key) {
        if (key == "name") {
            return read_json_field_once(source, key, name, read_json_string);
        }
        if (key == "url") {
            return read_json_field_once(source, key, url, read_json_string);
        }
        // The value of a key that is not needed must still be consumed, or the reader would meet
        // it where the next key is due.
        return source.skip_value();
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    if (!name) {
        return std::unexpected(source.error("missing field `name`"));
    }
    if (!url) {
        return std::unexpected(source.error("missing field `url`"));
    }
    return GithubReleaseAsset{std::move(*name), std::move(*url)};
}

ReadResult<std::vector<GithubReleaseAsset>> read_assets(JsonSource& source) {
    return read_json_list(source, read_asset);
}

// The release record: only "assets" is read, and it is required.
ReadResult<std::vector<GithubReleaseAsset>> parse_release(std::string_view text) {
    json::JsonTextSource source(text);
    std::optional<std::vector<GithubReleaseAsset>> assets;
    auto read = read_json_object(source, "struct GithubRelease", [&](const std::string& key) {
        if (key == "assets") {
            return read_json_field_once(source, key, assets, read_assets);
        }
        return source.skip_value();
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    if (!assets) {
        return std::unexpected(source.error("missing field `assets`"));
    }
    if (auto finished = source.finish(); !finished) {
        return std::unexpected(finished.error());
    }
    return std::move(*assets);
}

std::expected<std::vector<GithubReleaseAsset>, std::string> look_up_release(
    const http::Client& client, const ReleaseAddress& address, const std::string& token,
    const http::CancelToken& cancel) {
    http::Request lookup{
        .url = fmt::format("{}/repos/{}/{}/releases/tags/{}", github_api_url(), address.owner,
                           address.repo, address.tag),
        .headers = {{"User-Agent", std::string(kDownloadUserAgent)},
                    {"Authorization", "Bearer " + token, true},
                    {"Accept", "application/vnd.github+json"}},
        .cancel = cancel,
    };
    auto response = client.send(std::move(lookup));
    if (!response) {
        return std::unexpected(
            fmt::format("Failed to resolve private GitHub release: {}", response.error().message));
    }
    auto body = response->read_all();
    if (!body) {
        return std::unexpected(fmt::format("Failed to parse private GitHub release metadata: {}",
                                           body.error().message));
    }
    auto assets = parse_release(*body);
    if (!assets) {
        return std::unexpected(
            fmt::format("Failed to parse private GitHub release metadata: {}", assets.error()));
    }
    return std::move(*assets);
}

}  // namespace

std::expected<http::Response, std::string> send_ranged_get(
    const http::Client& client, std::string_view url, const RangedGet& options,
    const std::optional<std::string>& token) {
    http::Request request{.url = std::string(url), .cancel = options.cancel};
    request.headers.push_back({"User-Agent", std::string(kDownloadUserAgent)});
    // The test is for a value, not for a number above zero: an offset of 0 sends "bytes=0-", while
    // no offset asks for the whole file without a Range header. If-Range goes only beside Range,
    // since HTTP gives it no meaning alone.
    if (options.start_offset) {
        request.headers.push_back({"Range", fmt::format("bytes={}-", *options.start_offset)});
        if (options.if_range) {
            request.headers.push_back({"If-Range", *options.if_range});
        }
    }
    if (token) {
        request.headers.push_back({"Authorization", "Bearer " + *token, true});
        // With this Accept value GitHub's asset address answers with the file's bytes; without it
        // the answer is the asset's JSON record.
        request.headers.push_back({"Accept", "application/octet-stream"});
    }
    auto response = client.send(std::move(request));
    if (!response) {
        // A cancelled request returns the fixed kDownloadCancelled text, not the sentence about a
        // host that gave no answer.
        if (response.error().kind == http::ErrorKind::Cancelled) {
            return std::unexpected(std::string(kDownloadCancelled));
        }
        return std::unexpected(no_answer_sentence(url, response.error().message));
    }
    return std::move(*response);
}

// The first source that is not blank wins. `gh` is started only when both variables before it give
// nothing, and GITHUB_TOKEN is read only after `gh` gave no token.
std::optional<std::string> resolve_github_token() {
    if (auto token = non_blank(env_text("WIM_DAX_GITHUB_TOKEN"))) {
        return token;
    }
    if (auto token = non_blank(env_text("GH_TOKEN"))) {
        return token;
    }
    if (auto token = token_from_gh()) {
        return token;
    }
    return non_blank(env_text("GITHUB_TOKEN"));
}

std::expected<http::Response, std::string> get_with_github_release_fallback(
    const http::Client& client, std::string_view url, const RangedGet& options) {
    auto first = send_ranged_get(client, url, options, std::nullopt);
    // GitHub answers 404, not only 403, for a private repository the caller may not see, so both
    // statuses go on. Other statuses, transport failures and cancelled requests are returned as
    // they came.
    if (!first || (first->status() != 403 && first->status() != 404)) {
        return first;
    }
    const auto address = release_address(url);
    if (!address) {
        return first;
    }
    const auto token = resolve_github_token();
    if (!token) {
        return first;
    }
    log::info(kLogTarget, "Retrying private GitHub release asset via API for {}/{} tag {} asset {}",
              address->owner, address->repo, address->tag, address->asset);
    auto assets = look_up_release(client, *address, *token, options.cancel);
    if (!assets) {
        return std::unexpected(assets.error());
    }
    // Names must match exactly, letter case included.
    const auto asset = std::ranges::find_if(
        *assets, [&](const GithubReleaseAsset& a) { return a.name == address->asset; });
    // The token goes only to the API's own origin, whatever the release record names.
    const auto api_origin = http::url_origin(github_api_url());
    if (asset == assets->end() || !api_origin || http::url_origin(asset->url) != api_origin) {
        return first;
    }
    // The options are passed on unchanged, so a download resumed at byte 500 asks the API for
    // "bytes=500-" as well, with the same If-Range value and cancel token.
    return send_ranged_get(client, asset->url, options, token);
}

}  // namespace wim_dax::models
