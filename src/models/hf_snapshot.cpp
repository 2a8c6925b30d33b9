#include "models/hf_snapshot.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include <fmt/core.h>

#include "models/hf_listing.h"
#include "models/partial_file.h"
#include "models/path_lock.h"
#include "models/service_endpoints.h"
#include "platform/http/http_client.h"
#include "settings/unicode_text.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kRequestLimit = std::chrono::seconds(1800);

http::Request hf_request(std::string method, std::string url,
                         const std::optional<std::string>& token, const CancelFlag& cancel) {
    http::Request request{.method = std::move(method), .url = std::move(url), .cancel = cancel};
    if (token && !settings::trim_white_space(*token).empty()) {
        request.headers.push_back({"Authorization", "Bearer " + *token, true});
    }
    return request;
}

std::optional<std::uint64_t> parse_linked_size(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

class Snapshot {
public:
    explicit Snapshot(HfSnapshotRequest& request)
        : request_(request), main_client_({.total_timeout = kRequestLimit}) {}

    std::expected<HfSnapshotResult, std::string> run();

private:
    void report(std::string_view phase, std::optional<std::string> file,
                std::optional<std::size_t> index, std::optional<std::size_t> count) const {
        call_progress_callback(
            request_.progress,
            make_download_progress(request_.domain, request_.artifact_id, phase, std::move(file),
                                   index, count, downloaded_, total_));
    }
    bool cancelled() const { return is_cancelled(request_.cancel_flag); }
    std::string file_url(std::string_view name) const {
        return fmt::format("{}/{}/resolve/main/{}", hugging_face_base_url(), request_.repo_id,
                           encode_url_path(name));
    }

    std::expected<std::vector<HfSibling>, std::string> list_files();
    std::optional<std::uint64_t> probe_size(std::string_view name) const;
    std::expected<bool, std::string> prepare_staging();
    std::expected<void, std::string> fetch_file(const HfSibling& file, std::size_t position,
                                                std::size_t count, std::string_view phase);
    std::expected<void, std::string> install();

    HfSnapshotRequest& request_;
    http::Client main_client_;
    std::uint64_t downloaded_ = 0;
    std::uint64_t total_ = 0;
};

std::expected<std::vector<HfSibling>, std::string> Snapshot::list_files() {
    const auto& repo = request_.repo_id;
    auto response = main_client_.send(
        hf_request("GET", fmt::format("{}/api/models/{}", hugging_face_base_url(), repo),
                   request_.token, request_.cancel_flag));
    if (!response) {
        if (response.error().kind == http::ErrorKind::Cancelled) {
            return std::unexpected(std::string(kDownloadCancelled));
        }
        return std::unexpected(
            fmt::format("Failed to query {}: {}", repo, response.error().message));
    }
    const int status = response->status();
    if (status == 401 || status == 403) {
        return std::unexpected(fmt::format(
            "{} cannot be accessed from Hugging Face.{}", repo,
            request_.requires_access
                ? " Accept the model terms on Hugging Face, then save a read token in Wim Dax."
                : " Save a Hugging Face read token if this repo requires authentication."));
    }
    if (status == 404) {
        return std::unexpected(fmt::format("{} was not found on Hugging Face.", repo));
    }
    if (status < 200 || status > 299) {
        return std::unexpected(
            fmt::format("Failed to fetch repo info for {}: HTTP {}", repo, status));
    }
    auto body = response->read_all();
    if (!body) {
        return std::unexpected(
            fmt::format("Failed to decode repo info for {}: {}", repo, body.error().message));
    }
    auto listing = parse_hf_model_info(*body);
    if (!listing) {
        return std::unexpected(
            fmt::format("Failed to decode repo info for {}: {}", repo, listing.error()));
    }
    std::vector<HfSibling> kept;
    for (auto& sibling : *listing) {
        const auto& name = sibling.rfilename;
        const bool housekeeping = name.empty() || name.starts_with('.') ||
                                  name.find("/.cache/") != std::string::npos ||
                                  name.find("/.git/") != std::string::npos;
        if (!housekeeping && (!request_.file_filter || request_.file_filter(name))) {
            kept.push_back(std::move(sibling));
        }
    }
    if (kept.empty()) {
        return std::unexpected(fmt::format("No downloadable files in {}.", repo));
    }
    std::ranges::sort(kept, {}, &HfSibling::rfilename);
    return kept;
}

std::optional<std::uint64_t> Snapshot::probe_size(std::string_view name) const {
    const http::Client direct({.follow_redirects = false});
    if (auto response =
            direct.send(hf_request("HEAD", file_url(name), request_.token, request_.cancel_flag))) {
        if (const auto linked = response->header("x-linked-size")) {
            if (auto size = parse_linked_size(*linked)) {
                return size;
            }
        }
    }
    auto followed =
        main_client_.send(hf_request("HEAD", file_url(name), request_.token, request_.cancel_flag));
    if (!followed) {
        return std::nullopt;
    }
    return followed->content_length();
}

// True when an earlier attempt's staging folder is resumed.
std::expected<bool, std::string> Snapshot::prepare_staging() {
    const auto& staging = request_.staging_dir;
    std::error_code error;
    const auto status = fs::symlink_status(staging, error);
    const bool existed = fs::exists(status);
    if (existed && request_.resume_staging && !fs::is_directory(status)) {
        fs::remove(staging, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to clear invalid staging file: {}", error.message()));
        }
    } else if (existed && !request_.resume_staging) {
        fs::remove_all(staging, error);
        if (error) {
            return std::unexpected(fmt::format("Failed to clear staging dir: {}", error.message()));
        }
    }
    fs::create_directories(staging, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create staging dir: {}", error.message()));
    }
    return existed && request_.resume_staging;
}

std::expected<fs::path, std::string> staging_path_for(const fs::path& staging,
                                                      std::string_view name) {
    if (name.starts_with('/')) {
        return std::unexpected(fmt::format("Unsafe artifact path: {}", name));
    }
    fs::path path = staging;
    bool any = false;
    std::string_view rest = name;
    while (true) {
        const auto slash = rest.find('/');
        const auto part = rest.substr(0, slash);
        if (part == "..") {
            return std::unexpected(fmt::format("Unsafe artifact path: {}", name));
        }
        if (!part.empty() && part != ".") {
            path /= std::string(part);
            any = true;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    if (!any) {
        return std::unexpected(std::string("Artifact path is empty."));
    }
    return path;
}

std::expected<void, std::string> Snapshot::fetch_file(const HfSibling& file, std::size_t position,
                                                      std::size_t count, std::string_view phase) {
    const auto& name = file.rfilename;
    auto target = staging_path_for(request_.staging_dir, name);
    if (!target) {
        return std::unexpected(target.error());
    }
    std::error_code error;
    fs::create_directories(target->parent_path(), error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create {}: {}",
                                           target->parent_path().string(), error.message()));
    }
    auto existing = inspect_file_size(*target);
    if (!existing) {
        return std::unexpected(existing.error());
    }
    const std::uint64_t have = existing->value_or(0);
    if (file.size && *file.size == have) {
        downloaded_ = saturating_add(downloaded_, have);
        report(phase, name, position, count);
        return {};
    }
    std::uint64_t offset = file.size && *file.size > have ? have : 0;
    downloaded_ = saturating_add(downloaded_, offset);
    report("downloading", name, position, count);

    auto get = hf_request("GET", file_url(name), request_.token, request_.cancel_flag);
    if (offset > 0) {
        get.headers.push_back({"Range", fmt::format("bytes={}-", offset)});
    }
    auto response = main_client_.send(std::move(get));
    if (!response) {
        if (response.error().kind == http::ErrorKind::Cancelled) {
            return std::unexpected(std::string(kDownloadCancelled));
        }
        return std::unexpected(
            fmt::format("Failed to fetch {}: {}", name, response.error().message));
    }
    const int status = response->status();
    if (status < 200 || status > 299) {
        return std::unexpected(fmt::format("Failed to download {}: HTTP {}", name, status));
    }
    if (offset > 0 && status != 206) {
        downloaded_ = downloaded_ > offset ? downloaded_ - offset : 0;
        offset = 0;
    }
    auto out = PartialFile::open(*target, offset > 0);
    if (!out) {
        return std::unexpected(fmt::format("Failed to open {}: {}", target->string(), out.error()));
    }
    const auto copied = copy_body(
        *response, *out, downloaded_,
        {.cancel = request_.cancel_flag, .report_interval = 200ms, .report = [&](std::uint64_t) {
             report("downloading", name, position, count);
         }});
    switch (copied.outcome) {
        case BodyCopyResult::Outcome::Cancelled:
            return std::unexpected(std::string(kDownloadCancelled));
        case BodyCopyResult::Outcome::StreamFailed:
            return std::unexpected(fmt::format("Stream failed for {}: {}", name, copied.error));
        case BodyCopyResult::Outcome::WriteFailed:
            return std::unexpected(fmt::format("Failed to write {}: {}", name, copied.error));
        case BodyCopyResult::Outcome::Complete:
            break;
    }
    if (auto flushed = out->close(); !flushed) {
        return std::unexpected(fmt::format("Failed to flush {}: {}", name, flushed.error()));
    }
    if (file.size) {
        const auto found = inspect_file_size(*target);
        const std::uint64_t length = found && *found ? **found : 0;
        if (length != *file.size) {
            return std::unexpected(
                fmt::format("Downloaded {} but expected {} bytes and found {} bytes.", name,
                            *file.size, length));
        }
    }
    report("downloading", name, position, count);
    return {};
}

// The old folder is set aside until the new one is in place, so a failed move restores it.
std::expected<void, std::string> Snapshot::install() {
    const auto& install = request_.install_dir;
    const auto& staging = request_.staging_dir;
    std::error_code error;
    if (const auto parent = install.parent_path(); !parent.empty()) {
        fs::create_directories(parent, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to create {}: {}", parent.string(), error.message()));
        }
    }
    fs::path aside;
    if (fs::exists(fs::symlink_status(install, error))) {
        aside = install;
        aside += ".previous";
        fs::remove_all(aside, error);
        fs::rename(install, aside, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to clear existing install: {}", error.message()));
        }
    }
    fs::rename(staging, install, error);
    if (error) {
        const std::string cause = error.message();
        if (!aside.empty()) {
            std::error_code ignored;
            fs::rename(aside, install, ignored);
        }
        return std::unexpected(fmt::format("Failed to move staging into place ({} -> {}): {}",
                                           staging.string(), install.string(), cause));
    }
    if (!aside.empty()) {
        fs::remove_all(aside, error);
    }
    return {};
}

std::expected<HfSnapshotResult, std::string> Snapshot::run() {
    if (request_.repo_id.find('/') == std::string::npos) {
        return std::unexpected(fmt::format("Invalid Hugging Face repo id '{}'.", request_.repo_id));
    }
    report("preparing", std::nullopt, std::nullopt, std::nullopt);
    if (!request_.token && request_.requires_access) {
        return std::unexpected(fmt::format(
            "{} requires Hugging Face access. Accept the model terms and save a read token before "
            "downloading.",
            request_.repo_id));
    }
    auto files = list_files();
    if (!files) {
        return std::unexpected(files.error());
    }
    for (auto& file : *files) {
        if (cancelled()) {
            return std::unexpected(std::string(kDownloadCancelled));
        }
        if (!file.size) {
            file.size = probe_size(file.rfilename);
        }
        if (file.size) {
            total_ = saturating_add(total_, *file.size);
        }
    }
    const PathLock lock(request_.staging_dir);
    auto resumed = prepare_staging();
    if (!resumed) {
        return std::unexpected(resumed.error());
    }
    const std::string_view phase = *resumed ? "recovering" : "downloading";
    const std::size_t count = files->size();
    report(phase, std::nullopt, 0, count);
    for (std::size_t i = 0; i < count; ++i) {
        if (cancelled()) {
            return std::unexpected(std::string(kDownloadCancelled));
        }
        if (auto fetched = fetch_file((*files)[i], i + 1, count, phase); !fetched) {
            return std::unexpected(fetched.error());
        }
    }
    if (cancelled()) {
        return std::unexpected(std::string(kDownloadCancelled));
    }
    report("installing", std::nullopt, count, count);
    if (auto installed = install(); !installed) {
        return std::unexpected(installed.error());
    }
    report("complete", std::nullopt, count, count);
    return HfSnapshotResult{request_.install_dir, count, downloaded_, total_};
}

}  // namespace

std::string encode_url_path_segment(std::string_view segment) {
    std::string encoded;
    for (const char c : segment) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += fmt::format("%{:02X}", byte);
        }
    }
    return encoded;
}

std::string encode_url_path(std::string_view path) {
    std::string encoded;
    while (true) {
        const auto slash = path.find('/');
        encoded += encode_url_path_segment(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            return encoded;
        }
        encoded += '/';
        path.remove_prefix(slash + 1);
    }
}

std::expected<HfSnapshotResult, std::string> download_hugging_face_snapshot(
    HfSnapshotRequest request) {
    return Snapshot(request).run();
}

}  // namespace wim_dax::models
