// The catalogue as data: its JSON form against a golden file written from the model tables,
// the enumeration names, the model pages, exact lookup, and the stored selection repaired
// through the history manager.
#include "speech_analysis/speech_analysis_catalog.h"

#include <gtest/gtest.h>

#include "history/history_fixture.h"
#include "history/speaker_analysis.h"
#include "settings/field/file_transcription_asr_model_id.h"
#include "settings/field/file_transcription_diarization_model_id.h"
#include "settings/field/file_transcription_emotion_model_id.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::speech_analysis {
namespace {

namespace fs = std::filesystem;

// Serialises the static rows in table order. ordered_json keeps each object's keys in the order
// they were inserted, where plain json would sort them and hide a reordering from the text
// comparison.
nlohmann::ordered_json catalog_json() {
    auto rows = nlohmann::ordered_json::array();
    for (const auto& row : speech_analysis_catalog_rows()) {
        rows.push_back(descriptor_json(row));
    }
    return rows;
}

TEST(SpeechAnalysisCatalog, RowsSerialiseExactlyAsTheGoldenFile) {
    test::TempHome home;
    const fs::path golden =
        fs::path(WIM_DAX_SPEECH_ANALYSIS_TEST_DATA) / "speech_analysis_catalog.json";
    const auto expected = nlohmann::ordered_json::parse(test::read_file(golden));

    const auto actual = catalog_json();

    // The sizes are asserted first, so a missing or extra row ends the test with two counts
    // instead of two long dumps.
    ASSERT_EQ(actual.size(), expected.size());
    // Compared as text so that key order, nulls and flag order all count.
    EXPECT_EQ(actual.dump(2), expected.dump(2));
}

// An underscore goes before each inner capital, with no exception for familiar spellings: GitHub
// gives "git_hub", not "github", and OnnxCoreMl gives "onnx_core_ml".
TEST(SpeechAnalysisCatalog, EnumerationsUseTheirSnakeCaseNames) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {source_kind_name(SpeechAnalysisSourceKind::GitHub), "git_hub"},
        {source_kind_name(SpeechAnalysisSourceKind::LocalOnnxBundle), "local_onnx_bundle"},
        {source_kind_name(SpeechAnalysisSourceKind::RuntimeManaged), "runtime_managed"},
        {runtime_name(SpeechAnalysisRuntime::OnnxCoreMl), "onnx_core_ml"},
        {runtime_name(SpeechAnalysisRuntime::CoreMlNative), "core_ml_native"},
        {engine_name(SpeechAnalysisEngine::WhisperDiarization), "whisper_diarization"},
        {engine_name(SpeechAnalysisEngine::CoreMl), "core_ml"},
        {engine_name(SpeechAnalysisEngine::Diarizen), "diarizen"},
        {engine_name(SpeechAnalysisEngine::Nemo), "nemo"},
        {task_name(SpeechAnalysisTask::AsrDiarization), "asr_diarization"},
        {readiness_name(SpeechAnalysisReadiness::RequiresRuntimeInstall),
         "requires_runtime_install"},
        {readiness_name(SpeechAnalysisReadiness::Blocked), "blocked"},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
}

TEST(SpeechAnalysisCatalog, SourceUrlIsTheHubPageOfTheRepositoryUnescaped) {
    test::TempHome home;
    // The base is set before the first lookup because the expected addresses start with it. Its
    // own path is kept and the repository is appended as it stands: "/hub" and
    // "ibm-granite/granite-speech-4.1-2b" join with one slash, and the slash inside the repository
    // is not percent-encoded. The built-in choices at the end of the table have no page, so they
    // expect nullopt.
    home.set_env("WIM_DAX_HF_BASE_URL", "http://127.0.0.1:9/hub");
    const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases{
        {"granite-speech-4-1-2b", "http://127.0.0.1:9/hub/ibm-granite/granite-speech-4.1-2b"},
        {"mlx-sortformer-4spk-v2-1",
         "http://127.0.0.1:9/hub/mlx-community/diar_streaming_sortformer_4spk-v2.1-fp16"},
        {"onnx-tessaly-diarization",
         "http://127.0.0.1:9/hub/Wespeaker/wespeaker-voxceleb-resnet34"},
        {"current_dictation_engine", std::nullopt},
        {"no_speaker_labels", std::nullopt},
        {"no_emotion", std::nullopt},
    };
    for (const auto& [id, url] : cases) {
        const auto model = find_speech_analysis_model(id);
        ASSERT_TRUE(model) << id;
        EXPECT_EQ(model->source_url, url) << id;
    }
}

