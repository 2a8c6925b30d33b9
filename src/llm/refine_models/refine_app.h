#pragma once

// What the refine and Ollama commands reach of the running application.

#include <cstdint>
#include <functional>
#include <string>

#include "llm/ollama/ollama_endpoint.h"
#include "llm/platform_bridge.h"
#include "platform/bridge/event_sink.h"
#include "platform/threads/command_thread.h"
#include "settings/settings_service.h"

namespace wim_dax::llm::local_llm {
class LocalLlmServer;
}

namespace wim_dax::llm::refine_models {

using threads::ThreadStarter;

// The llama.cpp server archive this build installs.
struct RuntimeDescriptor {
    std::string url;
    std::uint64_t size = 0;
    std::string sha256;  // empty: no verified runtime is configured
};

// The build's values, each replaced by WIM_DAX_LLAMA_RUNTIME_URL, WIM_DAX_LLAMA_RUNTIME_SIZE
// and WIM_DAX_LLAMA_RUNTIME_SHA256 when set.
RuntimeDescriptor llama_runtime_descriptor();

struct RefineApp {
    platform::EventSink& events;
    settings::SettingsService& settings;
    local_llm::LocalLlmServer& local_llm;
    const PlatformBridge* bridge = &system_platform_bridge();
    ollama::OllamaLimits ollama_limits;
    // Detached threads: every command waits for its answer, so the references above outlive
    // them.
    ThreadStarter start_thread = threads::spawn_detached;
    std::function<RuntimeDescriptor()> runtime = llama_runtime_descriptor;
};

// Sends an event; a failure to deliver is ignored.
void emit_event(platform::EventSink& events, std::string_view name, const nlohmann::json& payload);

}  // namespace wim_dax::llm::refine_models
