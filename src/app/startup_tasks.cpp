/*
 * Holds the work that accompanies start-up: warming the chosen speech model and a local Ollama
 * model, following settings and model events, and making the overlay after a delay. Event
 * listeners hold the application weakly, while the tasks they spawn hold it strongly until they
 * finish. The Ollama path is one blocking chain: check the settings, start the server if it is
 * down, wait for its model list, then either replace a missing model or warm the configured one.
 * Failures go to the log and not to the caller.
 */
#include "app/startup_tasks.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/asset_server_start.h"
#include "app/log_targets.h"
#include "app/overlay_setup.h"
#include "app/thread_start.h"
#include "core/secrets/secrets.h"
#include "llm/llm_http_client.h"
#include "llm/ollama/ollama_control.h"
#include "llm/ollama/ollama_endpoint.h"
#include "llm/refine_models/refine_commands.h"
#include "platform/log/log.h"
#include "platform/tasks/task_runtime.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/threads/thread.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"
#include "stt/builtin_whisper.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kOllama = "ollama";
// Ten polls 250 ms apart make 2.5 seconds of sleep, plus the time the status requests themselves
// take.
constexpr int kOllamaReadyPolls = 10;
constexpr auto kOllamaPollInterval = 250ms;

void apply_http_api_setting(const shell::AppHandle& app,
                            const std::shared_ptr<http_api::HttpApiServerSlot>& slot) {
    const auto service = app->try_state<settings::SettingsService>();
    if (!service) {
        return;
    }
    // Read when the task runs and not taken from the event, so a task that runs late still applies
    // the newest settings. As every settings change leads here, start_server is also called while
    // the slot's server may already be running.
    const auto settings = service->get_settings();
    if (settings.http_api_enabled) {
        http_api::start_server(*slot, settings.http_api_port);
    } else {
        http_api::stop_server(*slot);
    }
}

// Waits until the started server answers; none when it never does.
std::optional<llm::ollama::OllamaStatus> wait_for_ollama() {
    for (int poll = 0; poll < kOllamaReadyPolls; ++poll) {
        // Sleeps before asking, even the first time, because the server has only just been
        // launched.
        std::this_thread::sleep_for(kOllamaPollInterval);
        auto status = llm::ollama::list_ollama_models();
        if (status.running) {
            return status;
        }
    }
    return std::nullopt;
}

// Called when `configured` matches none of the `installed` names. The first installed model takes
// its place, or an empty name when there is none, which makes later starts skip the Ollama
// warm-up.
void replace_ollama_model(const shell::App& app, const std::string& configured,
                          const std::vector<std::string>& installed) {
    const auto service = app.try_state<settings::SettingsService>();
    if (!service) {
        return;
    }
    const std::string replacement = installed.empty() ? std::string() : installed.front();
    service->update_settings([&](settings::AppSettings& current) {
        current.post_process_models[std::string(kOllama)] = replacement;
        // The general model selection changes only if it still names the missing model, so another
        // provider or model chosen there is kept. With "a" configured and "b" installed, a
        // selection of Ollama's "a" becomes "b", and a selection of "c" stays.
        if (current.selected_llm_provider_id == kOllama &&
            current.selected_llm_model_id == configured) {
            current.selected_llm_model_id = replacement;
        }
    });
    if (installed.empty()) {
        log::info(kRootLogTarget,
                  "Cleared unavailable Ollama model '{}' during startup warm-up because no "
                  "Ollama models are installed locally",
                  configured);
    } else {
        log::info(kRootLogTarget,
                  "Replaced unavailable Ollama model '{}' with installed model '{}' during "
                  "startup warm-up",
                  configured, replacement);
    }
}

