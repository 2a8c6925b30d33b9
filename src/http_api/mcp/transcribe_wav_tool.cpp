/*
 * Runs the transcription tool. The Base64 text is taken out of the arguments, decoded and turned
 * into samples, with the size checked before and after decoding; only then is the manager looked
 * up and the transcription run through run_blocking. The large text is moved from step to step
 * rather than copied, and refusals come back as failure texts.
 */
#include "http_api/mcp/transcribe_wav_tool.h"

#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "history/json_fields.h"
#include "http_api/body_decoder.h"
#include "http_api/file_transcription_source.h"
#include "http_api/mcp/strict_base64.h"
#include "http_api/route_state.h"
#include "http_api/wav_upload.h"
#include "platform/json/json_value_source.h"
#include "platform/tasks/blocking_call.h"
#include "platform/tasks/task_runtime.h"

namespace wim_dax::http_api::mcp {
namespace {

// The arguments are checked by the reader, then the text is moved out of them.
std::expected<std::string, std::string> decode_args(nlohmann::json& arguments) {
    const history::JsonField fields[] = {
        {"audio_base64", true, [](json::JsonSource& source) -> json::ReadResult<void> {
             // Only the type is checked and the string is then skipped, so this reader makes no
             // copy of a large recording.
             if (auto kind = json::expect_kind(source, json::JsonSource::Kind::String, "a string");
                 !kind) {
                 return kind;
             }
             return source.skip_value();
         }}};
    json::JsonValueSource source(arguments);
    if (auto read = read_record(source, fields, "struct TranscribeWavToolArgs"); !read) {
        return std::unexpected("Invalid wim_dax.transcribe_wav arguments: " + read.error());
    }
    // The record may also come as an array, whose first element is then the field. get_ref throws
    // on a value that is not a string, which the read above rules out, so the read has to come
    // first.
    auto& text = arguments.is_array() ? arguments[0] : arguments["audio_base64"];
    return std::move(text.get_ref<std::string&>());
}

std::string too_large() {
    return fmt::format("WAV payload is too large for wim_dax.transcribe_wav; limit is {} MB.",
                       kMaxWavPayloadBytes / (1024 * 1024));
}

// The recording as 16 kHz mono samples; every refusal comes before any transcription. The
// text is let go once decoded.
std::expected<stt::SharedSamples, std::string> recording_samples(std::string base64) {
    if (base64.size() > kMaxWavPayloadBase64) {
        return std::unexpected(too_large());
    }
    const auto bytes = decode_base64_strict(base64);
    // Swapping with a temporary gives the buffer back before the samples are built; clear() may
    // keep the capacity.
    std::string().swap(base64);
    if (!bytes) {
        return std::unexpected("audio_base64 is not valid base64: " + bytes.error());
    }
    // The encoded length alone does not settle the byte count: the last four characters hold one,
    // two or three bytes, depending on the padding.
    if (bytes->size() > kMaxWavPayloadBytes) {
        return std::unexpected(too_large());
    }
    return wav_upload_samples(*bytes);
}

}  // namespace

ToolResult transcribe_wav_tool(RouteState& state, nlohmann::json arguments) {
    auto base64 = decode_args(arguments);
    if (!base64) {
        return std::unexpected(base64.error());
    }
    auto samples = recording_samples(std::move(*base64));
    if (!samples) {
        return std::unexpected(std::move(samples.error()));
    }
    const auto source = state.managers().file_transcription.lock();
    auto manager = source ? source->resolve_file_transcription_manager() : nullptr;
    if (!manager) {
        return std::unexpected(std::string("TranscriptionManager is unavailable."));
    }
    // The pointer from lock() is a temporary that lives to the end of this statement, so a runtime
    // found here stays alive during the call. The lambda owns what it uses, and the settings are
    // read here, before run_blocking is entered.
    auto transcribed = tasks::run_blocking(
        state.managers().runtime.lock().get(),
        [manager = std::move(manager), samples = std::move(*samples), settings = state.settings()] {
            return transcribe_with_stored_settings(*manager, samples, settings);
        });
    // Two results are nested: the outer one tells whether the task itself ran through, the inner
    // one whether the transcription succeeded.
    if (!transcribed) {
        return std::unexpected("transcription task failed: " + transcribed.error());
    }
    if (!*transcribed) {
        return std::unexpected(std::move(transcribed->error()));
    }
    return pretty_text_result(transcript_json(**transcribed));
}

}  // namespace wim_dax::http_api::mcp
