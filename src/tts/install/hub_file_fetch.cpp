#include "tts/install/hub_file_fetch.h"

#include <fmt/core.h>

#include "models/hf_file_transfer.h"
#include "models/hf_snapshot.h"
#include "models/partial_file.h"
#include "models/service_endpoints.h"
#include "models/sidecar/hugging_face_token.h"

namespace wim_dax::tts::install {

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

std::expected<void, HubFileFailure> fetch_hub_file(const HubFileRequest& request) {
    const auto path = request.remote_path;
    auto response = request.client->send(models::hf_request(
        "GET", hub_file_url(request.repo_id, path), request.token, request.cancel));
    if (!response) {
        if (response.error().kind == http::ErrorKind::Cancelled) {
            return std::unexpected(HubFileFailure{false, std::string(models::kDownloadCancelled)});
        }
        return std::unexpected(
            HubFileFailure{false, fmt::format("Failed to fetch {} for {}: {}", path, request.label,
                                              response.error().message)});
    }
    const int status = response->status();
    if (status == 401 || status == 403) {
        return std::unexpected(HubFileFailure{true, hf_access_text(request.repo_id)});
    }
    if (status < 200 || status > 299) {
        return std::unexpected(
            HubFileFailure{true, fmt::format("Failed to download {} for {}: HTTP {}", path,
                                             request.label, http::status_with_reason(status))});
    }
    auto file = models::PartialFile::open(request.destination, false);
    if (!file) {
        return std::unexpected(HubFileFailure{
            false,
            fmt::format("Failed to create {}: {}", request.destination.string(), file.error())});
    }
    std::uint64_t received = 0;
    const auto copied = models::copy_body(*response, *file, received,
                                          {.cancel = request.cancel, .report_interval = {}});
    using Outcome = models::BodyCopyResult::Outcome;
    switch (copied.outcome) {
        case Outcome::Cancelled:
            return std::unexpected(HubFileFailure{false, std::string(models::kDownloadCancelled)});
        case Outcome::StreamFailed:
            return std::unexpected(HubFileFailure{
                false, fmt::format("Download stream failed for {}: {}", path, copied.error)});
        case Outcome::WriteFailed:
            return std::unexpected(
                HubFileFailure{false, fmt::format("Failed to write {}: {}", path, copied.error)});
        case Outcome::Complete:
            break;
    }
    if (auto closed = file->close(); !closed) {
        return std::unexpected(
            HubFileFailure{false, fmt::format("Failed to flush {}: {}", path, closed.error())});
    }
    return {};
}

}  // namespace wim_dax::tts::install
