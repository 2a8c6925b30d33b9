#include "file_transcription/file_transcription.h"

#include <fmt/core.h>

#include "audio_toolkit/wav_samples.h"
#include "file_transcription/ffmpeg_decoding.h"
#include "file_transcription/file_transcription_job.h"
#include "file_transcription/processed_output.h"
#include "file_transcription/speaker_alignment.h"
#include "history/speaker_analysis.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/file_transcription_apply_dictionary.h"
#include "settings/field/selected_model.h"
#include "text_rules/chinese_script.h"
#include "text_rules/personal_dictionary.h"

namespace wim_dax::file_transcription {
namespace {

using models::EngineType;

bool names_a_model(std::string_view id, std::string_view neutral) {
    const auto trimmed = text::trim_ascii(id);
    return !trimmed.empty() && trimmed != neutral;
}

bool is_wav_path(std::string_view path) {
    if (path.size() < 4) {
        return false;
    }
    return text::equals_ignore_ascii_case(path.substr(path.size() - 4), ".wav");
}

// The ids the job keeps from being deleted while it runs, in their order.
std::vector<std::string> models_used(const FileTranscriptionJob& job) {
    std::vector<std::string> ids;
    if (!job.dictation_asr) {
        ids.push_back(job.asr_model_id);
    }
    if (job.speakers_wanted && job.timestamp_asr_model_id != history::kCurrentDictationEngine &&
        job.timestamp_asr_model_id != job.asr_model_id) {
        ids.push_back(job.timestamp_asr_model_id);
    }
    if (job.speakers_wanted) {
        ids.push_back(job.diarization_model_id);
    }
    if (job.emotion_wanted) {
        ids.push_back(job.emotion_model_id);
    }
    return ids;
}

std::string timestamp_asr_model(const FileTranscriptionServices& services,
                                const FileTranscriptionJob& job) {
    if (!job.speakers_wanted || !job.dictation_asr) {
        return job.asr_model_id;
    }
    if (!services.history) {
        return std::string(history::kCurrentDictationEngine);
    }
    return history::choose_speaker_analysis_asr_model(*services.history, job.asr_model_id);
}

// Runs the job on the blocking pool and waits; a job that throws or is dropped is a join error.
std::expected<FileTranscriptionJobResult, std::string> run_on_blocking_pool(
    const FileTranscriptionServices& services, FileTranscriptionJob job) {
    return run_processing_job(services.runtime.get(), [job = std::move(job)]() mutable {
        return run_file_transcription_job(job);
    });
}

// Steps after the job: the current settings' script and dictionary, then the speaker labels.
FileTranscriptionResult finish(const FileTranscriptionServices& services,
                               const correction_tracker::CorrectionStore& store,
                               FileTranscriptionJobResult job) {
    const auto settings = settings::read_copy(*services.settings);
    history::TranscriptionFileResult result{.text = std::move(job.text),
                                            .segments = std::move(job.segments),
                                            .emotion = std::move(job.emotion)};
    if (auto converted = text_rules::convert_chinese_script(*settings, result.text)) {
        result.text = std::move(*converted);
    }
    if (settings::field::file_transcription_apply_dictionary(*settings)) {
        const auto entries = correction_tracker::load_active_corrections(*settings, store, {});
        if (!entries.empty()) {
            result.text = text_rules::apply_personal_dictionary(result.text, entries).text;
        }
    }
    if (job.speaker_turns.empty()) {
        return result;
    }
    auto labelled =
        label_speakers(result.segments, job.speaker_turns, job.duration_ms, result.text);
    if (!labelled) {
        return std::unexpected(std::move(labelled.error()));
    }
    result.speaker_segments = std::move(*labelled);
    if (!result.speaker_segments.empty()) {
        result.text = speaker_lines(result.speaker_segments);
    }
    return result;
}

}  // namespace

std::shared_ptr<stt::TranscriptionManager> resolve_file_transcription_manager(
    const FileTranscriptionServices& services) {
    if (!services.main) {
        return nullptr;
    }
    const auto selected = settings::field::selected_model(*services.settings);
    const auto id = text::trim_ascii(selected);
    if (const auto model = services.main->options().models->get_model_info(id)) {
        switch (model->engine_type) {
            case EngineType::MlxAudioStt:
            case EngineType::GemmaAudioStt:
            case EngineType::HiggsAudioStt:
            case EngineType::AppleSpeech:
            case EngineType::AppleSpeechStreaming:
                return services.main;
            default:
                break;
        }
    }
    return services.files ? services.files : services.main;
}

std::optional<std::string> unreadable_audio_file(const file_access::FileSource& path) {
    if (!is_wav_path(path.path())) {
        return std::nullopt;
    }
    return audio_toolkit::wav_file_header_refusal(path);
}

FileTranscriptionResult transcribe_audio_file(const FileTranscriptionServices& services,
                                              const correction_tracker::CorrectionStore& store,
                                              const FileTranscriptionRequest& request) {
    auto manager =
        request.settings_snapshot ? services.files : resolve_file_transcription_manager(services);
    if (!manager) {
        return std::unexpected(std::string("TranscriptionManager not available"));
    }
    FileTranscriptionJob job{
        .path = request.path,
        .asr_model_id = request.asr_model_id,
        .diarization_model_id = request.diarization_model_id,
        .emotion_model_id = request.emotion_model_id,
        .dictation_asr = request.asr_model_id == history::kCurrentDictationEngine,
        .speakers_wanted = names_a_model(request.diarization_model_id, history::kNoSpeakerLabels),
        .emotion_wanted = names_a_model(request.emotion_model_id, history::kNoEmotion),
        .settings = request.settings_snapshot ? settings::SettingsCopy(*request.settings_snapshot)
                                              : settings::read_copy(*services.settings),
        .manager = std::move(manager),
        .speech_analysis = services.speech_analysis,
    };
    job.timestamp_asr_model_id = timestamp_asr_model(services, job);
    job.models_in_use = ModelsInUseGuard(models_used(job));
    if (!is_wav_path(job.path.path())) {
        job.ffmpeg = resolve_ffmpeg_binary();
    }
    auto outcome = run_on_blocking_pool(services, std::move(job));
    if (!outcome) {
        return std::unexpected(std::move(outcome.error()));
    }
    return finish(services, store, std::move(*outcome));
}

FileTranscriptionResult run_file_transcription(const FileTranscriptionServices& services,
                                               const correction_tracker::CorrectionStore& store,
                                               const file_access::FileSource& path,
                                               const std::string& asr_model_id,
                                               const std::string& diarization_model_id,
                                               const std::string& emotion_model_id) {
    return transcribe_audio_file(services, store,
                                 {.path = path,
                                  .asr_model_id = asr_model_id,
                                  .diarization_model_id = diarization_model_id,
                                  .emotion_model_id = emotion_model_id});
}

}  // namespace wim_dax::file_transcription
