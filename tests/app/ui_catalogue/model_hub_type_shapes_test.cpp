// The model hubs' records on their tables: the Ollama status and models, the refine model
// catalogue and the text-recognition model catalogue, with their keys, nulls, value sets and
// descriptions.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/ui_catalogue/shape_text.h"
#include "app/ui_catalogue/table_text.h"
#include "app/ui_catalogue/type_shapes.h"
#include "app/ui_catalogue/types/ocr_models.h"
#include "app/ui_catalogue/types/ollama.h"
#include "app/ui_catalogue/types/refine_models.h"
#include "app/ui_catalogue/types/speech_analysis.h"
#include "bindings/json/json_writer.h"
#include "llm/ollama/ollama_record_fields.h"
#include "llm/refine_models/refine_model_record_fields.h"
#include "screen_context/ocr_models/ocr_models_record_fields.h"
#include "speech_analysis/speech_analysis_record_fields.h"

namespace wim_dax::bindings {
namespace {

using llm::ollama::OllamaModelInfo;
using llm::ollama::OllamaStatus;
using llm::refine_models::RefineModelCatalog;
using llm::refine_models::RefineModelDescriptor;
using llm::refine_models::RefineModelSourceKind;
using screen_context::OcrBackendKind;
using screen_context::ocr_models::OcrCatalogSourceKind;
using screen_context::ocr_models::OcrModelDescriptor;
using test::read_text;

// The names cover four type groups at once: text recognition, Ollama, refine models and speech
// analysis. The last test uses the list for the golden text and for the group check, so a type
// added to one of these groups must be added here too.
constexpr std::string_view kModelHubTypeNames[] = {
    "OcrModelCatalog",
    "OcrModelDescriptor",
    "OcrCatalogSourceKind",
    "OcrBackendKind",
    "OllamaStatus",
    "OllamaModelInfo",
    "RefineModelCatalog",
    "RefineProviderStatus",
    "RefineModelDescriptor",
    "RefineModelSourceKind",
    "SpeechAnalysisCatalog",
    "SpeechAnalysisModelDescriptor",
    "SpeechAnalysisSourceKind",
    "SpeechAnalysisTask",
    "SpeechAnalysisEngine",
    "SpeechAnalysisRuntime",
    "SpeechAnalysisReadiness",
    "SpeechAnalysisCapabilityFlags",
    "SpeechAnalysisSelection",
    "HuggingFaceTokenStatus",
};

TEST(ModelHubTypeShapes, OllamaStatusIsCompleteWhenNothingRuns) {
    const OllamaStatus missing;
    const std::string text = *write_json_text(missing);
    // A status with nothing set still writes all three keys; the empty list stays a list and does
    // not become null.
    EXPECT_EQ(text, R"({"installed":false,"running":false,"models":[]})");
    // The hub's own serializer is held to the table writer's text, so the two cannot drift apart
    // in keys or in their order.
    EXPECT_EQ(llm::ollama::serialize_ollama_status(missing).dump(), text);
    const OllamaStatus running{.installed = true, .running = true, .models = {"qwen2.5:0.5b"}};
    EXPECT_EQ(llm::ollama::serialize_ollama_status(running).dump(), *write_json_text(running));
    EXPECT_EQ(read_text<OllamaStatus>(*write_json_text(running)), running);
    // No key of the status has a default.
    const auto lean = read_text<OllamaStatus>(R"({"installed":true,"models":[]})");
    ASSERT_FALSE(lean);
    EXPECT_TRUE(lean.error().starts_with("missing field `running`")) << lean.error();

    // The values are given by position, in the order in which the expected text below shows the
    // keys.
    const std::vector<OllamaModelInfo> models{{"qwen2.5:0.5b", "Qwen 2.5", "~0.4 GB", true}};
    EXPECT_EQ(llm::ollama::serialize_ollama_model_list(models).dump(),
              R"([{"id":"qwen2.5:0.5b","label":"Qwen 2.5","description":"~0.4 GB",)"
              R"("is_pulled":true}])");
    // With no models the answer is still a list, so a reader of it need not handle null.
    EXPECT_EQ(llm::ollama::serialize_ollama_model_list({}).dump(), "[]");
    EXPECT_EQ(read_text<std::vector<OllamaModelInfo>>(*write_json_text(models)), models);
}

TEST(ModelHubTypeShapes, RefineDescriptorCarriesItsFourNullKeys) {
    // Only the id and the source kind are set, which leaves every nullable field of the descriptor
    // empty for the count below.
    const RefineModelDescriptor local{.id = "wim-dax-local:gguf:a.gguf",
                                      .source_kind = RefineModelSourceKind::WimDaxLocal};
    const auto written = *write_json_value(local);
    ASSERT_EQ(written.size(), field_infos<RefineModelDescriptor>().size());
    // The nulls are counted and not named, so a nullable field added to the descriptor, or one
    // that starts to be left out when empty, changes the number and fails the test.
    std::size_t nulls = 0;
    for (const auto& [key, value] : written.items()) {
        nulls += value.is_null() ? 1 : 0;
    }
    EXPECT_EQ(nulls, 4u);
    EXPECT_EQ(written["source_kind"], "wim_dax_local");
    EXPECT_EQ(written["note"], nullptr);
    const RefineModelCatalog catalog{.providers = {{.id = "lmstudio", .label = "LM Studio"}},
                                     .models = {local}};
    EXPECT_EQ(llm::refine_models::serialize_refine_model_catalog(catalog).dump(),
              *write_json_text(catalog));
    EXPECT_EQ(llm::refine_models::serialize_refine_model_catalog({}).dump(),
              R"({"providers":[],"models":[]})");

    // A missing nullable key reads as null; a missing text does not.
    auto lean = written;
    lean.erase("note");
    // The kind is changed together with the missing note, so one successful read shows both the
    // null and the second word of the value set.
    lean["source_kind"] = "lm_studio";
    const auto read = read_text<RefineModelDescriptor>(lean.dump());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->note, std::nullopt);
    EXPECT_EQ(read->source_kind, RefineModelSourceKind::LmStudio);
    // The note is still missing here as well, yet the error names only the label: the nullable key
    // is passed over and the text is required.
    lean.erase("source_label");
    const auto missing = read_text<RefineModelDescriptor>(lean.dump());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("missing field `source_label`")) << missing.error();
    // The words are matched exactly: the spelling of the enumerator, a word without its underscore
    // and null are all refused, although `lm_studio` was accepted above.
    for (const auto* word : {"\"WimDaxLocal\"", "\"lmstudio\"", "null"}) {
        EXPECT_FALSE(read_text<RefineModelSourceKind>(word)) << word;
    }
}

