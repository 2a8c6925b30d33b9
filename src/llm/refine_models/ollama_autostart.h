#pragma once

// At start-up, when Ollama refines the dictation, starts an installed Ollama server that is not
// running and waits until it answers.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/threads/thread.h"
#include "settings/app_settings.h"

namespace wim_dax::llm::refine_models {

struct OllamaAutostartOptions {
    std::chrono::milliseconds poll_interval = std::chrono::milliseconds(500);
    int polls = 20;  // how often to ask before giving up
};

class OllamaAutostart {
public:
    // Starts only when "ollama" is the refinement provider.
    explicit OllamaAutostart(const settings::AppSettings& settings,
                             OllamaAutostartOptions options = {});
    // Stops the waiting and joins the thread; a started server is left running.
    ~OllamaAutostart();
    OllamaAutostart(const OllamaAutostart&) = delete;
    OllamaAutostart& operator=(const OllamaAutostart&) = delete;

private:
    void run(OllamaAutostartOptions options);
    bool wait_unless_stopped(std::chrono::milliseconds duration);

    std::mutex mutex_;
    std::condition_variable stopped_changed_;
    bool stopped_ = false;
    threads::Thread thread_;
};

}  // namespace wim_dax::llm::refine_models
