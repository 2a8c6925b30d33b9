#include "file_transcription/file_transcription_job.h"

#include <malloc.h>

#include <fmt/core.h>

#include "audio_toolkit/wav_samples.h"
#include "file_transcription/ffmpeg_decoding.h"
#include "file_transcription/processed_output.h"
#include "file_transcription/resample.h"
#include "file_transcription/transcript_rules.h"
#include "history/speech_analysis_services.h"
#include "platform/log/log.h"

namespace wim_dax::file_transcription {
namespace {

constexpr std::string_view kLogTarget = "file_transcription";

std::expected<std::vector<float>, std::string> decoded_samples(const FileTranscriptionJob& job) {
    if (job.ffmpeg) {
        return decode_audio_with_ffmpeg(*job.ffmpeg, job.path, 16000);
    }
    auto wav = audio_toolkit::read_wav_file_samples(job.path);
    if (!wav) {
        return std::unexpected(std::move(wav.error()));
    }
    if (wav->sample_rate == 16000) {
        return std::move(wav->samples);
    }
    return resample_to_16k(wav->samples, wav->sample_rate);
}

// The file's 16 kHz samples, shared with the engine rather than copied for it.
std::expected<stt::SharedSamples, std::string> samples_of(const FileTranscriptionJob& job) {
    auto samples = decoded_samples(job);
    if (!samples) {
        return std::unexpected(std::move(samples.error()));
    }
    if (samples->empty()) {
        return std::unexpected(std::string(kNoUsableSamples));
    }
    return std::make_shared<const std::vector<float>>(std::move(*samples));
}

std::expected<SpeechAnalysisAnswer, std::string> run_sidecar(const FileTranscriptionJob& job,
                                                             std::span<const float> samples,
                                                             const std::string& asr,
                                                             const std::string& diarization,
                                                             const std::string& emotion) {
    if (!job.speech_analysis) {
        return std::unexpected(
            std::string("Failed to run speech-analysis sidecar: it is not available"));
    }
    return job.speech_analysis->run(samples, asr, diarization, emotion);
}

std::vector<history::TimedSegment> history_segments(const std::vector<stt::TimedSegment>& from) {
    std::vector<history::TimedSegment> segments;
    for (const auto& s : from) {
        segments.push_back({.text = s.text, .start_ms = s.start_ms, .end_ms = s.end_ms});
    }
    return segments;
}

// Segments with real timing from the timestamp model, when the dictation engine gave none.
void retry_for_timestamps(const FileTranscriptionJob& job, std::span<const float> samples,
                          FileTranscriptionJobResult& result) {
    const std::string& id = job.timestamp_asr_model_id;
    auto retry = run_sidecar(job, samples, id, std::string(history::kNoSpeakerLabels),
                             std::string(history::kNoEmotion));
    if (!retry) {
        log::warn(kLogTarget, "Timestamp ASR '{}' failed ({}); labeling from diarization turns", id,
                  retry.error());
        return;
    }
    if (!has_usable_timestamps(retry->segments, result.duration_ms)) {
        log::warn(kLogTarget,
                  "Timestamp ASR '{}' returned no usable segments; labeling from diarization turns",
                  id);
        return;
    }
    log::info(kLogTarget,
              "Speaker labeling using timestamp ASR '{}' because dictation ASR returned no usable "
              "timestamps",
              id);
    result.segments = std::move(retry->segments);
}

std::expected<void, std::string> recognise_with_dictation_engine(
    const FileTranscriptionJob& job, const stt::SharedSamples& shared,
    FileTranscriptionJobResult& result) {
    const std::vector<float>& samples = *shared;
    auto output = job.manager->transcribe_file_samples(shared, *job.settings);
    if (!output) {
        return std::unexpected(fmt::format("Failed to transcribe file: {}", output.error()));
    }
    result.text = std::move(output->text);
    result.segments = history_segments(output->segments);
    if (job.speakers_wanted || job.emotion_wanted) {
        auto analysis = run_sidecar(job, samples, std::string(history::kCurrentDictationEngine),
                                    job.diarization_model_id, job.emotion_model_id);
        if (!analysis) {
            return std::unexpected(std::move(analysis.error()));
        }
        result.speaker_turns = std::move(analysis->speaker_turns);
        result.emotion = std::move(analysis->emotion);
    }
    if (job.speakers_wanted && !result.speaker_turns.empty() &&
        !has_usable_timestamps(result.segments, result.duration_ms) &&
        job.timestamp_asr_model_id != history::kCurrentDictationEngine) {
        retry_for_timestamps(job, samples, result);
    }
    return {};
}

std::expected<FileTranscriptionJobResult, std::string> run_steps(FileTranscriptionJob& job) {
    auto shared = samples_of(job);
    if (!shared) {
        return std::unexpected(std::move(shared.error()));
    }
    const std::vector<float>& samples = **shared;
    FileTranscriptionJobResult result{.duration_ms = duration_ms_of(samples.size())};
    if (!job.dictation_asr) {
        auto analysis = run_sidecar(job, samples, job.asr_model_id, job.diarization_model_id,
                                    job.emotion_model_id);
        if (!analysis) {
            return std::unexpected(std::move(analysis.error()));
        }
        result.text = std::move(analysis->text);
        result.segments = std::move(analysis->segments);
        result.speaker_turns = std::move(analysis->speaker_turns);
        result.emotion = std::move(analysis->emotion);
    } else if (auto done = recognise_with_dictation_engine(job, *shared, result); !done) {
        return std::unexpected(std::move(done.error()));
    }
    if (result.segments.empty()) {
        result.segments =
            whole_file_fallback_segments(samples.size(), result.text, job.speakers_wanted);
    }
    return result;
}

}  // namespace

std::expected<FileTranscriptionJobResult, std::string> run_file_transcription_job(
    FileTranscriptionJob& job) {
    auto result = run_steps(job);
    job.models_in_use.release();
    // A long recording's samples leave pages the allocator would otherwise keep.
    ::malloc_trim(0);
    return result;
}

}  // namespace wim_dax::file_transcription