void warm_ollama_model(const settings::PostProcessProvider& provider, const std::string& model,
                       secrets::SecretStore* store) {
    // Stays empty when there is no store, no stored key or a failed read; the request is sent all
    // the same, since a local Ollama needs no key.
    std::string key;
    if (store) {
        auto stored = core::get_post_process_api_key(*store, provider.id);
        if (!stored) {
            log::warn(kRootLogTarget, "Failed to load secure warm-up API key for provider '{}': {}",
                      provider.id, stored.error());
        } else if (*stored) {
            key = **stored;
        }
    }
    // A generate request without a prompt makes Ollama load the model and nothing more. keep_alive
    // holds it in memory for 30 minutes after that, and with stream off the reply is one JSON
    // object.
    const nlohmann::ordered_json body{{"model", model}, {"keep_alive", "30m"}, {"stream", false}};
    const auto started = std::chrono::steady_clock::now();
    auto client = llm::build_llm_http_client(provider, key);
    if (!client) {
        log::warn(kRootLogTarget, "Failed to warm Ollama model '{}': {}", model, client.error());
        return;
    }
    auto response = client->post_json(ollama_generate_url(provider.base_url), body.dump());
    if (!response) {
        log::warn(kRootLogTarget, "Failed to warm Ollama model '{}': HTTP request failed: {}",
                  model, response.error().message);
        return;
    }
    const int status = response->status();
    // Read before the status is judged: the body is the error text of a refused request, and for
    // an accepted one the measured time then covers the whole reply.
    auto text = response->read_all();
    if (status < 200 || status >= 300) {
        log::warn(kRootLogTarget,
                  "Failed to warm Ollama model '{}': API request failed with status {}: {}", model,
                  status, text ? *text : std::string("Failed to read error response"));
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    log::debug("llm_client", "Ollama warm request completed in {} ms (provider='{}', model='{}')",
               elapsed.count(), provider.id, model);
}

// The built-in recogniser's Whisper model loaded in the background, when it is there; without it
// pocketsphinx hears the dictation and loads at its first use.
void prewarm_builtin_recogniser(const shell::App& app, const std::string& model_id) {
    const auto whisper = app.try_state<stt::BuiltinWhisper>();
    // Two different cases end here: no Whisper object at all, or one whose model is not ready. The
    // log line tells them apart.
    if (!whisper || !whisper->ready()) {
        log::info(kRootLogTarget,
                  "Not pre-warming '{}' at startup: the built-in recogniser {}, and pocketsphinx "
                  "loads at the first dictation",
                  model_id, whisper ? "has no Whisper model yet" : "keeps to pocketsphinx");
        return;
    }
    log::info(kRootLogTarget,
              "Pre-warming '{}' at startup: loading the built-in recogniser's Whisper model",
              model_id);
    const auto runtime = app.try_state<tasks::TaskRuntime>();
    // Loading blocks, so it goes to the runtime's blocking side instead of holding up an ordinary
    // task. The closure shares ownership of the recogniser, which therefore lives until the load
    // is over.
    if (!runtime || !runtime->spawn_blocking([whisper] { whisper->preload(); })) {
        log::warn(kRootLogTarget, "A task was dropped: the task runtime has stopped");
    }
}

}  // namespace

// The task never runs in the caller's thread: without a running runtime it is dropped with a
// warning, so it must not be work that others wait for.
void spawn_task(const shell::App& app, std::function<void()> task) {
    const auto runtime = app.try_state<tasks::TaskRuntime>();
    if (!runtime || !runtime->spawn(std::move(task))) {
        log::warn(kRootLogTarget, "A task was dropped: the task runtime has stopped");
    }
}

void register_settings_changed_listener(
    const shell::AppHandle& app, std::shared_ptr<file_transcription::WatchFolderManager> folders,
    std::shared_ptr<http_api::HttpApiServerSlot> slot) {
    std::weak_ptr<shell::App> weak = app;
    if (folders) {
        // The first load of the folders, which no event announces. The HTTP setting gets no such
        // first pass here; it is applied from the first change on.
        folders->request_reload();
    }
    // The application keeps its listeners, so a strong handle in the closure would keep the
    // application alive for good. The folders and the slot are held strongly and last as long as
    // the listener.
    app->listen("settings-changed", [weak, folders, slot](const nlohmann::json&) {
        const auto app = weak.lock();
        if (!app) {
            return;
        }
        if (folders) {
            folders->request_reload();
        }
        // Starting or stopping the server happens in a task, so the thread that delivers the event
        // does not wait for it. The task's strong handle keeps the application until it is done.
        spawn_task(*app, [app, slot] { apply_http_api_setting(app, slot); });
    });
}

void prewarm_stt_model_at_startup(const shell::App& app, const settings::AppSettings& settings,
                                  const models::ModelManager& models,
                                  const stt::TranscriptionManager& transcription) {
    const std::string model_id(text::trim(settings.selected_model));
    if (model_id.empty()) {
        return;
    }
    const auto model = models.get_model_info(model_id);
    if (!model) {
        log::debug(kRootLogTarget,
                   "Skipping startup STT pre-warm because selected model '{}' is unknown",
                   model_id);
        return;
    }
    const models::EngineType engine = model->engine_type;
    // The system recogniser of the other platform is the built-in recogniser here.
    if (models::is_system_engine(engine)) {
        prewarm_builtin_recogniser(app, model_id);
        return;
    }
    // A sidecar model without a URL has nothing to download, so its is_downloaded flag does not
    // count and it is loaded anyway. One with a URL that is not yet downloaded falls through to
    // the log line.
    if (model->is_downloaded || (models::is_sidecar_engine(engine) && !model->url)) {
        transcription.initiate_model_load(settings.selected_model);
        return;
    }
    log::debug(kRootLogTarget,
               "Skipping startup STT pre-warm because selected model '{}' is not downloaded",
               model_id);
}

