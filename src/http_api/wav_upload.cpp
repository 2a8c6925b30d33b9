#include "http_api/wav_upload.h"

#include <memory>
#include <vector>

#include "audio_toolkit/wav_samples.h"
#include "file_transcription/resample.h"
#include "file_transcription/transcription_json.h"

namespace wim_dax::http_api {

std::expected<stt::SharedSamples, std::string> wav_upload_samples(
    std::span<const std::byte> bytes) {
    auto wav = audio_toolkit::read_wav_bytes_samples(bytes);
    if (!wav) {
        return std::unexpected(std::move(wav.error()));
    }
    if (wav->sample_rate != 16000) {
        wav->samples = file_transcription::resample_to_16k(wav->samples, wav->sample_rate);
    }
    return std::make_shared<const std::vector<float>>(std::move(wav->samples));
}

nlohmann::ordered_json transcript_json(const stt::TranscriptionOutput& output) {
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
