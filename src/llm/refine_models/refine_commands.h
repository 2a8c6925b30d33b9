#pragma once

// The twelve Ollama and refine-model commands of the pages, registered with the bridge.

#include <expected>
#include <string>

#include "llm/ollama/ollama_control.h"
#include "llm/refine_models/refine_app.h"
#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::llm::refine_models {

// `check_ollama_status`: never fails; a thread that cannot answer gives the all-false status.
ollama::OllamaStatus check_ollama_status(RefineApp& app);

// `start_ollama_serve` on its command thread; also used by the start-up.
std::expected<void, std::string> start_ollama_serve(const ThreadStarter& start);

std::expected<void, std::string> register_refine_commands(platform::CommandDispatcher& dispatcher,
                                                          RefineApp& app);

}  // namespace wim_dax::llm::refine_models