void register_model_state_listener(const shell::AppHandle& app,
                                   std::function<void(const shell::AppHandle&)> rebuild_menu) {
    std::weak_ptr<shell::App> weak = app;
    app->listen("model-state-changed",
                [weak, rebuild = std::move(rebuild_menu)](const nlohmann::json&) {
                    // The strong handle lasts for one rebuild only; after the application's end
                    // the event does nothing.
                    if (const auto app = weak.lock()) {
                        rebuild(app);
                    }
                });
}

// Ollama lists an untagged model under the tag ":latest", so the two spellings count as equal in
// either direction. "llama3" matches "Llama3:latest", but not "llama3:8b", which is a different
// model. Spaces around the names and ASCII case are ignored.
bool ollama_model_matches(std::string_view model, std::string_view installed) {
    const auto a = text::trim_ascii(model);
    const auto b = text::trim_ascii(installed);
    constexpr std::string_view kLatest = ":latest";
    const auto with_latest = [&](std::string_view name, std::string_view tagged) {
        // The length test comes first and guards the cuts below: for "llama3" it demands 6 + 7 =
        // 13 characters, so substr can never start past the end.
        return tagged.size() == name.size() + kLatest.size() &&
               text::equals_ignore_ascii_case(tagged.substr(0, name.size()), name) &&
               text::equals_ignore_ascii_case(tagged.substr(name.size()), kLatest);
    };
    return text::equals_ignore_ascii_case(a, b) || with_latest(a, b) || with_latest(b, a);
}

std::string ollama_generate_url(std::string_view base_url) {
    std::string_view url = base_url;
    // Each round strips the trailing slashes and then one "/v1", until no "/v1" is left.
    // "host/v1/" becomes "host/v1", then "host", and the result is "host/api/generate";
    // "host/v1/v1" ends the same way. The generate call belongs to Ollama's own API, which does
    // not sit under the "/v1" path.
    for (;;) {
        while (url.ends_with('/')) {
            url.remove_suffix(1);
        }
        if (!url.ends_with("/v1")) {
            break;
        }
        url.remove_suffix(3);
    }
    return std::string(url) + "/api/generate";
}

// Blocks its thread through status requests, the polling sleeps and the warm request, so it must
// not be called on the main thread.
void autostart_ollama(const shell::AppHandle& app, const settings::AppSettings& settings,
                      std::shared_ptr<secrets::SecretStore> secrets) {
    if (!settings.post_process_enabled || settings.post_process_provider_id != kOllama) {
        return;
    }
    // The iterator points into `settings` and is used again at the very end, so the caller must
    // leave that object unchanged during the call.
    const auto provider = std::ranges::find(settings.post_process_providers, kOllama,
                                            &settings::PostProcessProvider::id);
    if (provider == settings.post_process_providers.end()) {
        return;
    }
    const auto entry = settings.post_process_models.find(std::string(kOllama));
    // A blank model name means there is nothing to warm, so the server is not started for it
    // either.
    if (entry == settings.post_process_models.end() || text::trim_ascii(entry->second).empty()) {
        return;
    }
    const std::string configured = entry->second;
    auto status = llm::ollama::list_ollama_models();
    if (!status.installed) {
        return;
    }
    if (!status.running) {
        log::info(kRootLogTarget,
                  "Auto-starting Ollama serve (configured as post-process provider)");
        // Detached: the call waits for the thread, which only starts a program.
        if (auto started = llm::refine_models::start_ollama_serve(threads::spawn_detached);
            !started) {
            log::warn(kRootLogTarget, "Failed to auto-start Ollama: {}", started.error());
            return;
        }
        auto ready = wait_for_ollama();
        if (!ready) {
            log::warn(kRootLogTarget, "Ollama did not report ready in time for startup warm-up");
            return;
        }
        log::info(kRootLogTarget, "Ollama is running at {}", llm::ollama::ollama_base_url());
        // The first status was taken while the server was down; the model check below needs the
        // list from the running server.
        status = std::move(*ready);
    }
    const bool installed = std::ranges::any_of(
        status.models, [&](const auto& name) { return ollama_model_matches(configured, name); });
    if (!installed) {
        // The replacement is only saved, not warmed: this call ends here.
        replace_ollama_model(*app, configured, status.models);
        return;
    }
    // The store may be null. The shared pointer held by this function keeps it alive for the call.
    warm_ollama_model(*provider, configured, secrets.get());
}

void create_overlay_after_delay(const shell::AppHandle& app) {
    // Detached: it holds the application; the closure it posts holds it weakly.
    spawn_detached_or_stop({}, [app] {
        // The wait takes place on a thread of its own, so neither the main loop nor a task worker
        // is held up. Only the making of the overlay is handed to the main thread.
        std::this_thread::sleep_for(600ms);
        // The closure waits in the loop's queue: it must not keep the application alive.
        (void)app->run_on_main_thread([weak = std::weak_ptr<shell::App>(app)] {
            if (const auto app = weak.lock()) {
                create_registered_overlay(app);
            }
        });
    });
}

}  // namespace wim_dax::app
