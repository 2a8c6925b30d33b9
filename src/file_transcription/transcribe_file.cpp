/*
 * Picks the recognition, diarization and emotion model ids and runs one file's transcription with
 * them; whatever that run returns, failure included, goes straight to the caller.
 */
#include "file_transcription/transcribe_file.h"

#include "history/speaker_analysis.h"
#include "settings/field/file_transcription_asr_model_id.h"
#include "settings/field/file_transcription_diarization_model_id.h"
#include "settings/field/file_transcription_emotion_model_id.h"
#include "settings/settings_copy.h"

namespace wim_dax::file_transcription {

FileTranscriptionResult transcribe_file(const FileTranscriptionServices& services,
                                        const correction_tracker::CorrectionStore& store,
                                        const file_access::FileSource& path) {
    history::SpeechAnalysisModels models;
    // With a history the ids are resolved through it; without one they are taken from the settings
    // as they stand.
    if (services.history) {
        models = history::resolve_speech_analysis_models(*services.history);
    } else {
        // One snapshot is held while the three ids are read, so they belong together.
        const auto settings = settings::read_copy(*services.settings);
        models = {settings::field::file_transcription_asr_model_id(*settings),
                  settings::field::file_transcription_diarization_model_id(*settings),
                  settings::field::file_transcription_emotion_model_id(*settings)};
    }
    return run_file_transcription(services, store, path, models.asr_model_id,
                                  models.diarization_model_id, models.emotion_model_id);
}

}  // namespace wim_dax::file_transcription
