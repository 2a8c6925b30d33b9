#pragma once

// The steps every Hugging Face repository download takes: the listing request, the size probe
// of one file, what an earlier attempt left of a file in the staging folder, the resumable
// transfer of one file, and putting the staging folder in place of the install folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "models/download_progress.h"
#include "platform/http/http_client.h"

namespace wim_dax::models {

// A hub request with the Bearer header when a non-blank token is given.
http::Request hf_request(std::string method, std::string url,
                         const std::optional<std::string>& token, const CancelFlag& cancel);

// `x-linked-size`: visible decimal digits with an optional leading "+".
std::optional<std::uint64_t> parse_linked_size(std::string_view text);

// Names the hub keeps for itself: hidden files and anything inside ".cache" or ".git".
bool is_hf_housekeeping_name(std::string_view name);

// The answer of GET /api/models/{repo} that a caller words itself.
struct HfListingFailure {
    enum class Kind { Cancelled, Transport, Status, Body };
    Kind kind = Kind::Transport;
    int status = 0;
    std::string message;
};
std::expected<std::string, HfListingFailure> fetch_hf_model_info(
    const http::Client& client, std::string_view repo_id, const std::optional<std::string>& token,
    const CancelFlag& cancel);

struct HfListingTexts {
    // Follows "{repo} cannot be accessed from Hugging Face." on 401 and 403.
    std::string_view access_hint;
    // Any other status: the repository, then the status.
    std::string_view status_failure;
    bool status_with_reason = false;
};
// "Download cancelled." for a cancelled request, else the failure worded for the repository.
std::string describe_hf_listing_failure(const HfListingFailure& failure, std::string_view repo_id,
                                        const HfListingTexts& texts);

struct HfSizeProbe {
    std::string url;
    // The second probe, through `followed`, always carries the token; the first only when set.
    bool token_on_first = true;
    // Whether the second probe's `x-linked-size` wins over its announced length.
    bool linked_size_on_second = false;
};
// HEAD without following redirects for the hub's `x-linked-size`, then HEAD through `followed`
// for the announced length. Never fails: unknown is none.
std::optional<std::uint64_t> probe_hf_file_size(const http::Client& followed,
                                                const HfSizeProbe& probe,
                                                const std::optional<std::string>& token,
                                                const CancelFlag& cancel);

// What an earlier attempt left of one file: its size, whether it is whole, and where to resume.
struct StagedFile {
    std::uint64_t present = 0;
    bool complete = false;
    std::uint64_t resume_offset = 0;
};
// A file of known size 0 is created empty when absent, so it is never missing from the model.
std::expected<StagedFile, std::string> inspect_staged_file(const std::filesystem::path& path,
                                                           std::optional<std::uint64_t> expected);

struct HfFileTransfer {
    const http::Client* client = nullptr;
    std::string url;
    std::string name;  // the repository path, as the messages show it
    std::filesystem::path target;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> expected;
    std::optional<std::string> token;
    CancelFlag cancel;
    // "HTTP 500 Internal Server Error" rather than "HTTP 500".
    bool status_with_reason = false;
    // Called with the running count at most every 200 ms while the body arrives.
    std::function<void(std::uint64_t)> report;
};
struct HfTransferFailure {
    // TooLong: the body went past the expected (else announced) size; OutOfRoom: the drive
    // filled up. The file is removed after either.
    enum class Kind { Failed, TooLong, OutOfRoom };
    Kind kind = Kind::Failed;
    std::string message;
};
// GET with `Range` from the offset, appended on 206 and rewritten from the start otherwise (the
// offset then leaves `downloaded`), written no further than the expected size (else the
// announced length), then checked against the expected size.
std::expected<void, HfTransferFailure> transfer_hf_file(const HfFileTransfer& transfer,
                                                        std::uint64_t& downloaded);

// The repository path below `staging`, made only of ordinary names.
std::expected<std::filesystem::path, std::string> staging_path_for(
    const std::filesystem::path& staging, std::string_view name);

// Replaces `install` with `staging` as a whole; a failed move gives the old folder back.
// `move_failure` has three places: staging, install, the error.
std::expected<void, std::string> install_staging_dir(const std::filesystem::path& staging,
                                                     const std::filesystem::path& install,
                                                     std::string_view move_failure);

}  // namespace wim_dax::models
