#include "llm/refine_models/ollama_autostart.h"

#include "llm/ollama/ollama_control.h"
#include "llm/refine_models/refine_commands.h"
#include "platform/logging/log.h"

namespace wim_dax::llm::refine_models {

OllamaAutostart::OllamaAutostart(const settings::AppSettings& settings,
                                 OllamaAutostartOptions options) {
    if (settings.post_process_provider_id != "ollama") {
        return;
    }
    auto started = threads::spawn({.name = "ollama-autostart"}, [this, options] { run(options); });
    if (started) {
        thread_ = std::move(*started);
    } else {
        log::warn(ollama::kOllamaLogTarget, "Failed to start the Ollama start-up thread: {}",
                  started.error());
    }
}

OllamaAutostart::~OllamaAutostart() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopped_changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool OllamaAutostart::wait_unless_stopped(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !stopped_changed_.wait_for(lock, duration, [this] { return stopped_; });
}

void OllamaAutostart::run(OllamaAutostartOptions options) {
    const auto status = ollama::list_ollama_models();
    if (!status.installed || status.running) {
        return;
    }
    if (auto served = start_ollama_serve(threads::spawn_detached); !served) {
        log::warn(ollama::kOllamaLogTarget, "Failed to auto-start Ollama: {}", served.error());
        return;
    }
    for (int poll = 0; poll < options.polls; ++poll) {
        if (ollama::list_ollama_models().running) {
            log::info(ollama::kOllamaLogTarget, "Ollama is running at {}",
                      ollama::ollama_base_url());
            return;
        }
        if (!wait_unless_stopped(options.poll_interval)) {
            return;
        }
    }
    log::warn(ollama::kOllamaLogTarget, "Ollama did not answer after it was started.");
}

}  // namespace wim_dax::llm::refine_models