TEST(SpeechAnalysisCatalog, LookupIsExactAndGivesTheStaticEntry) {
    test::TempHome home;
    // Each string is a near miss: another case, a space after, a space before, nothing at all, and
    // the known id "mlx-qwen3-asr" with a suffix. Folding case, trimming or matching by prefix
    // would let one of them through.
    for (const std::string_view unknown :
         {"PYANNOTE-3-1", "pyannote-3-1 ", " pyannote-3-1", "", "mlx-qwen3-asr-1.7b"}) {
        EXPECT_FALSE(find_speech_analysis_model(unknown)) << "'" << unknown << "'";
    }
    // A complete folder on disk does not show in the static entry.
    const fs::path folder = home.data_dir() / "com.tavrolin.wimdax" / "models" / "speech-analysis" /
                            "pyannote-community-1";
    test::write_file(folder / "config.yaml", "pipeline: {}\n");
    const auto model = find_speech_analysis_model("pyannote-community-1");
    ASSERT_TRUE(model);
    // The folder written above exists, yet these fields keep their table values, so callers cannot
    // learn from this lookup whether a model is on disk.
    EXPECT_FALSE(model->installed);
    EXPECT_EQ(model->local_path, std::nullopt);
    EXPECT_EQ(model->storage_location, std::nullopt);
    EXPECT_EQ(model->readiness, SpeechAnalysisReadiness::RequiresHfToken);
    // A choice that needs no files counts as installed from the start.
    EXPECT_TRUE(find_speech_analysis_model("no_emotion")->installed);
}

class SpeechAnalysisCatalogSelection : public history::test_support::HistoryTest {
protected:
    // The catalogue is plugged in here, before a test body can ask for manager(). The member is
    // already constructed when the constructor body runs, so the stored address is that of a live
    // object.
    SpeechAnalysisCatalogSelection() { services().analysis_catalog = &catalog_; }
    AppSpeechAnalysisCatalog catalog_;
};

TEST_F(SpeechAnalysisCatalogSelection, UnknownStoredIdIsRepairedOnceAndKnownIdsWriteNothing) {
    change_settings([](auto& s) {
        settings::field::file_transcription_asr_model_id(s) = "retired-asr-model";
        settings::field::file_transcription_diarization_model_id(s) = "pyannote-3-1";
        settings::field::file_transcription_emotion_model_id(s) = "emotion2vec-plus-large";
    });
    // The manager is created first and the recorder emptied after it, so events from its start-up
    // or from the settings change above are not counted as part of the repair.
    manager();
    events_.clear();

    const auto first = history::resolve_speech_analysis_models(manager());
    EXPECT_EQ(first.asr_model_id, "current_dictation_engine");
    EXPECT_EQ(first.diarization_model_id, "pyannote-3-1");
    EXPECT_EQ(first.emotion_model_id, "emotion2vec-plus-large");
    EXPECT_EQ(settings::field::file_transcription_asr_model_id(settings_),
              "current_dictation_engine");
    // One write; the settings service announces it, and the history announces the record.
    const auto announced = events_.payloads("settings-changed");
    // Only announcements with a payload are counted, which leaves out those whose payload is null.
    ASSERT_EQ(std::ranges::count_if(announced, [](const auto& p) { return !p.is_null(); }), 1);
    events_.clear();

    // The stored id is now a known one, so a repeated resolve must find nothing to repair and
    // announce nothing.
    const auto second = history::resolve_speech_analysis_models(manager());
    EXPECT_EQ(second.asr_model_id, "current_dictation_engine");
    EXPECT_EQ(events_.count("settings-changed"), 0u);
}

}  // namespace
}  // namespace wim_dax::speech_analysis
