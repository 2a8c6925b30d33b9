/*
 * Turns one chunk of text into an audio file. The chunk is copied into a request with its model
 * and tuning adjusted to the provider, posted to the speech runtime, and the returned bytes are
 * saved under a temporary name whose extension comes from the media type or the bytes.
 * Cancellation is checked before the request and again after the save, and a failed call hands
 * back no path.
 */
#include "tts/runtime/runtime_render.h"

#include "platform/posix/private_file.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "tts/runtime/runtime_protocol.h"
#include "tts/speech_model_tables.h"
#include "tts/speech_resolution.h"
#include "tts/speech_runtime_url.h"
#include "tts/temp_audio.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Worded like the message in runtime_protocol.cpp, so a cancellation reads the same wherever it is
// noticed.
constexpr std::string_view kCancelled = "Story rendering was cancelled.";

struct MediaExtension {
    std::string_view media_type;
    std::string_view extension;
};
// The media types must be in lower case here, since the lookup lowers the received type before
// comparing.
constexpr MediaExtension kMediaExtensions[] = {
    {"audio/mp3", "mp3"},   {"audio/mpeg", "mp3"},    {"audio/wav", "wav"},
    {"audio/wave", "wav"},  {"audio/x-wav", "wav"},   {"audio/mp4", "m4a"},
    {"audio/m4a", "m4a"},   {"audio/x-m4a", "m4a"},   {"audio/ogg", "ogg"},
    {"audio/flac", "flac"}, {"audio/x-flac", "flac"},
};

// Each length test makes sure the next comparison has enough bytes. "ID3" needs three and "RIFF"
// four; "ftyp" is looked for at offset 4 and only from nine bytes up. Ogg and FLAC data are not
// recognised here and give "bin".
std::string_view extension_of_bytes(std::string_view bytes) {
    if (bytes.size() < 3) {
        return "bin";
    }
    if (bytes.starts_with("ID3")) {
        return "mp3";
    }
    if (bytes.size() == 3) {
        return "bin";
    }
    if (bytes.starts_with("RIFF")) {
        return "wav";
    }
    if (bytes.size() < 9) {
        return "bin";
    }
    return bytes.substr(4, 4) == "ftyp" ? "m4a" : "bin";
}

std::optional<std::string> runtime_model(std::string_view provider,
                                         const std::optional<std::string>& model) {
    // A model found in the MLX table is sent as its repository id; an unlisted one, or one of
    // another provider, goes out unchanged.
    if (model && is_mlx_tts_provider(provider)) {
        if (const auto* row = find_mlx_tts_model(*model)) {
            return std::string(row->repo_id);
        }
    }
    return model;
}

std::expected<fs::path, std::string> save_audio(const RuntimeAudio& audio) {
    const auto path =
        temp_audio_path("wim-dax-sidecar", speech_audio_extension(audio.media_type, audio.bytes));
    if (auto written = posix::write_new_private_file(path, audio.bytes); !written) {
        return std::unexpected("Failed to save sidecar audio: " + written.error());
    }
    return path;
}

}  // namespace

std::string_view speech_audio_extension(const std::optional<std::string>& media_type,
                                        std::string_view bytes) {
    if (media_type) {
        // Parameters and case are ignored: "Audio/MPEG; rate=24000" is looked up as "audio/mpeg"
        // and gives "mp3". Without a semicolon, find returns npos and the whole value is used. An
        // unlisted type falls through to the bytes.
        const auto type = text::to_lower_ascii(
            text::trim(std::string_view(*media_type).substr(0, media_type->find(';'))));
        for (const auto& row : kMediaExtensions) {
            if (row.media_type == type) {
                return row.extension;
            }
        }
    }
    return extension_of_bytes(bytes);
}

std::expected<fs::path, std::string> synthesize_with_speech_runtime(
    const RuntimeChunk& chunk, const std::shared_ptr<std::atomic<bool>>& cancel) {
    if (cancel && cancel->load()) {
        return std::unexpected(std::string(kCancelled));
    }
    const auto label = describe_speech_target(chunk.provider_id, chunk.model_id);
    // An explicit voice_id wins over the id of the chunk's voice.
    RuntimeSpeechRequest request{
        .text = std::string(chunk.text),
        .provider_id = std::string(chunk.provider_id),
        .model = runtime_model(chunk.provider_id, chunk.model_id),
        .voice = chunk.voice_id ? chunk.voice_id
                                : (chunk.voice ? std::optional(chunk.voice->id) : std::nullopt),
        .locale = chunk.locale,
        .profile_id = chunk.voice_profile_id,
        .tuning = chunk.tuning};
    // Works on the request's own copy, so the caller's tuning keeps its values.
    request.tuning.normalize(chunk.provider_id);
    auto audio =
        post_speech_request(speech_endpoint_url(), request, label, kSpeechRequestLimit, cancel);
    if (!audio) {
        return std::unexpected(std::move(audio.error()));
    }
    auto path = save_audio(*audio);
    // The caller learns the path only on success, so a file saved just before a cancellation has
    // to be removed here.
    if (path && cancel && cancel->load()) {
        std::error_code ignored;
        fs::remove(*path, ignored);
        return std::unexpected(std::string(kCancelled));
    }
    return path;
}

}  // namespace wim_dax::tts
