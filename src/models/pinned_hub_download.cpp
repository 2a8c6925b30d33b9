/*
 * Downloads one pinned model in a fixed order: add up the sizes, ask the hub for the commit, lock
 * the staging folder, fetch and verify file after file, then install the folder. One short-lived
 * object carries the request and two byte counters through these steps, and the counters feed each
 * progress report. The first error ends the run and travels up as a sentence. Staged bytes stay
 * after a cancel or a plain transfer failure, so that a later run can resume them; an oversized
 * body, a full drive or a wrong digest removes the folder.
 */
#include "models/pinned_hub_download.h"

#include <fmt/core.h>

#include "models/disk_room.h"
#include "models/download_failure.h"
#include "models/file_digest.h"
#include "models/hf_file_transfer.h"
#include "models/hf_snapshot.h"
#include "models/partial_file.h"
#include "models/path_lock.h"
#include "models/service_endpoints.h"
#include "platform/http/http_client.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
// Given to the one client that serves both the commit query and the file transfers, so it has to
// suit a large body and not just a short answer: 1800 s is 30 minutes.
constexpr auto kRequestLimit = std::chrono::seconds(1800);
constexpr std::size_t kDigestBuffer = 64 * 1024;

class PinnedDownload {
public:
    // Keeps references, not copies: the request and its source must outlive this object, and
    // `source` must not be null, since it is dereferenced here.
    explicit PinnedDownload(const PinnedHubRequest& request)
        : request_(request), source_(*request.source), client_({.total_timeout = kRequestLimit}) {}

    std::expected<void, std::string> run();

private:
    // Reads the counters at the moment of the call, so they must be brought up to date before it.
    // `index` counts files from 1.
    void report(std::string_view phase, std::optional<std::string> file,
                std::optional<std::size_t> index) const {
        call_progress_callback(
            request_.progress,
            make_download_progress("stt", source_.model_id, phase, std::move(file), index,
                                   source_.files.size(), downloaded_, total_));
    }
    // Only the path is encoded; repo id and revision go in as they stand, so the slash between the
    // repo's owner and name stays a separator.
    std::string file_url(const PinnedHubFile& file) const {
        return fmt::format("{}/{}/resolve/{}/{}", hugging_face_base_url(), source_.repo_id,
                           source_.revision, encode_url_path(file.path));
    }

    std::expected<void, std::string> check_revision() const;
    std::expected<fs::path, std::string> fetch(const PinnedHubFile& file, std::size_t position);
    std::expected<void, std::string> verify(const PinnedHubFile& file,
                                            const fs::path& target) const;
    std::string give_up(const HfTransferFailure& failure) const;

    const PinnedHubRequest& request_;
    const PinnedHubSource& source_;
    http::Client client_;
    // Starts at 0 for each object and first takes in what is already staged, so a resumed download
    // begins its progress above zero.
    std::uint64_t downloaded_ = 0;
    std::uint64_t total_ = 0;
};

// One request for the commit itself, so that a revision the hub does not know is told apart
// from a missing file.
std::expected<void, std::string> PinnedDownload::check_revision() const {
    const auto url = fmt::format("{}/api/models/{}/revision/{}", hugging_face_base_url(),
                                 source_.repo_id, source_.revision);
    auto response = client_.send(hf_request("GET", url, request_.token, request_.cancel_flag));
    if (!response) {
        // A cancel keeps its fixed text instead of being worded as a network fault, so callers can
        // recognise it by comparison.
        if (response.error().kind == http::ErrorKind::Cancelled) {
            return std::unexpected(std::string(kDownloadCancelled));
        }
        return std::unexpected(no_answer_sentence(url, response.error().message));
    }
    const int status = response->status();
    // Must come before the range test below, which would also catch 404 and give the general
    // sentence.
    if (status == 404) {
        return std::unexpected(missing_revision_error(source_));
    }
    if (status < 200 || status > 299) {
        return std::unexpected(server_answer_sentence(status));
    }
    return {};
}

std::expected<void, std::string> PinnedDownload::verify(const PinnedHubFile& file,
                                                        const fs::path& target) const {
    // Hashes the file from disk, so bytes kept from an earlier attempt are checked along with
    // those just fetched.
    auto actual = sha256_file_hex(target, kDigestBuffer);
    if (!actual) {
        return std::unexpected(actual.error().message);
    }
    if (!digests_match(file.sha256, *actual)) {
        return std::unexpected(fmt::format(
            "SHA-256 mismatch for downloaded model: expected {}, got {}", file.sha256, *actual));
    }
    return {};
}

