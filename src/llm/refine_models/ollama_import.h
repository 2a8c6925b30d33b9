#pragma once

// Importing a Hugging Face GGUF file into Ollama: the file in a private import folder, a
// one-line Modelfile beside it, then `ollama create`, which a cancel kills.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "models/download_progress.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::llm::refine_models {

// The file name is refused when absolute, when it climbs with "..", or holds a line break.
bool is_safe_import_file_name(std::string_view file_name);

std::expected<void, std::string> import_hf_gguf_to_ollama(
    std::string_view model_id, std::string_view repo_id,
    const std::optional<std::string>& file_name, platform::EventSink& events,
    const models::CancelFlag& cancel,
    std::chrono::milliseconds poll_interval = std::chrono::milliseconds(250));

}  // namespace wim_dax::llm::refine_models
