/*
 * Fetches one file of a Hub repository into a local file and turns each way it can fail into a
 * worded HubFileFailure. fetch_hub_file sends the request, sorts out the status, and only then
 * opens the destination, streams the body into it and closes it. The wording comes from the
 * caller's HubFileTexts, except for cancellation, denied access, a body that is too long and a
 * full disk, which have fixed sentences. A caller that passes a running count shares it between
 * several calls.
 */
#include "tts/install/hub_file_fetch.h"

#include <fmt/core.h>

#include "models/disk_room.h"
#include "models/hf_file_transfer.h"
#include "models/hf_snapshot.h"
#include "models/partial_file.h"
#include "models/service_endpoints.h"
#include "models/sidecar/hugging_face_token.h"

namespace wim_dax::tts::install {

// These texts are parsed at run time, so a misspelled place throws when the failure is worded
// instead of stopping the build. A text may leave out places it does not need.
const HubFileTexts kFileSetTexts{
    .transport = "Failed to fetch {path} for {label}: {error}",
    .status = "Failed to download {path} for {label}: HTTP {error}",
    .create = "Failed to create {destination}: {error}",
    .stream = "Download stream failed for {path}: {error}",
    .write = "Failed to write {path}: {error}",
    .flush = "Failed to flush {path}: {error}",
};

// The repository id goes in unencoded, so its slash stays a separator: "owner/model" with "a
// b/c.bin" ends in "owner/model/resolve/main/a%20b/c.bin".
std::string hub_file_url(std::string_view repo_id, std::string_view path) {
    return fmt::format("{}/{}/resolve/main/{}", models::hugging_face_base_url(), repo_id,
                       models::encode_url_path(path));
}

std::string hf_access_text(std::string_view repo_id) {
    return fmt::format(
        "{} requires Hugging Face access. Open {}/{}, accept the model terms, save a Hugging Face "
        "read token in Wim Dax, then download again.",
        repo_id, models::hugging_face_base_url(), repo_id);
}

std::optional<std::string> hub_token(secrets::SecretStore* secrets) {
    auto token = models::sidecar::resolve_hugging_face_token(secrets);
    if (!token) {
        return std::nullopt;
    }
    return std::move(token->token);
}

// The client and texts pointers are dereferenced without a test, so both must be set; texts has a
// default, client does not.
std::expected<std::uint64_t, HubFileFailure> fetch_hub_file(const HubFileRequest& request) {
    const auto& texts = *request.texts;
    const auto failed = [&](std::string_view text, std::string_view error, bool refused = false) {
        return std::unexpected(HubFileFailure{
            refused, fmt::format(fmt::runtime(text), fmt::arg("path", request.remote_path),
                                 fmt::arg("label", request.label),
                                 fmt::arg("destination", request.destination.string()),
                                 fmt::arg("error", error))});
    };
    const auto cancelled = [] {
        return std::unexpected(HubFileFailure{false, std::string(models::kDownloadCancelled)});
    };
    auto response = request.client->send(models::hf_request(
        "GET", hub_file_url(request.repo_id, request.remote_path), request.token, request.cancel));
    if (!response) {
        if (response.error().kind == http::ErrorKind::Cancelled) {
            return cancelled();
        }
        return failed(texts.transport, response.error().message);
    }
    const int status = response->status();
    // Has to precede the general status test, which would otherwise answer with a bare HTTP status
    // instead of telling the user how to gain access.
    if (status == 401 || status == 403) {
        return std::unexpected(HubFileFailure{true, hf_access_text(request.repo_id)});
    }
    if (status < 200 || status > 299) {
        return failed(texts.status, http::status_with_reason(status), true);
    }
    // Opened only after the status is accepted, so the body of an error answer never reaches the
    // destination and a refusal leaves a file already there untouched.
    auto file = models::PartialFile::open(request.destination, false);
    if (!file) {
        return failed(texts.create, file.error());
    }
    std::uint64_t own_count = 0;
    // Binds to the caller's count or to the local one. Subtracting at_start makes the result cover
    // this file alone: a shared count that goes from 500 to 800 returns 300.
    std::uint64_t& downloaded = request.downloaded ? *request.downloaded : own_count;
    const std::uint64_t at_start = downloaded;
    // Empty when the server names no length; the copy then has no limit to compare the body with.
    const auto announced = response->content_length();
    const auto copied = models::copy_body(*response, *file, downloaded,
                                          {.cancel = request.cancel,
                                           .report_interval = {},
                                           .report = request.report,
                                           .limit = announced});
    // What was written of a body that cannot be right is given back at once.
    const auto removed = [&](std::string message) {
        file->discard(request.destination);
        return std::unexpected(HubFileFailure{false, std::move(message)});
    };
    using Outcome = models::BodyCopyResult::Outcome;
    switch (copied.outcome) {
        case Outcome::Cancelled:
            return cancelled();
        case Outcome::StreamFailed:
            return failed(texts.stream, copied.error);
        case Outcome::WriteFailed:
            return failed(texts.write, copied.error);
        case Outcome::TooLong:
            return removed(models::too_long_sentence(request.remote_path, *announced));
        case Outcome::OutOfRoom:
            return removed(models::no_room_left_sentence(request.destination.parent_path(),
                                                         request.remote_path, announced));
        case Outcome::Complete:
            break;
    }
    // Buffered bytes may fail to reach the disk only at this point, so the file does not count as
    // fetched until closing has succeeded.
    if (auto closed = file->close(); !closed) {
        return failed(texts.flush, closed.error());
    }
    return downloaded - at_start;
}

}  // namespace wim_dax::tts::install
