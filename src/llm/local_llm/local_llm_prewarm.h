#pragma once

// Loads the selected Wim Dax Local model in the background soon after start-up, so that the
// first dictation does not wait for it.

#include <condition_variable>
#include <expected>
#include <functional>
#include <mutex>
#include <string>

#include "llm/local_llm/local_llm_server.h"
#include "platform/threads/thread.h"
#include "settings/settings_types.h"

namespace wim_dax::llm::local_llm {

inline constexpr std::chrono::seconds kPrewarmDelay{2};

// What the loaded server is given before the first dictation: the instructions of its
// requests, to read ahead.
using AfterLoad = std::function<std::expected<void, std::string>(const LocalLlmEndpoint&)>;

class LocalLlmPrewarm {
public:
    // Starts only when refinement is on, uses "wim_dax_local" with a model, and the runtime is
    // installed.
    LocalLlmPrewarm(const settings::AppSettings& settings, LocalLlmServer& server,
                    AfterLoad after_load = {});
    // Cuts the delay short and waits for the thread; shut the server down first, so that a
    // start under way ends at once.
    ~LocalLlmPrewarm();
    LocalLlmPrewarm(const LocalLlmPrewarm&) = delete;
    LocalLlmPrewarm& operator=(const LocalLlmPrewarm&) = delete;

private:
    void run(LocalLlmServer& server, std::string model);

    AfterLoad after_load_;
    std::mutex mutex_;
    std::condition_variable cancelled_changed_;
    bool cancelled_ = false;
    threads::Thread thread_;
};

}  // namespace wim_dax::llm::local_llm
