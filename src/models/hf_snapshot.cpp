/*
 * Downloads a repository by running one Snapshot from start to end: list the files, fill in
 * missing sizes, lock and prepare the staging folder, fetch the files one after another, then
 * install. The steps share two counters, downloaded_ and total_, which every progress record
 * carries. An error from any step ends the run before the install, so the staging folder stays
 * where it is with the files it has gathered. The URL encoders at the end build the file
 * addresses.
 */
#include "models/hf_snapshot.h"

#include <algorithm>
#include <vector>

#include <fmt/core.h>

#include "models/hf_file_transfer.h"
#include "models/hf_listing.h"
#include "models/partial_file.h"
#include "models/path_lock.h"
#include "models/service_endpoints.h"
#include "platform/http/http_client.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
// Thirty minutes, set as the total timeout of the one client that the listing, the size probes and
// the transfers are given.
constexpr auto kRequestLimit = std::chrono::seconds(1800);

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

    // A reference, so the request must outlive the Snapshot. download_hugging_face_snapshot takes
    // its request by value and holds it until run returns.
    HfSnapshotRequest& request_;
    http::Client main_client_;
    // Counts bytes already in staging as well as bytes received in this run. transfer_hf_file
    // changes it directly through a reference.
    std::uint64_t downloaded_ = 0;
    // Sum of the known sizes. A file whose size stays unknown adds nothing here, so downloaded_
    // can end above total_.
    std::uint64_t total_ = 0;
};

std::expected<std::vector<HfSibling>, std::string> Snapshot::list_files() {
    const auto& repo = request_.repo_id;
    auto body = fetch_hf_model_info(main_client_, repo, request_.token, request_.cancel_flag);
    if (!body) {
        return std::unexpected(describe_hf_listing_failure(
            body.error(), repo,
            {.access_hint =
                 request_.requires_access
                     ? " Accept the model terms on Hugging Face, then save a read token in Wim Dax."
                     : " Save a Hugging Face read token if this repo requires authentication.",
             .status_failure = "Failed to fetch repo info for {}: HTTP {}"}));
    }
    // Parsed with the default HfSiblings::MayBeAbsent, so a listing without `siblings` gives an
    // empty list and ends below as "No downloadable files".
    auto listing = parse_hf_model_info(*body);
    if (!listing) {
        return std::unexpected(
            fmt::format("Failed to decode repo info for {}: {}", repo, listing.error()));
    }
    std::vector<HfSibling> kept;
    // An unset file_filter keeps every name that isn't housekeeping. `name` refers into the
    // sibling, so it must not be read after the move.
    for (auto& sibling : *listing) {
        const auto& name = sibling.rfilename;
        if (!is_hf_housekeeping_name(name) &&
            (!request_.file_filter || request_.file_filter(name))) {
            kept.push_back(std::move(sibling));
        }
    }
    if (kept.empty()) {
        return std::unexpected(fmt::format("No downloadable files in {}.", repo));
    }
    // Sorting by name makes the file positions in the progress records independent of the order in
    // which the hub lists the files.
    std::ranges::sort(kept, {}, &HfSibling::rfilename);
    return kept;
}

std::optional<std::uint64_t> Snapshot::probe_size(std::string_view name) const {
    return probe_hf_file_size(main_client_, {.url = file_url(name)}, request_.token,
                              request_.cancel_flag);
}

