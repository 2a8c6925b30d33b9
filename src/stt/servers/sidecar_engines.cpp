/*
 * Builds engines that pass recordings to a local recognition server, choosing the server by the
 * model's engine type. An mlx-audio engine shares one server with others and holds a registered
 * use of its model, which its destructor gives up. A Gemma or Higgs engine owns a record of its
 * server, either a running one that was recognised or a child launched during the build. The
 * builder prepares server and model first and creates the engine last, so a failed build leaves no
 * engine behind.
 */
#include "stt/servers/sidecar_engines.h"

#include <charconv>
#include <cstdlib>
#include <mutex>

#include <fmt/core.h>

#include "models/sidecar/hugging_face_token.h"
#include "platform/log/log.h"
#include "stt/engine_construction.h"
#include "stt/servers/gemma_venv.h"
#include "stt/servers/mlx_audio_client.h"
#include "stt/servers/mlx_model_source.h"
#include "stt/servers/mlx_model_usage.h"
#include "stt/servers/restart_rule.h"
#include "stt/servers/wire_audio.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt::servers {
namespace {

using models::EngineType;
constexpr std::string_view kNoHiggsEnvironment =
    "The speech-analysis environment that Higgs audio runs in is not available.";
using BuildResult = std::expected<std::unique_ptr<SidecarEngine>, SidecarBuildError>;

// Accepts only a whole decimal number from 1 to 65535. "8028" gives 8028; "0", "70000", "80a", "
// 8028" and an empty value give nothing, and the caller then keeps its default.
std::optional<std::uint16_t> port_from(const char* variable) {
    const char* text = std::getenv(variable);
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string_view value(text);
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (error != std::errc() || end != value.data() + value.size() || port == 0) {
        return std::nullopt;
    }
    return port;
}

// `report` is passed on in the error; in this builder only a failed mlx-audio preload sets it.
std::unexpected<SidecarBuildError> failure(std::string message, bool report = false) {
    return std::unexpected(SidecarBuildError{std::move(message), report});
}

// Takes over a model use that the builder has already registered, so each engine must give up
// exactly the one use it was handed.
class MlxAudioEngine final : public SidecarEngine {
public:
    MlxAudioEngine(std::string base_url, MlxModelUse use, std::function<SidecarManager*()> sidecar)
        : base_url_(std::move(base_url)), use_(std::move(use)), sidecar_(std::move(sidecar)) {}
    ~MlxAudioEngine() override {
        // Idle release starts only when giving up the use returns true; otherwise the model is
        // left alone.
        if (release_mlx_model_use(use_)) {
            start_idle_release(base_url_, use_.model);
        }
    }

    std::expected<std::string, std::string> transcribe(std::span<const float> samples) override {
        // The manager is asked for at each call instead of being kept as a pointer. Without a
        // lookup function, null is passed.
        return mlx_audio_transcribe_with_recovery(base_url_, use_.model, samples,
                                                  sidecar_ ? sidecar_() : nullptr);
    }
    std::expected<void, std::string> release_model() override {
        return release_mlx_engine_model(base_url_, use_);
    }

private:
    std::string base_url_;
    MlxModelUse use_;
    std::function<SidecarManager*()> sidecar_;
};

// A started server ends with its engine; a reused one keeps running.
class AudioServerEngine final : public SidecarEngine {
public:
    AudioServerEngine(AudioServerRecord record, AudioServerContext context)
        : record_(std::move(record)), context_(std::move(context)) {}
    ~AudioServerEngine() override { kill_audio_child(record_); }

    std::expected<std::string, std::string> transcribe(std::span<const float> samples) override {
        // Encoded once, because the retry below sends the same bytes again.
        auto wav = encode_wav(samples);
        if (!wav) {
            return std::unexpected(std::move(wav.error()));
        }
        auto text = audio_transcription_request(record_, *wav);
        // Three results go back unchanged: a success, any Gemma error, and a Higgs error that the
        // restart rule does not count as a dead server.
        if (text || record_.family == AudioFamily::Gemma ||
            !is_restart_worthy_error(text.error())) {
            return text;
        }
        log::warn(kTranscriptionLog,
                  "Higgs audio transcription request failed; restarting sidecar before one retry: "
                  "{}",
                  text.error());
        // The old child goes first, since the new server is launched from the same record and
        // needs the same port.
        kill_audio_child(record_);
        if (auto launched = launch_audio_server(record_, context_); !launched) {
            return std::unexpected(
                fmt::format("Failed to restart Higgs audio sidecar after request failure: {}",
                            launched.error()));
        }
        // The only retry: a second failure is returned, whatever its kind, so a server that keeps
        // dying cannot cause a restart loop.
        text = audio_transcription_request(record_, *wav);
        if (!text) {
            return std::unexpected(
                fmt::format("Higgs audio transcription request failed after sidecar restart: {}",
                            text.error()));
        }
        return text;
    }

private:
    AudioServerRecord record_;
    AudioServerContext context_;
};

class ServerEngineBuilder final : public SidecarEngineBuilder {
public:
    // Fills in missing interpreter sources, so that build_audio_server can call either one without
    // testing it. The Higgs default always fails with a fixed message.
    explicit ServerEngineBuilder(SidecarEngineOptions options) : options_(std::move(options)) {
        if (!options_.gemma_python) {
            options_.gemma_python = [](SidecarManager&) { return ensure_gemma_audio_venv(); };
        }
        if (!options_.higgs_python) {
            options_.higgs_python = [](SidecarManager&) {
                return std::unexpected(std::string(kNoHiggsEnvironment));
            };
        }
    }

