/*
 * Decides whether a speech server has to be started, clears its port, starts it and polls until it
 * is healthy. The ensure methods lead to start_speech_runtime or start_mlx_audio, which describe
 * the server in a ServerStart and leave the rest to start_and_wait. Two locks are in play: the
 * start lock from mutex() is held across a whole check and start, while slot_mutex_ guards the
 * child slot for short moments and is taken inside the start lock. Health means that the probe
 * answers and the listener is the child in the slot, so that child must be stored before the
 * waiting begins.
 */
#include "tts/sidecar/sidecar_manager.h"

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "llm/local_llm/port_owner.h"
#include "models/engine_support.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/app_settings.h"
#include "tts/runtime_location.h"
#include "tts/sidecar/mlx_audio_patches.h"
#include "tts/sidecar/mlx_audio_venv.h"
#include "tts/sidecar/port_freeing.h"
#include "tts/sidecar/server_probes.h"
#include "tts/speech_store.h"

namespace wim_dax::tts::sidecar {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "wim_dax::sidecar";
constexpr auto kAttemptPause = std::chrono::milliseconds(500);
constexpr std::size_t kStderrChars = 500;

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// An absent setting becomes the empty word, and " MLX_Audio " becomes "mlx_audio".
std::string override_word(const std::optional<std::string>& speech_backend_override) {
    return text::to_lower_ascii(text::trim_ascii(speech_backend_override.value_or("")));
}

}  // namespace

std::optional<std::string> speech_backend_refusal(
    const std::optional<std::string>& speech_backend_override) {
    if (override_word(speech_backend_override) != "mlx_audio") {
        return std::nullopt;
    }
    return fmt::format(
        "The speech back end 'mlx_audio' is not used: {} The local speech runtime "
        "serves instead.",
        models::kMlxUnsupported);
}

stt::SpeechBackend speech_backend_for(const std::optional<std::string>& speech_backend_override) {
    const std::string word = override_word(speech_backend_override);
    if (const auto refused = speech_backend_refusal(speech_backend_override)) {
        log::warn(kLogTarget, "{}", *refused);
        return stt::SpeechBackend::SpeechRuntime;
    }
    if (!word.empty() && word != "legacy") {
        log::warn(kLogTarget,
                  "Ignoring unknown speech_backend_override '{}'; using auto-detected backend",
                  word);
    }
    return stt::SpeechBackend::SpeechRuntime;
}

std::string_view backend_name(stt::SpeechBackend backend) {
    return backend == stt::SpeechBackend::MlxAudio ? "MlxAudio" : "LegacyPythonRuntime";
}

SettingsSource reading(const settings::SettingsCopy& settings) {
    // Holds a reference, not a copy, so each call sees the settings of that moment.
    return [&settings] { return *settings; };
}

LocalSidecarManager::LocalSidecarManager(stt::SpeechBackend backend, stt::servers::Sleeper sleep,
                                         SettingsSource settings,
                                         std::shared_ptr<platform::EventSink> events)
    : backend_(backend),
      sleep_(std::move(sleep)),
      settings_(std::move(settings)),
      events_(std::move(events)) {}

LocalSidecarManager::~LocalSidecarManager() {
    stop();
}

std::uint16_t LocalSidecarManager::backend_port() const {
    return backend_ == stt::SpeechBackend::MlxAudio ? mlx_audio_listen_port()
                                                    : speech_runtime_listen_port();
}

settings::AppSettings LocalSidecarManager::settings() const {
    return settings_ ? settings_() : settings::AppSettings{};
}

std::optional<std::uint32_t> LocalSidecarManager::held_child_pid() const {
    std::lock_guard lock(slot_mutex_);
    if (!child_) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(child_->process.pid());
}

// The child is moved out under the lock and killed after it is released, so held_child_pid does
// not wait for the reaping. A second call finds the slot empty and does nothing.
void LocalSidecarManager::stop() {
    std::optional<stt::servers::ServerChild> child;
    {
        std::lock_guard lock(slot_mutex_);
        child.swap(child_);
    }
    if (child) {
        log::info(kLogTarget, "Stopping {} sidecar", backend_name(child_backend_));
        child->process.kill_and_reap();
    }
}

std::expected<void, std::string> LocalSidecarManager::free_sidecar_port(std::uint16_t port) {
    stop();
    // Between stop() and this look another thread may have put a new child in the slot; its pid is
    // passed on so that it is not taken for an orphan.
    std::optional<pid_t> started_meanwhile;
    {
        std::lock_guard lock(slot_mutex_);
        if (child_) {
            started_meanwhile = child_->process.pid();
        }
    }
    return free_port_of_orphans(port, started_meanwhile,
                                own_server_rule(find_speech_runtime_checkout(settings())), sleep_);
}

bool LocalSidecarManager::own_server_healthy(bool (*probe)(), std::uint16_t port) const {
    // The probe comes first, so the listener lookup is spared when nothing answers.
    if (!probe()) {
        return false;
    }
    const auto pid = held_child_pid();
    return pid && llm::local_llm::port_listener_belongs_to(static_cast<pid_t>(*pid), port);
}