// True when an earlier attempt's staging folder is resumed.
std::expected<bool, std::string> Snapshot::prepare_staging() {
    const auto& staging = request_.staging_dir;
    std::error_code error;
    // symlink_status looks at the entry itself. A link to a folder therefore doesn't count as a
    // directory, and with resume_staging the link is removed and a real folder made in its place.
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

std::expected<void, std::string> Snapshot::fetch_file(const HfSibling& file, std::size_t position,
                                                      std::size_t count, std::string_view phase) {
    const auto& name = file.rfilename;
    auto target = staging_path_for(request_.staging_dir, name);
    if (!target) {
        return std::unexpected(target.error());
    }
    auto staged = inspect_staged_file(*target, file.size);
    if (!staged) {
        return std::unexpected(staged.error());
    }
    // A file that is already whole needs no request. Its bytes still count, and it is reported
    // under the caller's phase, which is "recovering" in a resumed run.
    if (staged->complete) {
        downloaded_ = saturating_add(downloaded_, staged->present);
        report(phase, name, position, count);
        return {};
    }
    // The kept part is counted before the transfer, which takes it out again if the server doesn't
    // answer 206. With a resume_offset of 400 in a 1000-byte file the counter starts 400 higher; a
    // 200 answer removes those 400, and either way the finished file adds 1000.
    downloaded_ = saturating_add(downloaded_, staged->resume_offset);
    report("downloading", name, position, count);
    auto transferred = transfer_hf_file(
        {.client = &main_client_,
         .url = file_url(name),
         .name = name,
         .target = *target,
         .offset = staged->resume_offset,
         .expected = file.size,
         .token = request_.token,
         .cancel = request_.cancel_flag,
         .report = [&](std::uint64_t) { report("downloading", name, position, count); }},
        downloaded_);
    if (!transferred) {
        return std::unexpected(transferred.error().message);
    }
    // The reports during the transfer are limited in rate, so this one makes sure the file's final
    // count is shown.
    report("downloading", name, position, count);
    return {};
}

std::expected<void, std::string> Snapshot::install() {
    return install_staging_dir(request_.staging_dir, request_.install_dir,
                               "Failed to move staging into place ({} -> {}): {}");
}

std::expected<HfSnapshotResult, std::string> Snapshot::run() {
    // Only the presence of a slash is checked here, so "model" is refused and "owner/model" goes
    // on.
    if (request_.repo_id.find('/') == std::string::npos) {
        return std::unexpected(fmt::format("Invalid Hugging Face repo id '{}'.", request_.repo_id));
    }
    report("preparing", std::nullopt, std::nullopt, std::nullopt);
    // Refused before the first request, since a repository that requires access can't be read
    // without a token.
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
        // Probed only when the listing gave no size. The result is stored in the file entry, where
        // fetch_file later uses it to judge the staged part and to check the transfer.
        if (!file.size) {
            file.size = probe_size(file.rfilename);
        }
        if (file.size) {
            total_ = saturating_add(total_, *file.size);
        }
    }
    // Taken before the staging folder is first touched and held until run returns, so clearing,
    // fetching and installing all happen under it. Moving it below prepare_staging would leave the
    // clearing unguarded.
    const PathLock lock(request_.staging_dir);
    auto resumed = prepare_staging();
    if (!resumed) {
        return std::unexpected(resumed.error());
    }
    const std::string_view phase = *resumed ? "recovering" : "downloading";
    const std::size_t count = files->size();
    // Index 0 means that no file has started; the files themselves are reported as 1 to count.
    report(phase, std::nullopt, 0, count);
    for (std::size_t i = 0; i < count; ++i) {
        if (cancelled()) {
            return std::unexpected(std::string(kDownloadCancelled));
        }
        if (auto fetched = fetch_file((*files)[i], i + 1, count, phase); !fetched) {
            return std::unexpected(fetched.error());
        }
    }
    // The last look at the cancel flag. The install that follows isn't given the flag, so a later
    // cancel doesn't interrupt the swap of folders.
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
    // Works byte by byte, so a UTF-8 character becomes one escape per byte: "é" gives "%C3%A9" and
    // a space "%20". A slash is escaped too, which is why whole paths go through encode_url_path.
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

// Encodes each segment on its own and keeps the slashes between them: "sub dir/a+b.bin" becomes
// "sub%20dir/a%2Bb.bin". Empty segments survive, so a trailing slash is kept.
std::string encode_url_path(std::string_view path) {
    std::string encoded;
    while (true) {
        const auto slash = path.find('/');
        // Without a further slash the length is npos, and substr then takes all that is left as
        // the last segment.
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