    BuildResult build(SidecarManager& sidecar, std::string_view model_id,
                      const models::ModelInfo& model) override {
        switch (model.engine_type) {
            case EngineType::MlxAudioStt:
                return build_mlx_audio(sidecar, model_id);
            case EngineType::GemmaAudioStt:
                return build_audio_server(AudioFamily::Gemma, sidecar, model_id);
            // Every engine type other than the two above is treated as Higgs, so a new server type
            // needs a case of its own.
            default:
                return build_audio_server(AudioFamily::Higgs, sidecar, model_id);
        }
    }

private:
    std::expected<std::string, std::string> mlx_model_reference(std::string_view model_id) const {
        // A local folder wins when the model is available and its files are ready; otherwise the
        // server is given the repository name mapped to this model.
        if (auto path = check_model_available(*options_.models, model_id);
            path && is_mlx_model_dir_ready(model_id, *path)) {
            return path->string();
        }
        if (auto repo = mlx_stt_repo_for_model(model_id)) {
            return std::string(*repo);
        }
        return std::unexpected(
            fmt::format("No runnable mlx-audio model mapping found for {}", model_id));
    }

    BuildResult build_mlx_audio(SidecarManager& sidecar, std::string_view model_id) const {
        if (auto running = sidecar.ensure_mlx_audio_running(); !running) {
            return failure(std::move(running.error()));
        }
        auto reference = mlx_model_reference(model_id);
        if (!reference) {
            return failure(std::move(reference.error()));
        }
        const std::string& base_url = options_.endpoints.mlx_audio_url;
        MlxModelUse use{*reference, false};
        // Held across registration, preload and clean-up, so that another holder of this lock
        // never meets a use whose load is still undecided.
        std::unique_lock lock(mlx_audio_lock());
        register_mlx_model_use(use);
        if (auto preloaded = preload_mlx_audio_model(base_url, use.model); !preloaded) {
            // The failed use is taken back, and the model is unloaded only if that returns true.
            // An unload error is merely logged, so the caller still gets the preload error that
            // caused it.
            if (release_mlx_model_use(use)) {
                if (auto unloaded = unload_mlx_audio_model(base_url, use.model); !unloaded) {
                    log::warn(kTranscriptionLog,
                              "Failed to clean up mlx-audio model after preload error: {}",
                              unloaded.error());
                }
            }
            lock.unlock();
            return failure(fmt::format("Failed to preload mlx-audio model {}: {}", model_id,
                                       preloaded.error()),
                           true);
        }
        lock.unlock();
        return std::make_unique<MlxAudioEngine>(base_url, std::move(use), options_.sidecar_manager);
    }

    BuildResult build_audio_server(AudioFamily family, SidecarManager& sidecar,
                                   std::string_view model_id) const {
        const bool gemma = family == AudioFamily::Gemma;
        auto python = gemma ? options_.gemma_python(sidecar) : options_.higgs_python(sidecar);
        if (!python) {
            return failure(std::move(python.error()));
        }
        auto path = check_model_available(*options_.models, model_id);
        if (!path) {
            return failure(std::move(path.error()));
        }
        const std::uint16_t port =
            gemma ? options_.endpoints.gemma_port : options_.endpoints.higgs_port;
        // Only the model id "gemma4-e2b-audio-mlx" in the Gemma family selects mlx-vlm; any other
        // Gemma model, and every Higgs model, runs on transformers.
        AudioServerRecord record{
            .family = family,
            .port = port,
            .base_url = fmt::format("http://127.0.0.1:{}", port),
            .model = path->string(),
            .backend = gemma && model_id == "gemma4-e2b-audio-mlx" ? "mlx-vlm" : "transformers",
            .python = std::move(*python),
            .hf_token = std::nullopt,
            .child = std::nullopt};
        if (auto token = models::sidecar::resolve_hugging_face_token(options_.secrets)) {
            record.hf_token = std::move(token->token);
        }
        // A server recognised as our own is reused: its pid is noted, `child` stays empty and no
        // launch takes place.
        if (const auto server = own_server_pid(record)) {
            record.server_pid = *server;
        } else if (auto launched = launch_audio_server(record, options_.server); !launched) {
            // A launch can fail after its child has started, so the record is cleaned up before it
            // is dropped.
            kill_audio_child(record);
            return failure(std::move(launched.error()));
        }
        return std::make_unique<AudioServerEngine>(std::move(record), options_.server);
    }

    SidecarEngineOptions options_;
};

}  // namespace

ServerEndpoints server_endpoints_from_environment() {
    ServerEndpoints endpoints;
    // An empty URL counts as unset and keeps the default.
    if (const char* url = std::getenv("WIM_DAX_MLX_AUDIO_URL"); url != nullptr && *url != '\0') {
        endpoints.mlx_audio_url = url;
    }
    endpoints.gemma_port = port_from("WIM_DAX_GEMMA_STT_PORT").value_or(endpoints.gemma_port);
    endpoints.higgs_port = port_from("WIM_DAX_HIGGS_STT_PORT").value_or(endpoints.higgs_port);
    return endpoints;
}

std::shared_ptr<SidecarEngineBuilder> sidecar_engine_builder(SidecarEngineOptions options) {
    return std::make_shared<ServerEngineBuilder>(std::move(options));
}

}  // namespace wim_dax::stt::servers