TEST(ModelHubTypeShapes, OcrEntryCarriesEveryKeyWithNulls) {
    // The result is kept wrapped, not dereferenced at once, because it is compared whole with a
    // second result further down.
    const auto written = write_json_value(OcrModelDescriptor{});
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), field_infos<OcrModelDescriptor>().size());
    EXPECT_EQ((*written)["install_path"], nullptr);
    EXPECT_EQ((*written)["storage_location"], nullptr);
    // A missing storage location takes its default; a missing install path reads as null.
    auto lean = *written;
    lean.erase("storage_location");
    lean.erase("install_path");
    const auto read = read_text<OcrModelDescriptor>(lean.dump());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->install_path, std::nullopt);
    // Writing the record again must restore both erased keys as null, which shows that the default
    // of storage_location is the same as having none.
    EXPECT_EQ(write_json_value(*read), written);
    // Both erased keys stay away, so this failure belongs to `runnable` alone: a flag without a
    // value is an error, not false.
    lean.erase("runnable");
    const auto missing = read_text<OcrModelDescriptor>(lean.dump());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("missing field `runnable`")) << missing.error();
}

TEST(ModelHubTypeShapes, OcrValueSetsTravelInSnakeCase) {
    // The sizes are fixed here so that adding a value to either set fails this test until the
    // number is changed along with it.
    EXPECT_EQ(EnumNames<OcrBackendKind>::names.size(), 5u);
    EXPECT_EQ(EnumNames<OcrCatalogSourceKind>::names.size(), 2u);
    EXPECT_EQ(read_text<OcrCatalogSourceKind>("\"hugging_face\""),
              OcrCatalogSourceKind::HuggingFace);
    // Reading is strict about the form: the name as C++ spells it is an unknown variant, even
    // though it differs from the accepted word only in case and underscore.
    const auto refused = read_text<OcrCatalogSourceKind>("\"HuggingFace\"");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("unknown variant `HuggingFace`")) << refused.error();
    EXPECT_EQ(*write_json_text(OcrBackendKind::TessdataPack), "\"tessdata_pack\"");
}

