#pragma once

// Installing Ollama with its project's install script, run only when its digest matches.

#include <chrono>
#include <expected>
#include <string>

#include "platform/bridge/event_sink.h"

namespace wim_dax::llm::ollama {

inline constexpr std::string_view kOllamaHomePage = "https://ollama.com";

struct OllamaInstallConfig {
    std::string script_url;
    std::string script_sha256;  // empty: no script is trusted
    std::chrono::milliseconds settle = std::chrono::seconds(2);
};

// The build's values, each replaced by WIM_DAX_OLLAMA_INSTALL_SCRIPT_URL and
// WIM_DAX_OLLAMA_INSTALL_SCRIPT_SHA256 when set.
OllamaInstallConfig ollama_install_config();

std::expected<void, std::string> run_ollama_install(platform::EventSink& events,
                                                    const OllamaInstallConfig& config);

}  // namespace wim_dax::llm::ollama
