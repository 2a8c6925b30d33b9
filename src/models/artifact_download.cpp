#include "models/artifact_download.h"

#include <fmt/core.h>

#include "models/disk_room.h"
#include "models/file_digest.h"
#include "models/github_release.h"
#include "models/partial_file.h"
#include "models/path_lock.h"
#include "platform/text/trim.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kChecksumBuffer = 1 << 20;

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// A request error text, or "Download cancelled." kept as it is.
// The request's own failure names the address already; the download is named by its artifact.
std::string request_error(std::string_view context, std::string_view artifact,
                          const std::string& error) {
    if (error == kDownloadCancelled) {
        return error;
    }
    return fmt::format("{} {}: {}", context, artifact, error);
}

class Reporter {
public:
    explicit Reporter(const ArtifactDownloadRequest& request) : request_(request) {}
    void operator()(std::string_view phase, std::uint64_t downloaded, std::uint64_t total) const {
        call_progress_callback(
            request_.progress,
            make_download_progress(request_.domain, request_.artifact_id, phase, std::nullopt,
                                   std::nullopt, std::nullopt, downloaded, total));
    }

private:
    const ArtifactDownloadRequest& request_;
};

std::expected<void, std::string> verify_digest(const ArtifactDownloadRequest& request) {
    if (!request.expected_sha256) {
        return {};
    }
    const std::string expected(text::trim(*request.expected_sha256));
    if (expected.empty()) {
        return {};  // a blank digest means no check
    }
    auto actual = sha256_file_hex(request.partial_path, kChecksumBuffer);
    if (!actual) {
        const auto* text = actual.error().opening ? "Failed to open {} for checksum: {}"
                                                  : "Failed to read {} for checksum: {}";
        return std::unexpected(
            fmt::format(fmt::runtime(text), request.partial_path.string(), actual.error().message));
    }
    if (!digests_match(expected, *actual)) {
        remove_quietly(request.partial_path);
        return std::unexpected(fmt::format("SHA-256 mismatch for {}: expected {}, got {}.",
                                           request.artifact_id, *request.expected_sha256, *actual));
    }
    return {};
}

// The digest check and the move into place of a partial file that holds the whole download.
std::expected<ArtifactDownloadResult, std::string> finish_download(
    const ArtifactDownloadRequest& request, std::uint64_t downloaded, std::uint64_t total,
    const Reporter& report) {
    if (auto verified = verify_digest(request); !verified) {
        return std::unexpected(verified.error());
    }
    if (auto created = create_parent(request.destination); !created) {
        return std::unexpected(created.error());
    }
    std::error_code error;
    fs::rename(request.partial_path, request.destination, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to finalize download ({} -> {}): {}",
                                           request.partial_path.string(),
                                           request.destination.string(), error.message()));
    }
    report("complete", downloaded, total);
    return ArtifactDownloadResult{request.destination, downloaded, total};
}

}  // namespace

std::expected<http::Response, std::string> send_artifact_request(
    const http::Client& client, const std::string& url, std::optional<std::uint64_t> start_offset,
    const ArtifactDownloadRequest& request, std::optional<std::string> if_range) {
    const RangedGet options{start_offset, request.cancel_flag, std::move(if_range)};
    if (request.token) {
        const auto token = text::trim(*request.token);
        if (!token.empty()) {
            auto response =
                send_ranged_get(client, url,
                                {start_offset.value_or(0) > 0 ? start_offset : std::nullopt,
                                 request.cancel_flag, options.if_range},
                                std::string(token));
            if (!response && response.error() != kDownloadCancelled) {
                return std::unexpected(
                    fmt::format("authenticated request failed: {}", response.error()));
            }
            return response;
        }
    }
    return get_with_github_release_fallback(client, url, options);
}