// With nobody listening, this returns without calling stop(), so the slot is left as it is.
std::expected<void, std::string> LocalSidecarManager::free_port_when_taken(std::uint16_t port) {
    if (stt::servers::list_port_listeners(port).empty()) {
        return {};
    }
    return free_sidecar_port(port);
}

std::expected<void, std::string> LocalSidecarManager::ensure_mlx_audio_running() {
    std::lock_guard lock(mutex());
    return ensure_backend_ready();
}

std::expected<void, std::string> LocalSidecarManager::ensure_backend_ready() {
    const bool mlx_audio = backend_ == stt::SpeechBackend::MlxAudio;
    const auto port = backend_port();
    const bool healthy =
        own_server_healthy(mlx_audio ? probe_mlx_audio_models : post_listen_prepare, port);
    if (mlx_audio) {
        // Must be read before ensure_mlx_audio_venv, which applies the patches itself; afterwards
        // the old state can no longer be told.
        const bool patched_before = mlx_audio_patches_applied();
        if (auto python = ensure_mlx_audio_venv(events_.get()); !python) {
            return std::unexpected(std::move(python.error()));
        }
        if (healthy) {
            // Only a change from unpatched to patched calls for a restart. If the patches were
            // there before, the server already runs with them; if they are still not there, a
            // restart would load the same code.
            if (patched_before || !mlx_audio_patches_applied()) {
                return {};
            }
            // The running server still executes the code from before the patches.
            log::info(kLogTarget,
                      "Restarting mlx-audio sidecar after applying required runtime patches");
            if (auto freed = free_sidecar_port(port); !freed) {
                return freed;
            }
            return start_mlx_audio();
        }
    } else if (healthy) {
        return {};
    }
    if (auto freed = free_port_when_taken(port); !freed) {
        return freed;
    }
    return mlx_audio ? start_mlx_audio() : start_speech_runtime();
}

// Checks health twice: first without the start lock, so that a running server costs no waiting,
// then under it, because another thread may have started the server while this one waited.
std::expected<void, std::string> LocalSidecarManager::ensure_speech_runtime_running() {
    const auto port = speech_runtime_listen_port();
    if (own_server_healthy(post_listen_prepare, port)) {
        return {};
    }
    std::lock_guard lock(mutex());
    if (own_server_healthy(post_listen_prepare, port)) {
        return {};
    }
    if (!stt::servers::list_port_listeners(port).empty()) {
        log::info(kLogTarget,
                  "Stopping non-speech-runtime listener to make room for the speech-runtime");
        // A listener that is not ours makes this fail, and then no start is tried.
        if (auto freed = free_sidecar_port(port); !freed) {
            return freed;
        }
    }
    return start_speech_runtime();
}

std::expected<bool, std::string> LocalSidecarManager::try_ensure_backend() {
    const bool mlx_audio = backend_ == stt::SpeechBackend::MlxAudio;
    const auto probe = mlx_audio ? probe_mlx_audio_models : post_listen_prepare;
    if (probe()) {
        // An answering mlx-audio server still goes through the full check, since its environment
        // may need a rebuild or patches.
        if (mlx_audio) {
            if (auto ready = ensure_mlx_audio_running(); !ready) {
                return std::unexpected(std::move(ready.error()));
            }
        }
        return true;
    }
    // Asked before the lock so that a back end that is not installed returns at once, without
    // waiting for a start in progress.
    if (!backend_installed()) {
        return false;
    }
    std::lock_guard lock(mutex());
    // Probe and installation are looked at again, as both may have changed during the wait for the
    // lock. From here ensure_backend_ready is called directly, because ensure_mlx_audio_running
    // would take the same lock again.
    if (probe()) {
        if (mlx_audio) {
            if (auto ready = ensure_backend_ready(); !ready) {
                return std::unexpected(std::move(ready.error()));
            }
        }
        return true;
    }
    if (!backend_installed()) {
        return false;
    }
    if (auto ready = ensure_backend_ready(); !ready) {
        return std::unexpected(std::move(ready.error()));
    }
    return true;
}

bool LocalSidecarManager::backend_installed() const {
    if (backend_ == stt::SpeechBackend::MlxAudio) {
        const auto venv = mlx_audio_venv_dir();
        return (venv && path_exists(*venv / "bin" / "python")) ||
               stt::servers::find_mlx_audio_python().has_value();
    }
    return find_speech_runtime_checkout(settings()).has_value();
}

