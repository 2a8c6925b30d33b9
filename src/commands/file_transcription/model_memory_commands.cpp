/*
 * Answers the settings screens' questions about recognition memory and carries out their unload
 * requests. Load state comes from the main transcription manager, while the memory report combines
 * `ps` readings for this process and the sidecar's child with a live HTTP probe. Figures that
 * cannot be obtained become null instead of failing the command. The handlers share one services
 * struct, in which the file manager and the sidecar may be absent.
 */
#include "commands/file_transcription/model_memory_commands.h"

#include <unistd.h>

#include <charconv>

#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/command_table.h"
#include "commands/file_transcription/transcription_record_fields.h"
#include "models/program_output.h"
#include "platform/http/http_client.h"
#include "platform/text/trim.h"
#include "settings/field/model_unload_timeout.h"

namespace wim_dax::commands::file_transcription {

namespace declared = command_frame::declarations;

namespace {

using Json = nlohmann::ordered_json;
using command_frame::settings_frame::command_answer;

// Takes any type that can be tested and dereferenced. The key stays in the answer with a null
// value, so a page can tell "not measurable" from zero.
Json optional_json(const auto& value) {
    return value ? Json(*value) : Json(nullptr);
}

// A 2xx answer to a short loopback request.
bool answers(const std::string& method, const std::string& url) {
    // The short limits keep a status query from hanging on a dead port: it waits three seconds at
    // most. A proxy is bypassed because the address is on this machine.
    const http::Client client({.connect_timeout = std::chrono::seconds(2),
                               .total_timeout = std::chrono::seconds(3),
                               .follow_redirects = false,
                               .use_proxy = false});
    auto response =
        client.send({.method = method, .url = url, .body = method == "POST" ? "{}" : ""});
    // Integer division keeps the hundreds digit: 204 / 100 is 2 and counts, 301 / 100 is 3 and
    // does not, which fits with redirects not being followed.
    return response && response->status() / 100 == 2;
}

// Without a managed sidecar the MLX address is probed all the same, so the report can say running
// while the pid is null.
bool sidecar_running(const ModelMemoryServices& services) {
    const bool mlx_audio =
        !services.sidecar || services.sidecar->speech_backend() == stt::SpeechBackend::MlxAudio;
    return mlx_audio ? answers("GET", services.mlx_audio_models_url)
                     : answers("POST", services.listen_prepare_url);
}

std::optional<std::uint32_t> held_sidecar_pid(const ModelMemoryServices& services) {
    if (!services.sidecar) {
        return std::nullopt;
    }
    // The pid is copied out under the sidecar's mutex, which is released on return, so the slower
    // `ps` and HTTP calls run without holding it.
    std::lock_guard lock(services.sidecar->mutex());
    return services.sidecar->held_child_pid();
}

ModelLoadStatus model_load_status(const ModelMemoryServices& services) {
    // The guard returned by lock_engine() is a temporary that ends with this statement, so the
    // engine is no longer locked when get_current_model() is called.
    const bool loaded = services.main->lock_engine()->has_value();
    return ModelLoadStatus{.is_loaded = loaded,
                           .current_model = services.main->get_current_model()};
}

Json runtime_memory_status(const ModelMemoryServices& services) {
    // Read once, so that the reported pid and the memory figure refer to the same process.
    const auto pid = held_sidecar_pid(services);
    Json out;
    out["app_rss_mb"] = optional_json(process_rss_mb(static_cast<std::uint32_t>(::getpid())));
    out["sidecar_rss_mb"] = pid ? optional_json(process_rss_mb(*pid)) : Json(nullptr);
    out["sidecar_running"] = sidecar_running(services);
    out["sidecar_pid"] = optional_json(pid);
    return out;
}

}  // namespace

std::optional<double> process_rss_mb(std::uint32_t pid) {
    // The `=` after rss gives the column an empty heading, which leaves just the number in the
    // output. A pid that no longer exists makes `ps` exit with a failure status, handled below.
    const auto run = models::run_program({"ps", "-o", "rss=", "-p", std::to_string(pid)});
    if (!run || run->exit_status != 0) {
        return std::nullopt;
    }
    const std::string text = models::lossy_utf8(run->standard_output);
    // `ps` pads the number and ends it with a newline; from_chars skips no leading blanks, and the
    // check below wants the whole text consumed.
    const auto trimmed = text::trim_ascii(text);
    double kib = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), kib);
    if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size()) {
        return std::nullopt;
    }
    // `ps` reports KiB, so 204800 becomes 200.0 MiB.
    return kib * (1.0 / 1024.0);
}

std::expected<void, std::string> register_model_memory_commands(
    platform::CommandDispatcher& dispatcher, std::shared_ptr<const ModelMemoryServices> services) {
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {command_frame::settings_frame::one_argument<declared::set_model_unload_timeout,
                                                     settings::ModelUnloadTimeout>(
             [services](settings::ModelUnloadTimeout timeout) {
                 services->settings->update_settings([timeout](auto& settings) {
                     settings::field::model_unload_timeout(settings) = timeout;
                 });
                 return std::expected<void, std::string>();
             }),
         command_frame::settings_frame::no_argument<declared::get_model_load_status>(
             [services] { return bindings::write_json_value(model_load_status(*services)); }),
         command_frame::settings_frame::no_argument<declared::get_runtime_memory_status>(
             [services] {
                 return std::expected<Json, std::string>(runtime_memory_status(*services));
             }),
         command_frame::settings_frame::no_argument<declared::unload_model_manually>([services] {
             // The manager for files is optional and is unloaded first; the main one is required,
             // so its model is unloaded on every call.
             if (services->files) {
                 services->files->unload_model();
             }
             services->main->unload_model();
             return std::expected<void, std::string>();
         })});
}

}  // namespace wim_dax::commands::file_transcription
