// Deleting recognition models, with the fallback for the selected one, and the status commands.
#include "models/model_deletion.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/storage/model_storage_roots.h"
#include "models/model_commands.h"
#include "selection_fixture.h"
#include "settings/field/paste_delay_ms.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using testing::LoadOutcome;
using testing::SelectionFixture;

// Sets only what the ranking cases vary; the remaining members keep their defaults, so they cannot
// tip a comparison between two candidates.
ModelInfo candidate(std::string id, bool recommended, float accuracy, float speed) {
    return ModelInfo{.id = std::move(id),
                     .accuracy_score = accuracy,
                     .speed_score = speed,
                     .is_recommended = recommended};
}

// Recommended and scored 0.9 on both counts, so only its engine type can put it behind a weak
// candidate.
ModelInfo builtin_recogniser() {
    auto model = candidate("apple-speech-analyzer", true, 0.9f, 0.9f);
    model.engine_type = EngineType::AppleSpeech;
    return model;
}

// Walks the ranking one rule at a time: recommendation, accuracy, speed, then id. In each case the
// expected winner stands second in the list, so simply taking the first candidate would fail them
// all.
TEST(ModelDeletionFallback, Order) {
    const float nan = std::nanf("");
    struct Case {
        std::string what;
        std::vector<ModelInfo> candidates;
        std::string first;
    };
    // A NaN score counts as a tie and not as a loss: with accuracies NaN and 0.9 the choice moves
    // on to speed, where 0.2 beats 0.1. With NaN in both speeds it moves on to the id, where "m"
    // comes before "z". Ids compare by byte value, so "B" (0x42) comes before "b" (0x62).
    const std::vector<Case> cases{
        {"recommendation before accuracy",
         {candidate("a", false, 0.9f, 0.9f), candidate("b", true, 0.1f, 0.1f)},
         "b"},
        {"accuracy before speed",
         {candidate("a", false, 0.5f, 0.9f), candidate("b", false, 0.6f, 0.1f)},
         "b"},
        {"speed when accuracy ties",
         {candidate("a", false, 0.5f, 0.2f), candidate("b", false, 0.5f, 0.3f)},
         "b"},
        {"id bytes when all tie",
         {candidate("b", false, 0.5f, 0.5f), candidate("B", false, 0.5f, 0.5f)},
         "B"},
        {"a NaN accuracy passes to speed",
         {candidate("a", false, nan, 0.1f), candidate("b", false, 0.9f, 0.2f)},
         "b"},
        {"NaN everywhere passes to the id",
         {candidate("z", false, nan, nan), candidate("m", false, 0.9f, nan)},
         "m"},
        {"the built-in recogniser last, however it scores",
         {builtin_recogniser(), candidate("tiny", false, 0.1f, 0.1f)},
         "tiny"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_fallback_model(c.candidates).value().id, c.first) << c.what;
    }
    // No candidates gives an empty answer, not an error; the case where the last ready model is
    // deleted rests on this.
    EXPECT_FALSE(choose_fallback_model({}));
}

// GoogleTest builds a new object of this class for each test, so files, settings and recorded
// events start afresh every time.
class ModelDeletion : public ::testing::Test {
protected:
    fs::path stt(const std::string& name) const { return fixture_.harness.stt_dir() / name; }
    std::vector<std::string> names() const { return fixture_.names(); }

    // Enough memory that Whisper Small is the recommended row.
    SelectionFixture fixture_{{.total_memory_bytes = 8ull << 30}};
};

TEST_F(ModelDeletion, AnInactiveModelOnlyLosesItsFile) {
    fixture_.place_file("ggml-base.bin");
    fixture_.place_file("ggml-tiny.bin");
    fixture_.select("tiny");
    // Drops what the setup recorded, so anything found below comes from the deletion itself.
    fixture_.harness.settings_events.clear();

    ASSERT_TRUE(delete_model(fixture_.services, "base"));

    EXPECT_FALSE(fs::exists(stt("ggml-base.bin")));
    EXPECT_EQ(fixture_.transcription->unloads(), 0);
    EXPECT_TRUE(names().empty()) << "no settings written";
    EXPECT_EQ(fixture_.harness.events.payloads("model-deleted"),
              std::vector<nlohmann::json>{"base"});
    // Deleting a built-in model removes its file but not its row: the lookup still succeeds and
    // only the downloaded flag turns false. Custom models behave differently, as a later test
    // shows.
    const auto base = fixture_.models->get_model_info("base");
    ASSERT_TRUE(base) << "built-in entries stay";
    EXPECT_FALSE(base->is_downloaded);
}

