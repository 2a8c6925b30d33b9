#pragma once

// One file of a Hugging Face repository fetched into a local file, and the addresses and the
// access text every Hub download shares.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "models/download_progress.h"
#include "platform/http/http_client.h"
#include "platform/secrets/secret_store.h"

namespace wim_dax::tts::install {

// `<hub>/<repo>/resolve/main/<path>` with every segment of the path percent-encoded.
std::string hub_file_url(std::string_view repo_id, std::string_view path);

// The answer to 401 and 403: names the repository and its page on the Hub.
std::string hf_access_text(std::string_view repo_id);

// The saved or configured read token, looked up afresh.
std::optional<std::string> hub_token(secrets::SecretStore* secrets);

// How each failure is worded; the places are {path} (in the repository), {label},
// {destination} (the local file) and {error}.
struct HubFileTexts {
    std::string_view transport;
    std::string_view status;  // {error} is the status with its reason
    std::string_view create;
    std::string_view stream;
    std::string_view write;
    std::string_view flush;
};

// The wording of the fixed file sets.
extern const HubFileTexts kFileSetTexts;

struct HubFileRequest {
    const http::Client* client = nullptr;
    std::string_view repo_id;
    std::string_view remote_path;
    std::filesystem::path destination;  // its folder exists
    std::string_view label;
    std::optional<std::string> token;
    // Read before every chunk is written; none for sets that cannot be cancelled.
    models::CancelFlag cancel;
    const HubFileTexts* texts = &kFileSetTexts;
    // The running count over a whole download, which the body adds to; none: this file alone.
    std::uint64_t* downloaded = nullptr;
    // Called with the running count after every chunk.
    std::function<void(std::uint64_t)> report;
};

struct HubFileFailure {
    bool refused = false;  // the Hub answered with a status outside 200 to 299
    std::string message;
};

// GET, then the body written to `destination` (truncated first) chunk by chunk and flushed;
// the number of bytes that arrived.
std::expected<std::uint64_t, HubFileFailure> fetch_hub_file(const HubFileRequest& request);

}  // namespace wim_dax::tts::install
