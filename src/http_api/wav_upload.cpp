/*
 * Turns a client's audio bytes into shared 16 kHz samples, trying the WAV reader first and ffmpeg
 * only for bytes that do not open as RIFF. The WAV result is held throughout, so that its error
 * can still be answered when ffmpeg does no better. The transcript's JSON form is built separately
 * from this.
 */
#include "http_api/wav_upload.h"

#include <memory>
#include <vector>

#include "audio_toolkit/wav_samples.h"
#include "file_transcription/ffmpeg_decoding.h"
#include "file_transcription/processed_output.h"
#include "file_transcription/resample.h"
#include "file_transcription/transcription_json.h"
#include "platform/log/log.h"
#include "platform/posix/memory_file.h"

namespace wim_dax::http_api {
namespace {

// The length is tested first, so fewer than four bytes are not read past their end.
bool is_riff(std::span<const std::byte> bytes) {
    return bytes.size() >= 4 && std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) ==
                                    std::string_view("RIFF");
}

}  // namespace

std::expected<stt::SharedSamples, std::string> wav_upload_samples(
    std::span<const std::byte> bytes) {
    auto wav = audio_toolkit::read_wav_bytes_samples(bytes);
    if (!wav) {
        return std::unexpected(std::move(wav.error()));
    }
    if (wav->samples.empty()) {
        return std::unexpected(std::string(file_transcription::kNoUsableSamples));
    }
    // One second of mono sound at 48000 Hz goes in as 48000 samples and comes out as about 16000.
    if (wav->sample_rate != 16000) {
        wav->samples = file_transcription::resample_to_16k(wav->samples, wav->sample_rate);
    }
    return std::make_shared<const std::vector<float>>(std::move(wav->samples));
}

std::expected<stt::SharedSamples, std::string> audio_upload_samples(
    std::span<const std::byte> bytes) {
    auto wav = wav_upload_samples(bytes);
    // A RIFF file is a WAV file, whose reader says best what is wrong with it.
    if (wav || bytes.empty() || is_riff(bytes)) {
        return wav;
    }
    // The decoder takes a file source and not a buffer, so the bytes are first put into a file
    // held in memory.
    auto file = posix::memory_file(
        "wim-dax-upload",
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Without that file ffmpeg is not tried, and the WAV reader's error is the answer.
    if (!file) {
        return wav;
    }
    const file_access::FileSource upload("upload", std::move(*file));
    auto decoded = file_transcription::decode_audio_with_ffmpeg(
        file_transcription::resolve_ffmpeg_binary(), upload, 16000);
    // Audio that ffmpeg reads but that is too long or holds no numbers is refused for that;
    // bytes it cannot read at all get the WAV reader's reason.
    if (!decoded && decoded.error().starts_with(file_transcription::ffmpeg_audio_label(upload))) {
        return std::unexpected(std::move(decoded.error()));
    }
    // The client gets the WAV reader's message, so ffmpeg's own reason is kept in the log.
    if (!decoded) {
        log::info("wim_dax::http_api", "The upload is neither WAV nor audio ffmpeg reads: {}",
                  decoded.error());
        return wav;
    }
    return std::make_shared<const std::vector<float>>(std::move(*decoded));
}

nlohmann::ordered_json transcript_json(const stt::TranscriptionOutput& output) {
    // Starting from an explicit array makes a transcript without segments give [] and not null.
    auto segments = nlohmann::ordered_json::array();
    for (const auto& segment : output.segments) {
        segments.push_back(file_transcription::timed_segment_json(
            {.text = segment.text, .start_ms = segment.start_ms, .end_ms = segment.end_ms}));
    }
    nlohmann::ordered_json reply;
    reply["text"] = output.text;
    reply["segments"] = std::move(segments);
    return reply;
}

}  // namespace wim_dax::http_api