// Three models are ready and the active one, tiny, is deleted. That leaves base and medium.en,
// neither of them the recommended row, so accuracy decides for medium.en. The engine is unloaded
// once, the fallback is loaded, and both selection keys move to it.
TEST_F(ModelDeletion, TheActiveModelFallsBackToTheBestReadyOne) {
    // The recommended Whisper Small is not there: the most accurate ready one wins.
    fixture_.place_file("ggml-base.bin");
    fixture_.place_file("ggml-medium.en.bin");
    fixture_.place_file("ggml-tiny.bin");
    // The main key names another model here, so the deletion can learn that tiny is active only
    // from the second key set below.
    fixture_.select("other", "stt_whisper");
    auto settings = fixture_.stored();
    settings::field::selected_stt_model_id(*settings) = "tiny";  // active through this key alone
    settings::write_copy(fixture_.harness.settings(), settings);
    fixture_.harness.settings_events.clear();

    ASSERT_TRUE(delete_model(fixture_.services, "tiny"));

    EXPECT_EQ(fixture_.transcription->unloads(), 1);
    EXPECT_EQ(fixture_.transcription->loads(), std::vector<std::string>{"medium.en"});
    EXPECT_EQ(settings::field::selected_model(*fixture_.stored()), "medium.en");
    EXPECT_EQ(settings::field::selected_stt_model_id(*fixture_.stored()), "medium.en");
    EXPECT_EQ(fixture_.harness.settings_events.payloads("active-model-changed"),
              std::vector<nlohmann::json>{"medium.en"});
    const auto changed = fixture_.harness.settings_events.payloads("settings-changed");
    // The count is asserted before back() is used, which must not be called on an empty vector.
    // The last of the two events has to show the new selection.
    ASSERT_EQ(changed.size(), 2u) << "the write's own and the record";
    EXPECT_EQ(changed.back()["selected_model"], "medium.en");
}

// The fallback load takes a while: a setting changed meanwhile stays, whatever the load gives.
TEST_F(ModelDeletion, ASettingChangedDuringTheFallbackLoadIsKept) {
    // Runs once with a fallback load that works and once with one that fails. A deletion that
    // wrote back a copy of the settings taken before the load would undo the change made
    // meanwhile, so 777 must survive in both passes while the selection ends as "tiny" or as
    // empty.
    for (const auto& [outcome, selected] :
         {std::pair{LoadOutcome::Succeeds, "tiny"}, std::pair{LoadOutcome::Fails, ""}}) {
        // Placed again in each pass, because the first pass deletes the base file.
        fixture_.place_file("ggml-base.bin");
        fixture_.place_file("ggml-tiny.bin");
        fixture_.select("base");
        fixture_.transcription->set_outcome(outcome);
        // Runs in the middle of the load and stands in for a user changing an unrelated setting at
        // that moment.
        fixture_.transcription->set_during_load([this] {
            fixture_.harness.settings().update_settings(
                [](settings::AppSettings& s) { settings::field::paste_delay_ms(s) = 777; });
        });

        (void)delete_model(fixture_.services, "base");

        EXPECT_EQ(settings::field::selected_model(*fixture_.stored()), selected);
        EXPECT_EQ(settings::field::paste_delay_ms(*fixture_.stored()), 777u)
            << "the change made during the load";
        // Takes the 777 away again; otherwise the second pass would find it already stored and
        // could not tell a kept change from a lost one.
        fixture_.harness.settings().update_settings(
            [](settings::AppSettings& s) { settings::field::paste_delay_ms(s) = 60; });
    }
}

