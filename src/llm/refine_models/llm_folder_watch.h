#pragma once

// A watch over the local LLM folder: a GGUF file put there, renamed or taken away is announced
// to the pages as "refine-models-changed", and they read the catalogue again, so that a model
// copied in by hand is listed without a restart.

#include <expected>
#include <memory>
#include <string>

#include "platform/bridge/event_sink.h"
#include "platform/file_watch/recursive_watcher.h"

namespace wim_dax::llm::refine_models {

struct LlmFolderWatch {
    std::unique_ptr<file_watch::RecursiveWatcher> watcher;
};

// Makes the local LLM folder when it is missing and watches it; `events` outlives the watch.
std::expected<LlmFolderWatch, std::string> watch_llm_folder(platform::EventSink& events);

}  // namespace wim_dax::llm::refine_models
