#include "llm/local_llm/local_llm_prewarm.h"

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

LocalLlmPrewarm::LocalLlmPrewarm(const settings::AppSettings& settings, LocalLlmServer& server) {
    if (!settings::field::post_process_enabled(settings) ||
        settings::field::post_process_provider_id(settings) != "wim_dax_local" ||
        !local_llm_runtime_dir()) {
        return;
    }
    const auto model = settings::field::post_process_models(settings).find("wim_dax_local");
    if (model == settings::field::post_process_models(settings).end() ||
        text::trim(model->second).empty()) {
        return;
    }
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
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    cancelled_changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void LocalLlmPrewarm::run(LocalLlmServer& server, std::string model) {
    {
        std::unique_lock lock(mutex_);
        if (cancelled_changed_.wait_for(lock, kPrewarmDelay, [this] { return cancelled_; })) {
            return;
        }
    }
    if (auto loaded = server.run_local_llm_chat(model); !loaded) {
        log::warn(kLogTarget, "Failed to pre-warm the selected Wim Dax Local model: {}",
                  loaded.error());
    }
}

}  // namespace wim_dax::llm::local_llm