// With base gone no candidate remains, so nothing is loaded and all three selection keys become
// empty strings. The change is still announced, with an empty id as its payload.
TEST_F(ModelDeletion, NoReadyModelLeftEmptiesTheSelection) {
    fixture_.place_file("ggml-base.bin");
    fixture_.select("base");
    fixture_.harness.settings_events.clear();

    ASSERT_TRUE(delete_model(fixture_.services, "base"));

    const auto stored = fixture_.stored();
    EXPECT_EQ(settings::field::selected_model(*stored), "");
    EXPECT_EQ(settings::field::selected_stt_model_id(*stored), "");
    EXPECT_EQ(settings::field::selected_stt_provider_id(*stored), "");
    EXPECT_EQ(fixture_.harness.settings_events.payloads("active-model-changed"),
              std::vector<nlohmann::json>{""});
    EXPECT_TRUE(fixture_.transcription->loads().empty());
}

// The file is already gone when the fallback load fails, so the call returns an error although the
// deletion stands: "model-deleted" is sent, the selection is emptied, and no
// "active-model-changed" follows. An emptied selection is therefore announced when no model is
// left, but not when the load failed.
TEST_F(ModelDeletion, AFailedFallbackLoadIsReportedAndTheSelectionEmptied) {
    fixture_.place_file("ggml-base.bin");
    fixture_.place_file("ggml-tiny.bin");
    fixture_.select("base");
    fixture_.harness.settings_events.clear();

    fixture_.transcription->set_outcome(LoadOutcome::Fails);
    auto answer = delete_model(fixture_.services, "base");
    EXPECT_EQ(answer.error(),
              "Deleted model 'base', but failed to load fallback STT model 'tiny': Failed to load "
              "model tiny");
    EXPECT_FALSE(fs::exists(stt("ggml-base.bin")));
    EXPECT_EQ(settings::field::selected_model(*fixture_.stored()), "");
    EXPECT_EQ(fixture_.harness.settings_events.count("active-model-changed"), 0u);
    EXPECT_EQ(fixture_.harness.events.count("model-deleted"), 1u);

    // The first half removed the file and emptied the selection, so both are set up again. This
    // time the load throws instead of returning an error; the exception does not escape
    // delete_model, and its text ends the message.
    fixture_.place_file("ggml-base.bin");
    fixture_.select("base");
    fixture_.transcription->set_outcome(LoadOutcome::Throws);
    answer = delete_model(fixture_.services, "base");
    EXPECT_EQ(answer.error(),
              "Deleted model 'base', but failed to join fallback STT load task: engine crashed");
    EXPECT_EQ(settings::field::selected_model(*fixture_.stored()), "");
}

// The engine is unloaded before the files are removed. When the removal then fails, the same model
// is loaded again, so a failed deletion leaves the selection and the engine as they were: one
// unload, one load of base, and no events about a deletion or a new selection.
TEST_F(ModelDeletion, AFailedDeletionReloadsTheSelectedModel) {
    fixture_.select("base");  // selected but its file is not there
    fixture_.harness.settings_events.clear();

    const auto answer = delete_model(fixture_.services, "base");

    EXPECT_EQ(answer.error(), "No model files found to delete");
    EXPECT_EQ(fixture_.transcription->unloads(), 1);
    EXPECT_EQ(fixture_.transcription->loads(), std::vector<std::string>{"base"});
    EXPECT_EQ(settings::field::selected_model(*fixture_.stored()), "base");
    EXPECT_EQ(fixture_.harness.events.count("model-deleted"), 0u);
    EXPECT_EQ(fixture_.harness.settings_events.count("active-model-changed"), 0u);
}

TEST_F(ModelDeletion, FailuresOfTheRemoval) {
    // An id outside the catalogue and a known model without files give different errors; neither
    // announces a deletion.
    EXPECT_EQ(delete_model(fixture_.services, "nope").error(), "Model not found: nope");
    EXPECT_EQ(delete_model(fixture_.services, "base").error(), "No model files found to delete");
    EXPECT_EQ(fixture_.harness.events.count("model-deleted"), 0u);
}

// A leftover partial counts as something to delete, so the call succeeds without a finished file
// and still announces the deletion.
TEST_F(ModelDeletion, OnlyAPartialDownloadIsEnough) {
    testing::write_text(stt("ggml-base.bin.partial"), "half");
    ASSERT_TRUE(delete_model(fixture_.services, "base"));
    EXPECT_FALSE(fs::exists(stt("ggml-base.bin.partial")));
    EXPECT_EQ(fixture_.harness.events.count("model-deleted"), 1u);
}

