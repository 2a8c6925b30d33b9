/*
 * Picks one GGUF file from a repository's file list, downloads it to a given path while sending
 * progress events, and gives it the id under which the local path registry holds it. Choosing,
 * downloading and registering are separate entry points that share no state here, so the caller
 * carries the chosen file name and the final path from one to the next. A download first tries to
 * keep a destination that already exists, comparing its length with the size the server states.
 * Failures come back as texts in std::expected, while progress goes to the event sink.
 */
#include "llm/refine_models/hf_gguf_download.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include <fmt/core.h>

#include "llm/local_llm/builtin_refine_models.h"
#include "llm/local_llm/gguf_discovery.h"
#include "llm/local_llm/llm_folders.h"
#include "llm/refine_models/hf_discovery.h"
#include "llm/refine_models/refine_app.h"
#include "llm/refine_models/refine_names.h"
#include "models/artifact_download.h"
#include "models/hf_file_transfer.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;

// Best first: the position is the rank that gguf_quant_rank returns, so moving an entry changes
// which file is chosen. Entries must stay lower case because they are searched for in a
// lower-cased name.
constexpr std::array<std::string_view, 6> kQuantPreference = {"q4_k_m", "q4_0", "q5_k_m",
                                                              "q6_k",   "q8_0", "bf16"};

// The test runs on a lower-cased copy, so "Model.GGUF" passes. A name holding "mmproj" (projector
// weights) or "imatrix" (quantisation statistics) is dropped even if it ends in .gguf, since
// neither is a language model that can be loaded by itself.
bool is_candidate(std::string_view name) {
    const std::string lowered = text::to_lower_ascii(name);
    return lowered.ends_with(".gguf") && lowered.find("mmproj") == std::string::npos &&
           lowered.find("imatrix") == std::string::npos;
}

// A missing or null list gives an empty vector, not an error, so the caller reports that no usable
// file was found rather than a parse failure. In a list that is present, one malformed entry fails
// the whole call and the names read so far are dropped.
std::expected<std::vector<std::string>, std::string> sibling_names(std::string_view body) {
    const auto parsed = json::parse_json_text(body);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    if (!parsed->is_object()) {
        return std::unexpected(std::string("invalid type: expected struct HfModelInfo"));
    }
    std::vector<std::string> names;
    const auto siblings = parsed->find("siblings");
    if (siblings == parsed->end() || siblings->is_null()) {
        return names;
    }
    if (!siblings->is_array()) {
        return std::unexpected(std::string("invalid type: expected a sequence for `siblings`"));
    }
    for (const auto& sibling : *siblings) {
        const auto name = sibling.is_object() ? sibling.find("rfilename") : sibling.end();
        if (!sibling.is_object() || name == sibling.end()) {
            return std::unexpected(std::string("missing field `rfilename`"));
        }
        if (!name->is_string()) {
            return std::unexpected(std::string("invalid type: expected a string for `rfilename`"));
        }
        names.push_back(name->get<std::string>());
    }
    return names;
}

// The percentage goes out as JSON null when it is NaN or infinite, because JSON has no number for
// either.
void emit_progress(platform::EventSink& events, std::string_view model_id, std::uint64_t downloaded,
                   std::uint64_t total, double percentage, std::string_view stage) {
    emit_event(events, "refine-download-progress",
               {{"downloaded", downloaded},
                {"model_id", model_id},
                {"percentage",
                 std::isfinite(percentage) ? nlohmann::json(percentage) : nlohmann::json(nullptr)},
                {"stage", stage},
                {"total", total}});
}

// Success when the existing destination can be kept; none when it must be downloaded again.
std::optional<std::expected<void, std::string>> accept_existing(
    const http::Client& client, const std::string& url, std::string_view model_id,
    std::string_view file_name, const fs::path& destination, platform::EventSink& events,
    const models::CancelFlag& cancel) {
    // The error code is tested before the size because file_size returns the largest unsigned
    // value on failure. An empty file goes straight to removal without a request.
    std::error_code error;
    const std::uint64_t local = fs::file_size(destination, error);
    if (!error && local > 0) {
        // An unknown remote size counts as a match, so a file on disk stays usable when the server
        // gives no answer. With 700 bytes on disk, a remote 700 or no size keeps the file, while a
        // remote 900 falls through to removal. The flag is looked at again because the user may
        // have cancelled during the probe.
        const auto remote = probe_remote_file_size(client, url);
        if (!remote || *remote == local) {
            if (models::is_cancelled(cancel)) {
                return std::unexpected(std::string(models::kDownloadCancelled));
            }
            if (remote) {
                log::info(kRefineLogTarget,
                          "ensure_hf_gguf_downloaded: {} already complete ({} / {} bytes)",
                          file_name, local, *remote);
            } else {
                log::info(kRefineLogTarget,
                          "ensure_hf_gguf_downloaded: {} exists ({} bytes), cannot verify size — "
                          "assuming complete",
                          file_name, local);
            }
            emit_progress(events, model_id, local, remote.value_or(local), 100.0, "importing");
            return std::expected<void, std::string>{};
        }
        log::warn(kRefineLogTarget,
                  "ensure_hf_gguf_downloaded: {} size mismatch ({} / {} bytes), re-downloading",
                  file_name, local, *remote);
    }
    // Reached for an empty, unreadable or mismatched file. Only the destination goes; the partial
    // file has another name and stays for a resume. A failed removal is not reported here.
    fs::remove(destination, error);
    return std::nullopt;
}

}  // namespace

