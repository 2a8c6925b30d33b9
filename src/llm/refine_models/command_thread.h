#pragma once

// The refine and Ollama commands' texts for the shared command thread.

#include "llm/refine_models/refine_app.h"
#include "platform/threads/command_thread.h"

namespace wim_dax::llm::refine_models {

using threads::CommandFamily;
using threads::run_on_command_thread;

inline constexpr CommandFamily kOllamaFamily = {
    "Failed to start Ollama command thread: {}", "Failed to start Ollama command runtime: {}",
    "Ollama command thread stopped before returning data."};
inline constexpr CommandFamily kRefineFamily = {
    "Failed to start refine command thread: {}", "Failed to start refine command runtime: {}",
    "Refine command thread stopped before returning data."};

}  // namespace wim_dax::llm::refine_models
