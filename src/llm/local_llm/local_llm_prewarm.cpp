/*
 * Loads the configured local model on a background thread after a short delay, then hands the
 * endpoint to an optional callback. The constructor decides whether there is anything to do, `run`
 * does the work, and the destructor cancels the delay and joins. Failures are only logged and not
 * retried.
 */
#include "llm/local_llm/local_llm_prewarm.h"

#include <chrono>

#include "llm/local_llm/llm_folders.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"

namespace wim_dax::llm::local_llm {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::llm::local_llm";

}  // namespace

LocalLlmPrewarm::LocalLlmPrewarm(const settings::AppSettings& settings, LocalLlmServer& server,
                                 AfterLoad after_load)
    : after_load_(std::move(after_load)) {
    if (!settings::field::post_process_enabled(settings) ||
        settings::field::post_process_provider_id(settings) != "wim_dax_local" ||
        !local_llm_runtime_dir()) {
        return;
    }
    // Having the provider selected is not enough: an absent entry or one made only of spaces means
    // no model is chosen.
    const auto model = settings::field::post_process_models(settings).find("wim_dax_local");
    if (model == settings::field::post_process_models(settings).end() ||
        text::trim(model->second).empty()) {
        return;
    }
    // The name is copied into the thread, but the server is held by reference and must outlive
    // this object. The body runs after all members are built, so the thread can use the mutex and
    // condition at once.
    auto started = threads::spawn({.name = "local-llm-prewarm"},
                                  [this, &server, name = model->second] { run(server, name); });
    if (!started) {
        log::warn(kLogTarget, "Failed to pre-warm the selected Wim Dax Local model: {}",
                  started.error());
        return;
    }
    thread_ = std::move(*started);
}

LocalLlmPrewarm::~LocalLlmPrewarm() {
    {
        // Changed under the mutex so that the waiting thread cannot miss it between its check and
        // its sleep.
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    cancelled_changed_.notify_all();
    // There is no thread to join when the constructor returned early.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void LocalLlmPrewarm::run(LocalLlmServer& server, std::string model) {
    {
        std::unique_lock lock(mutex_);
        // True means cancelled and false means the full delay passed. The flag is not looked at
        // again after this, so a load that has begun ends only when the server call returns.
        if (cancelled_changed_.wait_for(lock, kPrewarmDelay, [this] { return cancelled_; })) {
            return;
        }
    }
    // Goes through the same call as a chat request, so it also sets the idle stop: a model loaded
    // ahead and then not used is unloaded again.
    const auto loaded = server.run_local_llm_chat(model);
    if (!loaded) {
        log::warn(kLogTarget, "Failed to pre-warm the selected Wim Dax Local model: {}",
                  loaded.error());
        return;
    }
    if (!after_load_) {
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    // Runs on this background thread, and the destructor waits for it to return.
    if (auto read = after_load_(*loaded); !read) {
        log::warn(kLogTarget, "Wim Dax Local could not read the refinement instructions ahead: {}",
                  read.error());
        return;
    }
    log::info(kLogTarget, "Wim Dax Local read the refinement instructions ahead in {:.2f}s",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace wim_dax::llm::local_llm