// The search walks the preference list, not the name, so a name holding two entries takes the
// better rank. "Model-Q5_K_M.gguf" gives 2 and "Model-Q4_K_S.gguf" gives 6, which sorts it behind
// the listed kinds without excluding it.
std::size_t gguf_quant_rank(std::string_view file_name) {
    const std::string lowered = text::to_lower_ascii(file_name);
    const auto found = std::ranges::find_if(kQuantPreference, [&](std::string_view quant) {
        return lowered.find(quant) != std::string::npos;
    });
    return static_cast<std::size_t>(found - kQuantPreference.begin());
}

std::expected<std::string, std::string> resolve_hf_gguf_file(std::string_view repo_id) {
    const http::Client client;
    auto response = client.send({.url = fmt::format("{}/api/models/{}", hf_base_url(), repo_id)});
    if (!response) {
        return std::unexpected(fmt::format("Failed to query Hugging Face for {}: {}", repo_id,
                                           response.error().message));
    }
    auto body = response->read_all();
    // A failed read and a failed parse are folded into one result, so both end in the same message
    // below.
    auto names = body ? sibling_names(*body)
                      : std::expected<std::vector<std::string>, std::string>(
                            std::unexpected(body.error().message));
    if (!names) {
        return std::unexpected(fmt::format("Failed to parse Hugging Face response for {}: {}",
                                           repo_id, names.error()));
    }
    std::vector<std::string> candidates;
    std::ranges::copy_if(*names, std::back_inserter(candidates), is_candidate);
    // Stable, so files of equal rank keep the order of the repository's list. Files ranked 4, 0
    // and 0 become 0, 0 and 4, and the first of the two zeros is returned.
    std::ranges::stable_sort(candidates, {}, gguf_quant_rank);
    if (candidates.empty()) {
        return std::unexpected(
            fmt::format("No usable GGUF file was found in Hugging Face repo '{}'.", repo_id));
    }
    return candidates.front();
}

std::optional<std::uint64_t> probe_remote_file_size(const http::Client& client,
                                                    const std::string& url) {
    // The size header sits on the Hub's redirect answer and would be lost once the redirect is
    // followed, hence a second client that stops there but keeps the caller's timeouts.
    const http::Client direct({.connect_timeout = client.options().connect_timeout,
                               .total_timeout = client.options().total_timeout,
                               .follow_redirects = false});
    if (auto response = direct.send({.method = "HEAD", .url = url}); response) {
        if (const auto linked = response->header("x-linked-size")) {
            if (const auto size = models::parse_linked_size(*linked)) {
                return size;
            }
        }
    }
    // Reached when the direct request failed or its header was missing or unreadable. The length
    // comes from the followed answer because a redirect's own content length describes the
    // redirect, not the file.
    auto followed = client.send({.method = "HEAD", .url = url});
    if (!followed) {
        return std::nullopt;
    }
    return followed->content_length();
}