std::expected<void, std::string> LocalSidecarManager::start_speech_runtime() {
    // One reading of the settings serves both the checkout and the model store, so a change in
    // between cannot mix the two.
    const auto current = settings();
    const auto root = find_speech_runtime_checkout(current);
    if (!root) {
        return std::unexpected(std::string("Speech runtime is not installed yet."));
    }
    const auto python = runtime_python_path(*root);
    if (!python) {
        return std::unexpected(
            fmt::format("Speech runtime Python environment is missing from {}", root->string()));
    }
    if (!path_exists(*python)) {
        return std::unexpected(
            fmt::format("Speech runtime venv not found at {}", python->string()));
    }
    log::info(kLogTarget, "Starting Speech runtime sidecar from {}", root->string());
    const auto store = tts_model_store_dir(current);
    const auto data_dir = core::app_data_dir();
    if (!data_dir) {
        return std::unexpected(
            fmt::format("Failed to resolve app data dir for Speech runtime: {}", data_dir.error()));
    }
    const auto port = speech_runtime_listen_port();
    std::vector<std::pair<std::string, std::string>> environment{
        {"SPEECH_RUNTIME_PORT", std::to_string(port)},
        {"SPEECH_MODEL_STORE", store ? store->string() : std::string()},
        {"SPEECH_RUNTIME_STATE_DIR", (*data_dir / "speech-runtime").string()},
        {"SPEECH_VOICE_PROFILES_DIR", (*data_dir / "tts" / "profiles").string()},
    };
    // The fallback prompt is optional: without the file the variable is left out and the server
    // starts all the same.
    if (const auto prompt =
            core::resolve_resource_path("resources/python/mlx_csm_default_prompt.wav");
        prompt && path_exists(*prompt)) {
        environment.emplace_back("WIM_DAX_TTS_FALLBACK_PROMPT", prompt->string());
    }
    return start_and_wait({.label = "Speech runtime",
                           .drain = "speech-runtime",
                           .probe = post_listen_prepare,
                           .port = port,
                           .attempts = 120,
                           .seconds = 60,
                           .program = *python,
                           .arguments = {"-m", "runtime.app"},
                           .working_dir = *root,
                           .environment = std::move(environment)});
}

std::expected<void, std::string> LocalSidecarManager::start_mlx_audio() {
    // This can be called without ensure_backend_ready, so it makes sure of the environment itself;
    // after that method the environment is normally current and is reused.
    const auto python = ensure_mlx_audio_venv(events_.get());
    if (!python) {
        return std::unexpected(python.error());
    }
    // Two steps up from <venv>/bin/python is <venv>, which becomes the server's working folder.
    const fs::path venv = python->parent_path().parent_path();
    if (venv.empty()) {
        return std::unexpected(
            std::string("Failed to resolve mlx-audio virtual environment root."));
    }
    log::info(kLogTarget, "Starting mlx-audio sidecar from {}", venv.string());
    const auto port = mlx_audio_listen_port();
    return start_and_wait({.label = "mlx-audio sidecar",
                           .drain = "mlx-audio",
                           .probe = probe_mlx_audio_models,
                           .port = port,
                           .attempts = 60,
                           .seconds = 30,
                           .program = *python,
                           .arguments = {"-m", "mlx_audio.server", "--port", std::to_string(port)},
                           .working_dir = venv,
                           .environment = {{"PYTHONUNBUFFERED", "1"}}});
}

std::expected<void, std::string> LocalSidecarManager::start_and_wait(ServerStart start) {
    auto child = stt::servers::spawn_server_child(start.program, std::move(start.arguments),
                                                  std::move(start.environment), start.drain,
                                                  start.working_dir);
    if (!child) {
        return std::unexpected(fmt::format("Failed to start {}: {}", start.label, child.error()));
    }
    {
        std::lock_guard lock(slot_mutex_);
        // Stored before the first probe, since own_server_healthy compares the port's listener
        // with this slot. It also lets stop() end a server that is still starting.
        child_ = std::move(*child);
        // The label decides which back end is recorded, and stop() names that one in its log line;
        // a new wording of the label must be changed here too.
        child_backend_ = start.label == "Speech runtime" ? stt::SpeechBackend::SpeechRuntime
                                                         : stt::SpeechBackend::MlxAudio;
    }
    for (int attempt = 1; attempt <= start.attempts; ++attempt) {
        // The pause comes before the probe, as a server just started cannot answer yet.
        sleep_(kAttemptPause);
        if (own_server_healthy(start.probe, start.port)) {
            log::info(kLogTarget, "{} is healthy (attempt {})", start.label, attempt);
            return {};
        }
    }
    // Reached when every attempt has failed. The slot may be empty by now if stop() ran during the
    // wait, and then the general timeout message below is returned.
    std::lock_guard lock(slot_mutex_);
    if (child_) {
        auto ended = child_->process.try_wait();
        if (ended && *ended) {
            // The tail belongs to the child in the slot, so it has to be read before the reset.
            // Emptying the slot keeps held_child_pid from reporting the pid of an ended process.
            const std::string tail =
                process::stderr_tail_after_exit(child_->stderr_tail, kStderrChars);
            const std::string status = (*ended)->text();
            child_.reset();
            return std::unexpected(
                fmt::format("{} exited with {}. Stderr: {}", start.label, status, tail));
        }
    }
    // A child that is still running stays in the slot: a slow server can be found healthy by a
    // later call, and stop() can still end it.
    return std::unexpected(fmt::format("{} started but did not become healthy within {} seconds.",
                                       start.label, start.seconds));
}

}  // namespace wim_dax::tts::sidecar
