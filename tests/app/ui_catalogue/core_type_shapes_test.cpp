/*
 * Pins the JSON form of the settings, model, screen context, post-processing, speech and
 * transcription types: what their tables write, what they read back and how they refuse wrong
 * input. Most tests pass a value or a literal text through write_json_text or read_text and
 * compare exact bytes, so key order, null against absent and the form of numbers all count.
 * Refusals are matched by the start of their message. The later tests turn to descriptions:
 * kCoreTypeNames is rendered against a golden text and looked up in the module groups, and a
 * TypeRegistry filled through type_index shows how nested types are referenced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "actions/route_record_fields.h"
#include "app/ui_catalogue/table_text.h"
#include "app/ui_catalogue/type_index.h"
#include "app/ui_catalogue/type_shapes.h"
#include "app/ui_catalogue/types/actions/route.h"
#include "app/ui_catalogue/types/commands/audio.h"
#include "app/ui_catalogue/types/commands/denoise.h"
#include "app/ui_catalogue/types/commands/transcription.h"
#include "app/ui_catalogue/types/commands/tts.h"
#include "app/ui_catalogue/types/helpers/subtitles.h"
#include "app/ui_catalogue/types/managers/model.h"
#include "app/ui_catalogue/types/model_platform.h"
#include "app/ui_catalogue/types/post_processing.h"
#include "app/ui_catalogue/types/screen_context.h"
#include "app/ui_catalogue/types/settings.h"
#include "app/ui_catalogue/types/shortcut.h"
#include "app/ui_catalogue/types/snippets.h"
#include "app/ui_catalogue/types/tts.h"
#include "app/ui_catalogue/types/tts_profiles.h"
#include "audio_toolkit/recording/feedback_sounds_record_fields.h"
#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "bindings/table_description.h"
#include "commands/denoise/denoise_record_fields.h"
#include "commands/file_transcription/transcription_record_fields.h"
#include "commands/installed_apps/installed_app_record_fields.h"
#include "core/storage/model_storage_record_fields.h"
#include "file_transcription/demucs_record_fields.h"
#include "history/subtitles_record_fields.h"
#include "models/model_platform_record_fields.h"
#include "platform/json/json_text_source.h"
#include "screen_context/screen_context_record_fields.h"
#include "settings/record_fields.h"
#include "settings/settings_types.h"
#include "tts/packs/pack_record_fields.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::bindings {
namespace {

using test::read_text;

// Each enumeration travels under its wire name both ways, and a differently spelt name is
// refused.
template <typename E>
void expect_wire_name(E value, const std::string& name, const std::string& refused) {
    // The quotes are simply put around the name, so this helper suits only names that need no JSON
    // escaping.
    const std::string quoted = "\"" + name + "\"";
    // Writing and reading are checked separately against the same text. A table wrong in both
    // directions would survive a plain round trip but not this.
    EXPECT_EQ(*write_json_text(value), quoted);
    EXPECT_EQ(read_text<E>(quoted), value) << name;
    const auto wrong = read_text<E>("\"" + refused + "\"");
    // A fatal assertion leaves only this helper. The calling test goes on with its next
    // enumeration, so one run can report several wrong names.
    ASSERT_FALSE(wrong) << refused;
    EXPECT_TRUE(wrong.error().starts_with("unknown variant `" + refused + "`")) << wrong.error();
}

// Every record and enumeration of these commands but the settings record, whose
// description has its own test.
constexpr std::string_view kCoreTypeNames[] = {
    "ActiveAppContext",
    "AudioDevice",
    "CapabilityFlags",
    "CatalogModelDescriptor",
    "CatalogSourceKind",
    "ContextCaptureStatus",
    "ContextImpactMetadata",
    "CustomSounds",
    "DenoiseRuntimeStatus",
    "DictionaryEntry",
    "DomainCatalog",
    "EngineType",
    "ImplementationChangeResult",
    "InstalledApp",
    "LLMPrompt",
    "LogLevel",
    "ModelDomain",
    "ModelInfo",
    "ModelLoadStatus",
    "ModelPlatformOverview",
    "ModelPlatformSelectionState",
    "ModelUnloadTimeout",
    "PasteMethod",
    "PostProcessCleanupLevel",
    "PostProcessEdits",
    "PostProcessMode",
    "PostProcessResult",
    "PostProcessRouteDebug",
    "ProviderDescriptor",
    "ResolvedWriteRule",
    "RuntimeRequirement",
    "ScreenContextDiagnostics",
    "Snippet",
    "ToneDefinition",
    "TtsDeliverySupport",
    "TtsEngineKind",
    "TtsExpressivenessMode",
    "TtsPackInfo",
    "TtsVoicePreset",
    "TtsVoiceProfileDescriptor",
    "VoiceChangerResult",
    "VoiceInfo",
    "WatchFolderConfig",
    "WatchFolderOutputFormat",
    "WriteRule",
    "WriteRuleMatchers",
    "WriteRuleOverrides",
};

TEST(CoreTypeShapes, EnumerationsKeepTheirWireNames) {
    // The refused word is mostly the C++ spelling of the enumerator, which shows that matching is
    // exact: "sec5" is read and "Sec5" is not.
    expect_wire_name(settings::ModelUnloadTimeout::Sec5, "sec5", "Sec5");
    expect_wire_name(settings::PasteMethod::CtrlShiftV, "ctrl_shift_v", "CtrlShiftV");
    expect_wire_name(settings::PostProcessCleanupLevel::Raw, "raw", "Raw");
    // A digit joins its word without an underscore, so the name is "days3" and the refused
    // spelling is "days_3".
    expect_wire_name(settings::RecordingRetentionPeriod::Days3, "days3", "days_3");
    expect_wire_name(settings::OverlayPosition::None, "none", "None");
    expect_wire_name(settings::KeyboardImplementation::Shell, "shell", "Shell");
    // This enumeration goes the other way round: its wire names are spelt like the enumerators,
    // and the snake case form is the one refused.
    expect_wire_name(models::EngineType::GigaAM, "GigaAM", "giga_am");
    expect_wire_name(models::EngineType::AppleSpeechStreaming, "AppleSpeechStreaming",
                     "apple_speech_streaming");
    expect_wire_name(models::ModelStorageLocation::External, "external", "External");
    // Words are split by an underscore but the digit is not, which gives "qwen3_native".
    expect_wire_name(tts::TtsEngineKind::Qwen3Native, "qwen3_native", "Qwen3Native");
    expect_wire_name(screen_context::ContextCaptureStatus::PermissionDenied, "permission_denied",
                     "PermissionDenied");
    // The number of names and the last one are fixed here. A name added to the table, or placed
    // after "sec5", has to be matched in these two lines.
    EXPECT_EQ(EnumNames<settings::ModelUnloadTimeout>::names.size(), 8u);
    EXPECT_EQ(EnumNames<settings::ModelUnloadTimeout>::names.back(), "sec5");
}

TEST(CoreTypeShapes, ModelRecordsReadMissingNullablesAsNull) {
    // The text gives url as an explicit null and leaves sha256 and storage_location out
    // altogether, so both ways of saying "no value" go through one read.
    const std::string model =
        R"({"id":"tiny","name":"Tiny","description":"d","filename":"t.bin","url":null,)"
        R"("size_mb":75,"is_downloaded":false,"is_downloading":false,"partial_size":0,)"
        R"("is_directory":false,"engine_type":"Whisper","accuracy_score":0.6,)"
        R"("speed_score":0.9,"supports_translation":true,"is_recommended":false,)"
        R"("supported_languages":["en"],"is_custom":false})";
    const auto read = read_text<models::ModelInfo>(model);
    // Stops the test before the result is dereferenced, since a failed read holds an error and no
    // record.
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->sha256, std::nullopt);
    EXPECT_EQ(read->storage_location, std::nullopt);
    // Written back, every key is present and the scores keep their shortest form.
    EXPECT_EQ(*write_json_text(*read),
              R"({"id":"tiny","name":"Tiny","description":"d","filename":"t.bin","url":null,)"
              R"("sha256":null,"size_mb":75,"is_downloaded":false,"is_downloading":false,)"
              R"("partial_size":0,"is_directory":false,"engine_type":"Whisper",)"
              R"("accuracy_score":0.6,"speed_score":0.9,"supports_translation":true,)"
              R"("is_recommended":false,"supported_languages":["en"],"is_custom":false,)"
              R"("storage_location":null})");
    // There are two ways to the wire, straight to text and through a JSON value. Both must give
    // the same bytes, including key order and the short form of 0.6 and 0.9.
    EXPECT_EQ((*write_json_value(*read)).dump(), *write_json_text(*read));

    // Only configured_path is left out here, and it reads as empty because it is nullable. The
    // flags and the count are given.
    const auto status = read_text<core::ExternalModelStorageStatus>(
        R"({"enabled":true,"auto_detect":false,"connected":false,"model_count":2})");
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->configured_path, std::nullopt);
    EXPECT_EQ(status->model_count, 2u);
    // With just one key present, several others are absent. The refusal names auto_detect, the
    // first of them in the order of the fuller text above.
    const auto missing = read_text<core::ExternalModelStorageStatus>(R"({"enabled":true})");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("missing field `auto_detect`")) << missing.error();
}

TEST(CoreTypeShapes, EmptyDiagnosticsCarryNullsForWhatNoCaptureHasSaid) {
    const std::string empty =
        R"({"status":"failed","has_screen_permission":false,"cache_size":0,)"
        R"("latest_capture_at_ms":null,"latest_context_age_ms":null,"latest_display_id":null,)"
        R"("latest_source":null,"latest_preview_text":null,"last_error":null,)"
        R"("latest_capture_duration_ms":null,"capture_health":null,"capture_health_reason":null,"capture_route":null})";
    // A default record already counts as "failed" with a cache size of 0, and its ten unset values
    // are written as null and not dropped.
    EXPECT_EQ(*write_json_text(screen_context::ScreenContextDiagnostics{}), empty);
    // The three keys that are never null in the empty form are enough to read a record; the ten
    // nullable ones may be absent.
    const auto read = read_text<screen_context::ScreenContextDiagnostics>(
        R"({"status":"ready","has_screen_permission":true,"cache_size":1})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->latest_context_age_ms, std::nullopt);
    EXPECT_EQ(read->last_error, std::nullopt);
    // The same text with -1 as the cache size is refused, because that count is unsigned.
    const auto negative = read_text<screen_context::ScreenContextDiagnostics>(
        R"({"status":"ready","has_screen_permission":true,"cache_size":-1})");
    ASSERT_FALSE(negative);
    EXPECT_TRUE(negative.error().starts_with("invalid value: integer `-1`")) << negative.error();
}

// The route analysis and the load state: a negative score is kept, a negative count refused,
// and only the current model may be null.
TEST(CoreTypeShapes, RouteDebugAndLoadStatusFollowTheirTables) {
    // This text is both the input and the expected output, so its keys must stay in the order of
    // the table.
    const std::string debug =
        R"({"route":"pass1","word_count":12,"has_correction_cue":false,"has_list_cue":false,)"
        R"("has_paragraph_cue":false,"has_transform_cue":false,"has_technical_tokens":true,)"
        R"("looks_incomplete":false,"score":-2})";
    const auto read = read_text<actions::PostProcessRouteDebug>(debug);
    ASSERT_TRUE(read) << read.error();
    // The score is signed, unlike the word count, so -2 passes through unchanged.
    EXPECT_EQ(read->score, -2);
    EXPECT_EQ(*write_json_text(*read), debug);
    std::string negative = debug;
    // Replaces the first "12" in the text, which is the word count: "word_count":12 becomes
    // "word_count":-1. The route "pass1" does not match, as a quote follows its digit. An edit
    // that puts another "12" earlier would change the wrong value.
    negative.replace(negative.find("12"), 2, "-1");
    const auto refused = read_text<actions::PostProcessRouteDebug>(negative);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("invalid value: integer `-1`")) << refused.error();

    using commands::file_transcription::ModelLoadStatus;
    // A default status says that nothing is loaded and still writes current_model as null.
    EXPECT_EQ(*write_json_text(ModelLoadStatus{}), R"({"is_loaded":false,"current_model":null})");
    const auto loaded = read_text<ModelLoadStatus>(R"({"is_loaded":true})");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->current_model, std::nullopt);
    // Here the nullable key is present and the flag is absent. Giving a model name does not imply
    // that it is loaded.
    const auto missing = read_text<ModelLoadStatus>(R"({"current_model":"tiny"})");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("missing field `is_loaded`")) << missing.error();
}

// The records whose hand-written writers moved onto their tables keep their bytes.
TEST(CoreTypeShapes, VoiceAndApplicationRecordsKeepTheirJson) {
    // locale and available are left unset, so the expected text shows their defaults, null and
    // false, next to the given values.
    const tts::VoiceInfo voice{.id = "en-us",
                               .label = "English",
                               .engine = tts::TtsEngineKind::Qwen3Native,
                               .installed = true};
    EXPECT_EQ(*write_json_text(voice),
              R"({"id":"en-us","label":"English","locale":null,"engine":"qwen3_native",)"
              R"("installed":true,"available":false})");
    // Apart from three fields and the duration below, the values come from the record's defaults,
    // among them the threshold of 60.0 seconds.
    tts::TtsVoiceProfileDescriptor profile{.id = "p", .label = "Me", .sample_rate_hz = 24000};
    // The value is a float and must be written as 12.3. Widened to double before printing it would
    // come out as 12.300000190734863. The whole number 60.0 likewise keeps its fraction part.
    profile.collected_audio_duration_secs = 12.3f;
    EXPECT_EQ(*write_json_text(profile),
              R"({"id":"p","label":"Me","description":null,"transcript":null,)"
              R"("compatible_provider_ids":[],"compatible_model_ids":[],)"
              R"("has_reference_audio":false,"reference_audio_path":null,"sample_rate_hz":24000,)"
              R"("ready":false,"continuous_improvement_enabled":false,)"
              R"("collected_audio_duration_secs":12.3,"satisfactory_threshold_secs":60.0,)"
              R"("fully_optimized":false})");
    // Only stop is set, which shows that each flag is written under its own key and that start
    // defaults to false.
    EXPECT_EQ(*write_json_text(audio_toolkit::recording::CustomSounds{.stop = true}),
              R"({"start":false,"stop":true})");
    // The initialiser is positional, so the bundle id has to stay declared before the name.
    // Swapping the two members would still compile and show up here as exchanged values.
    EXPECT_EQ(*write_json_text(commands::installed_apps::InstalledApp{"org.example.Pad", "Pad"}),
              R"({"bundle_id":"org.example.Pad","name":"Pad"})");
    // installed is not given and is therefore written as false.
    const tts::TtsPackInfo pack{.id = "piper-en",
                                .label = "English",
                                .locale = "en-US",
                                .voice_id = "amy",
                                .archive_name = "amy.tar.bz2",
                                .source_url = "https://example.org/amy.tar.bz2"};
    EXPECT_EQ(*write_json_text(pack),
              R"({"id":"piper-en","label":"English","locale":"en-US","voice_id":"amy",)"
              R"("archive_name":"amy.tar.bz2","source_url":"https://example.org/amy.tar.bz2",)"
              R"("installed":false})");
    EXPECT_EQ(*write_json_text(file_transcription::DemucsRuntimeStatus{.model_installed = true}),
              R"({"runtime_installed":false,"model_installed":true})");
    // Declared text first, the table's key order on the wire.
    EXPECT_EQ(*write_json_text(history::TimedSegment{"hi", 0, 1500}),
              R"({"start_ms":0,"end_ms":1500,"text":"hi"})");
}

// The two records that had only rows: the denoise status has its one key, and a conversion's
// result writes all five texts, empty ones included, and needs each of them on input.
TEST(CoreTypeShapes, DenoiseStatusAndConversionResultFollowTheirTables) {
    using commands::denoise::DenoiseRuntimeStatus;
    EXPECT_EQ(*write_json_text(DenoiseRuntimeStatus{.installed = true}), R"({"installed":true})");
    const auto missing_flag = read_text<DenoiseRuntimeStatus>("{}");
    ASSERT_FALSE(missing_flag);
    EXPECT_TRUE(missing_flag.error().starts_with("missing field `installed`"))
        << missing_flag.error();

    // provider_id and model_id are left unset. They are plain texts and not nullable ones, so they
    // appear as "" in the expected output.
    const tts::VoiceChangerResult converted{
        .source_path = "/tmp/in.wav", .output_path = "/tmp/out.wav", .target_profile_label = "Me"};
    const std::string written = R"({"source_path":"/tmp/in.wav","output_path":"/tmp/out.wav",)"
                                R"("target_profile_label":"Me","provider_id":"","model_id":""})";
    EXPECT_EQ(*write_json_text(converted), written);
    // Comparing the read result directly with the record needs no separate success check, because
    // a result that holds an error is not equal to a value.
    EXPECT_EQ(read_text<tts::VoiceChangerResult>(written), converted);
    // The object is left open on purpose so that two endings can be added: a bare brace, which
    // leaves model_id missing, and a model_id of null.
    const std::string four_keys =
        R"({"source_path":"a","output_path":"b","target_profile_label":"c","provider_id":"d")";
    const auto missing_model = read_text<tts::VoiceChangerResult>(four_keys + "}");
    ASSERT_FALSE(missing_model);
    EXPECT_TRUE(missing_model.error().starts_with("missing field `model_id`"))
        << missing_model.error();
    // Null does not stand for an empty text. A caller without a model has to send "".
    EXPECT_FALSE(read_text<tts::VoiceChangerResult>(four_keys + R"(,"model_id":null})"));
}

// The descriptions made from the owners' tables against the record tables written down by hand.
TEST(CoreTypeShapes, DescriptionsEqualTheWrittenTables) {
    // A change to a field, its type or a value set alters the rendered description, so the golden
    // text must be updated together with the table.
    EXPECT_EQ(test::described_text(kCoreTypeNames), test::golden_text("core_type_shapes.txt"));
}

// Each module group names types described under its path, and together the groups hold every
// type of these commands that has a C++ type.
TEST(CoreTypeShapes, ModuleGroupsHoldTheirTypes) {
    // The names of all these groups are gathered into one collection, so the lookup below does not
    // tell which group a name came from.
    const auto grouped = test::grouped_names(
        app::ui_catalogue::types::kSettingsTypes, app::ui_catalogue::types::kPostProcessingTypes,
        app::ui_catalogue::types::kSnippetsTypes, app::ui_catalogue::types::kScreenContextTypes,
        app::ui_catalogue::types::kShortcutTypes, app::ui_catalogue::types::kModelPlatformTypes,
        app::ui_catalogue::types::kManagersModelTypes,
        app::ui_catalogue::types::kCommandsAudioTypes, app::ui_catalogue::types::kTtsTypes,
        app::ui_catalogue::types::kTtsProfilesTypes,
        app::ui_catalogue::types::kHelpersSubtitlesTypes,
        app::ui_catalogue::types::kActionsRouteTypes,
        app::ui_catalogue::types::kCommandsTranscriptionTypes,
        app::ui_catalogue::types::kCommandsDenoiseTypes,
        app::ui_catalogue::types::kCommandsTtsTypes);
    // The check runs in one direction only: each listed name must be in some group, while a group
    // may also hold names that are not in the list.
    for (const auto& name : kCoreTypeNames) {
        EXPECT_TRUE(grouped.contains(name)) << name;
    }
}

TEST(CoreTypeShapes, OverviewDescribesItsCatalogOnceForThreeFields) {
    TypeRegistry registry;
    // Asking for the overview by its short name also enters the types it refers to, which is how
    // DomainCatalog gets into the registry.
    ASSERT_TRUE(app::ui_catalogue::type_index().reference("ModelPlatformOverview", registry));
    // Counts entries by name. Three fields use the same type, so 1 shows that later uses find the
    // existing entry and do not add another.
    const auto catalogs =
        std::ranges::count(registry.entries(), std::string("DomainCatalog"), &NamedTypeEntry::name);
    EXPECT_EQ(catalogs, 1);
    // Lookup in the registry goes by the full key with its namespace, unlike the short name used
    // for the request above.
    const auto* overview = registry.find("wim_dax::model_platform::ModelPlatformOverview");
    ASSERT_NE(overview, nullptr);
    const auto& fields = std::get<RecordShape>(overview->body->value).fields;
    // Has to come before the loop, which indexes the first three fields without a check of its
    // own.
    ASSERT_EQ(fields.size(), 4u);
    // The first three fields must hold a reference by key and not a copy of the catalog's shape.
    // The fourth field is not looked at here.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<NamedReference>((*fields[i].ty)->value).key,
                  "wim_dax::model_platform::DomainCatalog");
    }

    // Only the id and the lower bound are set. The group "style" and the kind "slider" in the
    // expected text are defaults, and the unset bounds are null.
    models::TtsAdvancedControlDescriptor control{.id = "speed", .min = 0.5f};
    // The default value is written as an object that names its kind beside the value, so a reader
    // can tell a number from other kinds. The float 1.1f keeps the short form 1.1 inside that
    // nested object too.
    control.default_value = settings::TtsStyleControlValue{1.1f};
    EXPECT_EQ(*write_json_text(control),
              R"({"id":"speed","group":"style","label":"","description":null,"kind":"slider",)"
              R"("min":0.5,"max":null,"step":null,"unit":null,"options":[],)"
              R"("default_value":{"kind":"number","value":1.1}})");
}

}  // namespace
}  // namespace wim_dax::bindings