TEST_F(ModelDeletion, ACustomModelLeavesTheCatalogue) {
    fixture_.place_file("my-voice.bin");
    fixture_.models = fixture_.harness.manager();  // custom files are found at construction
    // The services must point at the new manager too; the one they held was built before the file
    // existed and does not list my-voice.
    fixture_.services.models = fixture_.models;
    ASSERT_TRUE(fixture_.models->get_model_info("my-voice"));

    ASSERT_TRUE(delete_model(fixture_.services, "my-voice"));
    EXPECT_FALSE(fs::exists(stt("my-voice.bin")));
    // A custom model has no built-in row to fall back to, so its entry goes together with its
    // file.
    for (const auto& model : fixture_.models->get_available_models()) {
        EXPECT_NE(model.id, "my-voice");
    }
}

TEST_F(ModelDeletion, AModelOnTheConnectedDriveIsDeletedThere) {
    const auto drive = fixture_.harness.home.root() / "drive" / "models";
    testing::write_text(drive / "stt" / "ggml-base.bin", "weights on the drive");
    // Makes the drive the active root while the local one stays under the data folder. This state
    // is held outside the fixture, which is why the test puts the default back at its end.
    core::store_model_storage_roots({.status = {.enabled = true, .connected = true},
                                     .local_root = fixture_.harness.data_dir() / "models",
                                     .active_root = drive});
    // The manager was built before the drive was connected, so it has to look at the disk again
    // before base shows as downloaded and external.
    fixture_.models->update_download_status();
    const auto listed = fixture_.models->get_model_info("base");
    ASSERT_TRUE(listed->is_downloaded);
    ASSERT_EQ(listed->storage_location, ModelStorageLocation::External);

    ASSERT_TRUE(delete_model(fixture_.services, "base"));
    EXPECT_FALSE(fs::exists(drive / "stt" / "ggml-base.bin"));
    EXPECT_FALSE(fixture_.models->get_model_info("base")->is_downloaded);
    core::store_model_storage_roots({});
}

TEST(ModelStatus, AnswersFromCatalogueEngineAndSettings) {
    SelectionFixture fixture;
    EXPECT_FALSE(has_any_models_available(*fixture.models).value());
    EXPECT_FALSE(has_any_models_or_downloads(*fixture.models).value());
    // The answer is true whenever no model is loaded, even if no load has been started: true here,
    // false once base is loaded, and true again after the unload. The status beside it is an empty
    // optional for the same state.
    EXPECT_TRUE(is_model_loading(*fixture.transcription).value());
    EXPECT_EQ(get_transcription_model_status(*fixture.transcription).value(), std::nullopt);

    fixture.place_file("ggml-base.bin");
    EXPECT_TRUE(has_any_models_available(*fixture.models).value());
    EXPECT_TRUE(has_any_models_or_downloads(*fixture.models).value());

    ASSERT_TRUE(fixture.transcription->load_model("base"));
    EXPECT_FALSE(is_model_loading(*fixture.transcription).value());
    EXPECT_EQ(get_transcription_model_status(*fixture.transcription).value(), "base");
    // Loading into the engine leaves the settings alone, so the current model stays empty until
    // one is selected.
    EXPECT_EQ(get_current_model(fixture.harness.settings()).value(), "")
        << "loaded is not selected";

    fixture.select("base");
    EXPECT_EQ(get_current_model(fixture.harness.settings()).value(), "base");
    ASSERT_TRUE(fixture.transcription->unload_model());
    EXPECT_TRUE(is_model_loading(*fixture.transcription).value());
}

// No model file is placed: an available system recogniser is enough for the answer to be true.
TEST(ModelStatus, TheSystemRecogniserCountsWhileItRuns) {
    SelectionFixture fixture({.apple_speech_available = [] { return true; }});
    EXPECT_TRUE(has_any_models_available(*fixture.models).value());
}

}  // namespace
}  // namespace wim_dax::models
