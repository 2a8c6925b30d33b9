#pragma once

// A refine model's GGUF file from a Hugging Face repository: which file, its download with
// progress for the refine screens, and the model id the built-in runtime loads it under.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/download_progress.h"
#include "platform/bridge/event_sink.h"
#include "platform/http/http_client.h"

namespace wim_dax::llm::refine_models {

// Index of the first preferred quantisation the lower-cased name holds; 6 for none.
std::size_t gguf_quant_rank(std::string_view file_name);

// The best GGUF of the repository's file list, spelled as listed.
std::expected<std::string, std::string> resolve_hf_gguf_file(std::string_view repo_id);

// `x-linked-size` without following redirects, else the length the followed answer states.
std::optional<std::uint64_t> probe_remote_file_size(const http::Client& client,
                                                    const std::string& url);

// "/<repo>/resolve/main/<file>" on the Hub, spaces written as "%20".
std::string hf_file_url(std::string_view repo_id, std::string_view file_name);

// The destination with ".partial" appended to its extension.
std::filesystem::path gguf_partial_path(const std::filesystem::path& destination);

// Keeps a complete destination, else downloads it (resuming a partial file).
std::expected<void, std::string> ensure_hf_gguf_downloaded(std::string_view model_id,
                                                           std::string_view repo_id,
                                                           std::string_view file_name,
                                                           const std::filesystem::path& destination,
                                                           platform::EventSink& events,
                                                           const models::CancelFlag& cancel);

// The id of a built-in row whose file name matches, else "gguf:" + the path below an LLM folder.
std::expected<std::string, std::string> register_downloaded_gguf(const std::filesystem::path& path);

}  // namespace wim_dax::llm::refine_models
