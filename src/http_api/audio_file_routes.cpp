#include "http_api/audio_file_routes.h"

#include <optional>
#include <string>

#include "file_transcription/audio_cleanup.h"
#include "file_transcription/audio_enhancement.h"
#include "file_transcription/media_paths.h"
#include "file_transcription/transcription_json.h"
#include "http_api/audio_file_transcriber.h"
#include "http_api/caller_audio_file.h"
#include "http_api/failure_status.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "platform/file_access/caller_files.h"
#include "platform/json/json_text.h"
#include "platform/tasks/task_runtime.h"
#include "platform/text/trim.h"

namespace wim_dax::http_api {
namespace {

namespace files = file_transcription;

constexpr std::string_view kPathRequired = "Audio file path is required.";

struct AudioFileBody {
    std::string path;
    std::optional<std::string> output_path;
    std::optional<files::EnhanceAudioOptions> options;
    std::optional<file_access::FileSource> input;  // once checked: the file the job reads
};

json::ReadResult<std::optional<files::EnhanceAudioOptions>> read_optional_options(
    json::JsonSource& source) {
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == json::JsonSource::Kind::Null) {
        if (auto taken = source.take_null(); !taken) {
            return std::unexpected(taken.error());
        }
        return std::nullopt;
    }
    return files::read_enhance_audio_options(source);
}

// The body, the token, then the path trimmed; `with_options` reads the enhance route's third
// field.
std::expected<AudioFileBody, ApiResponse> read_audio_file_body(const ApiRequest& request,
                                                               bool with_options) {
    AudioFileBody body;
    const history::JsonField fields[] = {
        {"path", true, history::into(body.path, history::read_json_string)},
        {"output_path", false, history::into(body.output_path, history::read_json_optional_string)},
        {"options", false, history::into(body.options, read_optional_options)}};
    if (auto allowed = read_guarded_body(request, std::span(fields).first(with_options ? 3 : 2));
        !allowed) {
        return std::unexpected(allowed.error());
    }
    body.path = std::string(text::trim(body.path));
    if (body.path.empty()) {
        return std::unexpected(api_error(400, kPathRequired));
    }
    return body;
}

// The body with its audio file checked and opened.
std::expected<AudioFileBody, ApiResponse> read_checked_audio_body(const ApiRequest& request,
                                                                  bool with_options) {
    auto body = read_audio_file_body(request, with_options);
    if (!body) {
        return body;
    }
    auto admitted = file_access::check_input_file(body->path, kCallerAudioFile);
    if (!admitted) {
        return std::unexpected(api_error(400, admitted.error()));
    }
    body->input = std::move(*admitted);
    return body;
}

// The clean-up and enhancement jobs read an audio file and write a WAV file.
std::expected<AudioFileBody, ApiResponse> read_audio_job_body(const ApiRequest& request,
                                                              bool with_options) {
    auto body = read_checked_audio_body(request, with_options);
    if (!body) {
        return body;
    }
    if (body->output_path) {
        if (auto admitted =
                file_access::check_output_file(*body->output_path, file_access::kWavOutputFile);
            !admitted) {
            return std::unexpected(api_error(400, admitted.error()));
        }
    }
    return body;
}

}  // namespace

ApiResponse audio_transcribe_file_route(const ApiRequest& request) {
    const auto body = read_checked_audio_body(request, false);
    if (!body) {
        return body.error();
    }
    const auto transcriber = request.state.managers().audio_files.lock();
    if (!transcriber) {
        return api_error(503, kNoSidecarManager);
    }
    const auto result = transcriber->transcribe_file(*body->input);
    if (!result) {
        return api_error(result.error().status, result.error().message);
    }
    return json_response(json::dump_json_text(files::transcription_file_result_json(*result)));
}

ApiResponse audio_clean_route(const ApiRequest& request) {
    auto body = read_audio_job_body(request, false);
    if (!body) {
        return body.error();
    }
    const auto result = files::clean_audio_file(
        request.state.managers().runtime.lock().get(), std::move(*body->input),
        std::move(body->output_path), files::OutputOwner::Caller);
    if (!result) {
        return failure_response(result.error(), kUnreadableAudio);
    }
    nlohmann::ordered_json reply;
    reply["output_path"] = result->output_path;
    reply["duration_ms"] = result->duration_ms;
    return json_response(json::dump_json_text(reply));
}

ApiResponse audio_enhance_route(const ApiRequest& request) {
    auto body = read_audio_job_body(request, true);
    if (!body) {
        return body.error();
    }
    const auto result = files::enhance_audio_file(
        request.state.managers().runtime.lock().get(), std::move(*body->input),
        std::move(body->output_path), std::move(body->options), files::OutputOwner::Caller);
    if (!result) {
        return failure_response(result.error(), kUnreadableAudio);
    }
    nlohmann::ordered_json reply;
    reply["output_path"] = result->output_path;
    reply["sample_rate"] = result->sample_rate;
    reply["duration_ms"] = result->duration_ms;
    reply["model"] = result->model;
    return json_response(json::dump_json_text(reply));
}

}  // namespace wim_dax::http_api
