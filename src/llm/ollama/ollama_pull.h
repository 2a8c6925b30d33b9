#pragma once

// Pulling a model into the local Ollama server, with progress events and an optional cancel.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "llm/ollama/ollama_endpoint.h"
#include "models/download_progress.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::llm::ollama {

// completed / total * 100, truncated and saturated to 32 bits; 0 when total is 0.
std::uint32_t pull_percent(std::uint64_t completed, std::uint64_t total);

// "Download cancelled." after the "cancelled" progress event when the flag is raised.
std::expected<void, std::string> check_ollama_pull_cancelled(const models::CancelFlag& cancel,
                                                             platform::EventSink& events,
                                                             std::string_view model);

// Succeeds only once Ollama has reported "success".
std::expected<void, std::string> pull_ollama_model_with_progress(platform::EventSink& events,
                                                                 std::string_view model,
                                                                 const models::CancelFlag& cancel,
                                                                 const OllamaLimits& limits = {});

}  // namespace wim_dax::llm::ollama
