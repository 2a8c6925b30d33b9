/*
 * Takes an uploaded recording through decoding to a transcript, with each step answering its own
 * error before the next begins. Decoding is done in the handler itself, while the transcription
 * goes through run_blocking with all it needs captured in the closure.
 */
#include "http_api/transcribe_upload_route.h"

#include <span>

#include "http_api/file_transcription_source.h"
#include "http_api/multipart_form.h"
#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "http_api/wav_upload.h"
#include "platform/json/json_text.h"
#include "platform/tasks/blocking_call.h"
#include "platform/tasks/task_runtime.h"

namespace wim_dax::http_api {
namespace {

constexpr std::string_view kMultipartError = "Error parsing `multipart/form-data` request";

ApiResponse invalid_boundary() {
    return ApiResponse{.status = 400,
                       .body = "Invalid `boundary` for `multipart/form-data` request",
                       .content_type = "text/plain; charset=utf-8"};
}

}  // namespace

ApiResponse transcribe_upload(const ApiRequest& request) {
    // The boundary is judged before the token, so a request that lacks both gets the 400 and not
    // the 401.
    const auto boundary = multipart_boundary(header_value(request.headers, "Content-Type"));
    if (!boundary) {
        return invalid_boundary();
    }
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    // The result has two levels: the outer one fails when the body cannot be parsed, and the inner
    // one is empty when no part is named "file".
    const auto part = first_multipart_part(request.body, *boundary, "file");
    if (!part) {
        return api_error(400, std::string(part.error() == MultipartFailure::NextPart
                                              ? "invalid multipart upload: "
                                              : "failed to read file field: ") +
                                  std::string(kMultipartError));
    }
    if (!*part) {
        return api_error(400, "missing 'file' multipart field");
    }
    const std::string_view bytes = **part;
    auto samples = audio_upload_samples(std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!samples) {
        return api_error(400, "could not decode WAV upload: " + samples.error());
    }
    // A source that is gone and a source without a manager both end in the 503. This comes after
    // decoding, so a bad upload gets its 400 even then.
    const auto source = request.state.managers().file_transcription.lock();
    auto manager = source ? source->resolve_file_transcription_manager() : nullptr;
    if (!manager) {
        return api_error(503, "TranscriptionManager not ready");
    }
    // The locked runtime is a temporary that lives until this statement ends, which keeps the raw
    // pointer valid for the call. Manager and samples are moved into the closure and must not be
    // used afterwards.
    auto transcribed =
        tasks::run_blocking(request.state.managers().runtime.lock().get(),
                            [manager = std::move(manager), samples = std::move(*samples),
                             settings = request.state.settings()] {
                                return transcribe_with_stored_settings(*manager, samples, settings);
                            });
    // The outer failure is the task's, the inner one the transcription's own.
    if (!transcribed) {
        return api_error(500, "task join: " + transcribed.error());
    }
    if (!*transcribed) {
        return api_error(500, transcribed->error());
    }
    return json_response(json::dump_json_text(transcript_json(**transcribed)));
}

}  // namespace wim_dax::http_api