std::expected<ArtifactDownloadResult, std::string> download_artifact(
    ArtifactDownloadRequest request) {
    const http::Client client;
    if (auto created = create_parent(request.partial_path); !created) {
        return std::unexpected(created.error());
    }
    const PathLock lock(request.partial_path);
    auto existing = inspect_file_size(request.partial_path);
    if (!existing) {
        return std::unexpected(existing.error());
    }
    std::uint64_t resume = existing->value_or(0);
    const Reporter report(request);
    report("downloading", resume, request.expected_size.value_or(0));

    auto response =
        send_artifact_request(client, request.url, resume, request,
                              resume > 0 ? partial_source(request.partial_path) : std::nullopt);
    if (!response) {
        return std::unexpected(
            request_error("Failed to download", request.artifact_id, response.error()));
    }
    if (resume > 0 && response->status() == 416 &&
        refusal_means_complete(*response, resume, request.expected_size)) {
        return finish_download(request, resume, resume, report);
    }
    // Another file upstream, or a server without ranges: start over.
    if ((response->status() == 200 || response->status() == 416) && resume > 0) {
        remove_quietly(request.partial_path);
        resume = 0;
        response = send_artifact_request(client, request.url, std::nullopt, request);
        if (!response) {
            return std::unexpected(
                request_error("Failed to restart", request.artifact_id, response.error()));
        }
    }
    const int status = response->status();
    if (status < 200 || status > 299) {
        return std::unexpected(
            fmt::format("Failed to download {}: HTTP {}", request.artifact_id, status));
    }
    if (resume > 0 && status != 206) {
        remove_quietly(request.partial_path);
        resume = 0;
    }
    const auto declared = response->content_length();
    std::uint64_t total = 0;
    if (resume > 0) {
        // A resumed answer without a length leaves the size unknown.
        total = declared ? saturating_add(resume, *declared) : 0;
    } else {
        total = declared.value_or(request.expected_size.value_or(0));
    }

    auto file = PartialFile::open(request.partial_path, resume > 0);
    if (!file) {
        return std::unexpected(
            fmt::format("Failed to open {}: {}", request.partial_path.string(), file.error()));
    }
    if (resume == 0) {
        file->remember_source(*response);
    }
    std::uint64_t downloaded = resume;
    const auto limit =
        body_limit(total == 0 ? std::nullopt : std::optional(total), resume, *response);
    const auto copied =
        copy_body(*response, *file, downloaded,
                  {.cancel = request.cancel_flag,
                   .report_interval = 200ms,
                   .report = [&](std::uint64_t count) { report("downloading", count, total); },
                   .limit = limit});
    switch (copied.outcome) {
        case BodyCopyResult::Outcome::Cancelled:
            return std::unexpected(std::string(kDownloadCancelled));
        case BodyCopyResult::Outcome::StreamFailed:
            return std::unexpected(fmt::format("Download stream failed: {}", copied.error));
        case BodyCopyResult::Outcome::WriteFailed:
            return std::unexpected(
                fmt::format("Failed to write {}: {}", request.partial_path.string(), copied.error));
        case BodyCopyResult::Outcome::TooLong:
            file->discard(request.partial_path);
            return std::unexpected(too_long_sentence(request.artifact_id, total));
        case BodyCopyResult::Outcome::OutOfRoom:
            file->discard(request.partial_path);
            return std::unexpected(no_room_left_sentence(request.partial_path.parent_path(),
                                                         request.artifact_id, total));
        case BodyCopyResult::Outcome::Complete:
            break;
    }
    if (auto flushed = file->close(); !flushed) {
        return std::unexpected(
            fmt::format("Failed to flush {}: {}", request.partial_path.string(), flushed.error()));
    }
    if (total != 0 && total != downloaded) {
        remove_quietly(request.partial_path);
        return std::unexpected(fmt::format("Download incomplete for {}: got {} bytes, expected {}.",
                                           request.artifact_id, downloaded, total));
    }
    return finish_download(request, downloaded, total, report);
}

}  // namespace wim_dax::models