TEST(ModelHubTypeShapes, SpeechAnalysisCatalogueAndTokenStatus) {
    const speech_analysis::SpeechAnalysisCatalog empty;
    // An empty catalogue still carries a complete selection, an object of three empty texts.
    // Nothing chosen is shown by the empty ids and not by null.
    EXPECT_EQ(speech_analysis::to_json(empty).dump(),
              R"({"models":[],"selection":{"asr_model_id":"","diarization_model_id":"",)"
              R"("emotion_model_id":""}})");
    // The selection has to be present on input too; it is not filled in with empty ids when it is
    // missing.
    const auto no_selection = read_text<speech_analysis::SpeechAnalysisCatalog>(R"({"models":[]})");
    ASSERT_FALSE(no_selection);
    EXPECT_TRUE(no_selection.error().starts_with("missing field `selection`"))
        << no_selection.error();

    struct Case {
        speech_analysis::HuggingFaceTokenStatus status;
        std::string json;
    };
    // The first case has no token and so a null source; the second names where the token came
    // from. Each is written and read, so the text and the record are checked against each other in
    // both directions.
    const Case cases[] = {
        {{}, R"({"configured":false,"source":null})"},
        {{true, "hf_cli_cache"}, R"({"configured":true,"source":"hf_cli_cache"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(speech_analysis::to_json(c.status).dump(), c.json);
        EXPECT_EQ(read_text<speech_analysis::HuggingFaceTokenStatus>(c.json), c.status);
    }
    // A missing source reads as null, which makes the record equal to a default one.
    EXPECT_EQ(read_text<speech_analysis::HuggingFaceTokenStatus>(R"({"configured":false})"),
              speech_analysis::HuggingFaceTokenStatus{});

    // A descriptor read without its storage location has none; its value sets are snake_case.
    history::SpeechAnalysisModelDescriptor descriptor{
        .source_kind = history::SpeechAnalysisSourceKind::GitHub,
        .runtime = history::SpeechAnalysisRuntime::OnnxCoreMl};
    auto written = *write_json_value(descriptor);
    EXPECT_EQ(written.size(), field_infos<history::SpeechAnalysisModelDescriptor>().size());
    // An underscore goes before each capital that starts a word, so GitHub becomes `git_hub` and
    // not `github`, and OnnxCoreMl becomes `onnx_core_ml`.
    EXPECT_EQ(written["source_kind"], "git_hub");
    EXPECT_EQ(written["runtime"], "onnx_core_ml");
    written.erase("storage_location");
    const auto read = read_text<history::SpeechAnalysisModelDescriptor>(written.dump());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->storage_location, std::nullopt);
    // The same object was read successfully a moment ago, so the refusal is due to the task being
    // spelled as the enumerator is.
    written["task"] = "AsrDiarization";
    EXPECT_FALSE(read_text<history::SpeechAnalysisModelDescriptor>(written.dump()));
}

// Goes through the commands of the described catalogue and sorts them by the text of their result
// shape, where a `?` after the type marks an answer that may be null.
TEST(ModelHubTypeShapes, OnlyOneModelCommandMayAnswerNull) {
    std::vector<std::string> nullable;
    std::vector<std::string> plain;
    for (const auto& command : test::described_catalogue().commands) {
        // A command without a result gives an empty text, which matches neither branch and is
        // passed over.
        const std::string result = command.result ? test::shape_text(*command.result) : "";
        if (result == "result<SpeechAnalysisModelDescriptor?, string>") {
            nullable.push_back(command.name);
        } else if (result == "result<SpeechAnalysisModelDescriptor, string>") {
            plain.push_back(command.name);
        }
    }
    // Vectors are compared, so the order of the commands in the catalogue counts too: download has
    // to come before delete. A further command that returns this descriptor has to be added to one
    // of the two lists.
    EXPECT_EQ(nullable, std::vector<std::string>{"get_speech_analysis_model"});
    EXPECT_EQ(plain, (std::vector<std::string>{"download_speech_analysis_model",
                                               "delete_speech_analysis_model"}));
}

TEST(ModelHubTypeShapes, DescriptionsEqualTheWrittenTables) {
    EXPECT_EQ(test::described_text(kModelHubTypeNames),
              test::golden_text("model_hub_type_shapes.txt"));
    // The four groups together must equal the list at the top, with nothing missing on either
    // side.
    EXPECT_EQ(
        test::grouped_names(app::ui_catalogue::types::kOcrModelsTypes,
                            app::ui_catalogue::types::kOllamaTypes,
                            app::ui_catalogue::types::kRefineModelsTypes,
                            app::ui_catalogue::types::kSpeechAnalysisTypes),
        std::set<std::string_view>(std::begin(kModelHubTypeNames), std::end(kModelHubTypeNames)));
}

}  // namespace
}  // namespace wim_dax::bindings