// A body past its pinned size can no more be resumed into the right file than one with other
// bytes; a full drive is given back all that this download wrote.
std::string PinnedDownload::give_up(const HfTransferFailure& failure) const {
    using Kind = HfTransferFailure::Kind;
    // Leaves before the removal below: the partial file is still a good start for the next
    // attempt.
    if (failure.kind == Kind::Failed) {
        return failure.message;
    }
    // The removal is best effort; its own error is dropped so that the reason for the failed
    // transfer is what gets reported.
    std::error_code ignored;
    fs::remove_all(request_.staging_dir, ignored);
    if (failure.kind == Kind::TooLong) {
        return failure.message;
    }
    // Names the parent, because the staging folder itself has just been removed.
    return no_room_left_sentence(request_.staging_dir.parent_path(), source_.repo_id, total_);
}

std::expected<fs::path, std::string> PinnedDownload::fetch(const PinnedHubFile& file,
                                                           std::size_t position) {
    // Staged under `saved_as`, not under the repository path, so the folder can be installed as a
    // whole without renaming files.
    auto target = staging_path_for(request_.staging_dir, file.saved_as);
    if (!target) {
        return std::unexpected(target.error());
    }
    auto staged = inspect_staged_file(*target, file.size);
    if (!staged) {
        return std::unexpected(staged.error());
    }
    const std::string name(file.path);
    // A whole file costs no request. With the moonshine-base encoder complete (20513063 bytes) and
    // the decoder resumed at 10000000, the first report for the decoder shows 30513063 bytes.
    if (staged->complete) {
        downloaded_ = saturating_add(downloaded_, staged->present);
    } else {
        downloaded_ = saturating_add(downloaded_, staged->resume_offset);
        report("downloading", name, position);
        auto transferred = transfer_hf_file(
            {.client = &client_,
             .url = file_url(file),
             .name = name,
             .target = *target,
             .offset = staged->resume_offset,
             .expected = file.size,
             .token = request_.token,
             .cancel = request_.cancel_flag,
             .status_with_reason = true,
             .report = [&](std::uint64_t) { report("downloading", name, position); }},
            downloaded_);
        if (!transferred) {
            return std::unexpected(give_up(transferred.error()));
        }
    }
    // Sent for files that were already whole too, since run() hashes those as well.
    report("verifying", name, position);
    return *target;
}

std::expected<void, std::string> PinnedDownload::run() {
    // Summed before the first report, so that each report carries the full total: 20513063 +
    // 42498870 + 3761754 = 66773687 for moonshine-base.
    for (const auto& file : source_.files) {
        total_ = saturating_add(total_, file.size);
    }
    report("preparing", std::nullopt, std::nullopt);
    // Asked before the folder is created, so an unknown commit leaves nothing on disk.
    if (auto known = check_revision(); !known) {
        return known;
    }
    // Lives until run() returns, so resuming, verifying, removing and installing all happen under
    // the same lock.
    const PathLock lock(request_.staging_dir);
    std::error_code error;
    fs::create_directories(request_.staging_dir, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create staging dir: {}", error.message()));
    }
    for (std::size_t i = 0; i < source_.files.size(); ++i) {
        // Looked at between files; during a transfer the same flag is handed to the transfer
        // itself.
        if (is_cancelled(request_.cancel_flag)) {
            return std::unexpected(std::string(kDownloadCancelled));
        }
        const auto fetched = fetch(source_.files[i], i + 1);
        if (!fetched) {
            return std::unexpected(fetched.error());
        }
        // Bytes that are whole but wrong cannot be resumed into right ones.
        if (auto verified = verify(source_.files[i], *fetched); !verified) {
            fs::remove_all(request_.staging_dir, error);
            return verified;
        }
    }
    report("installing", std::nullopt, source_.files.size());
    if (auto installed = install_staging_dir(request_.staging_dir, request_.install_dir,
                                             "Failed to move staging into place ({} -> {}): {}");
        !installed) {
        return installed;
    }
    report("complete", std::nullopt, source_.files.size());
    return {};
}

}  // namespace

std::string missing_revision_error(const PinnedHubSource& source) {
    return fmt::format("Revision {} of {} was not found on Hugging Face.", source.revision,
                       source.repo_id);
}

std::expected<void, std::string> download_pinned_hub_files(const PinnedHubRequest& request) {
    return PinnedDownload(request).run();
}

}  // namespace wim_dax::models