// Slashes pass through unchanged, so "sub/My Model.gguf" becomes "sub/My%20Model.gguf" and keeps
// its folder.
std::string hf_file_url(std::string_view repo_id, std::string_view file_name) {
    std::string escaped;
    for (const char c : file_name) {
        escaped += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    return fmt::format("{}/{}/resolve/main/{}", hf_base_url(), repo_id, escaped);
}

// "m.gguf" becomes "m.gguf.partial" and "m" becomes "m.partial"; the bare word is enough in the
// second case because replace_extension adds the dot itself.
fs::path gguf_partial_path(const fs::path& destination) {
    fs::path partial = destination;
    const std::string extension = destination.extension().string();
    partial.replace_extension(extension.empty() ? std::string("partial") : extension + ".partial");
    return partial;
}

// A cancel seen before the transfer, or a folder that cannot be made, returns an error without a
// progress event; "cancelled" and "failed" are emitted only after download_artifact has returned
// an error.
std::expected<void, std::string> ensure_hf_gguf_downloaded(
    std::string_view model_id, std::string_view repo_id, std::string_view file_name,
    const fs::path& destination, platform::EventSink& events, const models::CancelFlag& cancel) {
    if (models::is_cancelled(cancel)) {
        return std::unexpected(std::string(models::kDownloadCancelled));
    }
    const std::string url = hf_file_url(repo_id, file_name);
    const http::Client client;
    std::error_code error;
    if (fs::exists(destination, error)) {
        if (auto accepted =
                accept_existing(client, url, model_id, file_name, destination, events, cancel)) {
            return *accepted;
        }
    }
    const fs::path folder = destination.parent_path();
    // Asked before create_directories, since afterwards the folder exists either way. It limits
    // the cleanup below to a folder this call made; parents created along with it stay.
    const bool made_folder = !folder.empty() && !fs::exists(folder, error);
    if (!folder.empty()) {
        fs::create_directories(folder, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to create download directory: {}", error.message()));
        }
    }
    log::info(kRefineLogTarget, "ensure_hf_gguf_downloaded: downloading {} from {}", file_name,
              url);
    // Zero stands for an unknown size and is handed on as no expected size, not as an expected
    // length of 0 bytes.
    const auto total = probe_remote_file_size(client, url).value_or(0);
    const std::string id(model_id);
    auto downloaded = models::download_artifact(
        {.domain = "refine",
         .artifact_id = id,
         .url = url,
         .partial_path = gguf_partial_path(destination),
         .destination = destination,
         .expected_size = total > 0 ? std::optional<std::uint64_t>(total) : std::nullopt,
         .cancel_flag = cancel,
         .progress = [&events, id](models::ArtifactDownloadProgress record) {
             emit_progress(events, id, record.downloaded_bytes, record.total_bytes,
                           record.percentage,
                           record.phase == "complete" ? "importing" : "downloading");
             // Must come after emit_progress, which still reads the record's fields; the move may
             // leave its strings empty.
             models::emit_artifact_download_progress(events, std::move(record));
         }});
    if (!downloaded) {
        if (made_folder) {
            // A refused or failed download leaves nothing behind (remove keeps a folder with
            // files).
            fs::remove(folder, error);
        }
        emit_progress(events, model_id, 0, 0, 0.0,
                      downloaded.error() == models::kDownloadCancelled ? "cancelled" : "failed");
        return std::unexpected(downloaded.error());
    }
    emit_progress(events, model_id, downloaded->downloaded_bytes, downloaded->total_bytes, 100.0,
                  "importing");
    log::info(kRefineLogTarget, "ensure_hf_gguf_downloaded: {} downloaded ({} bytes)", file_name,
              downloaded->downloaded_bytes);
    return {};
}

// A built-in row wins wherever the file lies, even outside the LLM folders; the folder search runs
// only when no row matches. Either way the path enters the registry before the id is returned.
std::expected<std::string, std::string> register_downloaded_gguf(const fs::path& path) {
    const std::string name = path.filename().string();
    if (!name.empty() && name != "." && name != ".." && text::is_valid_utf8(name)) {
        const std::string lowered = text::to_lower_ascii(name);
        for (const auto& row : local_llm::BUILTIN_REFINE_MODELS) {
            if (!row.file_name.empty() && text::to_lower_ascii(row.file_name) == lowered) {
                local_llm::local_gguf_path_registry().insert(std::string(row.local_name), path);
                return std::string(row.local_name);
            }
        }
    }
    const auto roots = local_llm::resolve_llm_models_dir();
    if (!roots) {
        return std::unexpected(roots.error());
    }
    for (const auto& root : *roots) {
        // Whole path components are compared, so "/data/llm-old/m.gguf" does not count as lying
        // below "/data/llm". For "/data/llm/sub/m.gguf" the root is used up and path_at stands at
        // "sub", which leaves "sub/m.gguf". The comparison is lexical: links and ".." are not
        // resolved.
        const auto [root_end, path_at] =
            std::mismatch(root.root.begin(), root.root.end(), path.begin(), path.end());
        if (root_end != root.root.end()) {
            continue;
        }
        fs::path relative;
        for (auto part = path_at; part != path.end(); ++part) {
            relative /= *part;
        }
        // A root may contain the path and still yield no id; the loop then tries the next root.
        if (const auto id = local_llm::local_gguf_model_id(relative)) {
            local_llm::local_gguf_path_registry().insert(*id, path);
            return *id;
        }
    }
    return std::unexpected(
        std::string("The GGUF model is outside Wim Dax's managed local/external LLM folders."));
}

}  // namespace wim_dax::llm::refine_models
