/*
 * Checks single entries of the type registry by turning them into short texts and comparing these
 * with expected ones. One shared registry is filled on first use; a type's short name leads
 * through the type index to its registry key, and the body found there is summed up as a whole or
 * by one field or variant. A failed lookup also comes back as a text, so a row can expect a field
 * to be absent, as the last row does. The documentation test skips these texts and reads the
 * stored docs straight from the registry by full key.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/ui_catalogue/collect_ui_bindings.h"
#include "app/ui_catalogue/shape_text.h"
#include "app/ui_catalogue/type_index.h"
#include "bindings/table_description.h"
#include "history/history_record_fields.h"
#include "models/models_record_fields.h"

namespace wim_dax::bindings {
namespace {

using test::shape_text;

// Filled on the first call and then shared by both tests. The command list that the collecting
// call returns is dropped, because the tests here need only the types it registers along the way.
const TypeRegistry& registry() {
    static const TypeRegistry types = [] {
        TypeRegistry built;
        app::ui_catalogue::collect_ui_bindings(built);
        return built;
    }();
    return types;
}

// Gives a suffix with its own comma, or nothing when the type has no rename rule, so callers
// append it without a check. Only the serializing rule is read; the catalogue test checks that the
// deserializing one equals it.
std::string rename_text(const Attributes& attributes) {
    const auto found = attributes.find(AttributeKind::RenameAllSerialize);
    return found == attributes.end() ? "" : ", rename " + std::get<std::string>(found->second);
}

// A record is told by its field count, its count of defaulted fields and its rename rule, an enum
// by its variant count and rename rule. Three fields, no defaults and a camelCase rule give
// "record 3 fields, 0 with default, rename camelCase".
std::string type_text(const TypeShape& body) {
    if (const auto* record = std::get_if<RecordShape>(&body.value)) {
        const auto defaults = std::ranges::count_if(record->fields, [](const auto& field) {
            return field.attributes.contains(AttributeKind::FieldDefault);
        });
        // The number of defaults is written even when it is 0, so expected texts must spell out "0
        // with default".
        return "record " + std::to_string(record->fields.size()) + " fields, " +
               std::to_string(defaults) + " with default" + rename_text(record->attributes);
    }
    // A body that is not a record has to be an enum here; std::get throws for anything else.
    const auto& enumeration = std::get<EnumShape>(body.value);
    return "enum " + std::to_string(enumeration.variants.size()) + " variants" +
           rename_text(enumeration.attributes);
}

// A field may have no shape and still carry a default: AppSettings post_process_api_keys gives "no
// shape with default".
std::string field_text(const FieldDescription& field) {
    return (field.ty ? shape_text(**field.ty) : "no shape") +
           (field.attributes.contains(AttributeKind::FieldDefault) ? " with default" : "");
}

// "": the type itself; "#2": the enum's third variant; otherwise a field or variant name.
std::string member_text(std::string_view type, std::string_view member) {
    // The index knows types by short name, the registry by full key, so the lookup takes two
    // steps. Each step has its own failure text, which tells a missing table from a table that no
    // command brought into the registry.
    const auto* table = app::ui_catalogue::type_index().find(type);
    if (table == nullptr) {
        return "no table";
    }
    const auto* entry = registry().find(type_key(*table));
    // An entry that is present but has no body counts as unregistered too, since there is nothing
    // to describe.
    if (entry == nullptr || !entry->body) {
        return "not registered";
    }
    if (member.empty()) {
        return type_text(*entry->body);
    }
    // Records are handled before the '#' form, so that form works for enums alone; on a record it
    // would be looked up as a field name.
    if (const auto* record = std::get_if<RecordShape>(&entry->body->value)) {
        const auto* field = test::field_named(*record, std::string(member));
        return field == nullptr ? "no field" : field_text(*field);
    }
    const auto& variants = std::get<EnumShape>(entry->body->value).variants;
    if (member.starts_with('#')) {
        // The number counts from zero: "#10" is cut to "10" and names the eleventh variant. at()
        // throws when the enum has fewer variants, rather than reading past the end.
        return variants.at(std::stoul(std::string(member.substr(1)))).name;
    }
    const auto found = std::ranges::find(variants, std::string(member), &VariantDescription::name);
    if (found == variants.end()) {
        return "no variant";
    }
    // A variant with a payload is described by its first field only, so TtsStyleControlValue's
    // Number reads "variant of float32". One without fields is just "variant".
    return found->fields.empty() ? "variant" : "variant of " + field_text(found->fields[0]);
}

// Each row pins one fact that is easy to get wrong: an integer width, an optional, a default, a
// rename rule or the position of a variant.
TEST(BoundaryTypes, EdgeCasesOfTheTypeTables) {
    // The tables that grow with the program are counted from their declarations.
    const std::string kEngineTypes =
        fmt::format("enum {} variants", EnumNames<models::EngineType>::names.size());
    // The field count follows the declaration, but the text still fixes that no field has a
    // default and that the record has no rename rule.
    const std::string kHistoryEntry = fmt::format("record {} fields, 0 with default",
                                                  field_infos<history::HistoryEntry>().size());
    // The views do not own their text. The two computed strings above are therefore named locals
    // that outlive the table; a temporary in a row would leave its view dangling.
    struct Case {
        std::string_view type;
        std::string_view member;
        std::string_view expected;
    };
    const Case cases[] = {
        {"EngineType", "", kEngineTypes},
        {"EngineType", "#10", "AppleSpeechStreaming"},
        {"EngineType", "GigaAM", "variant"},
        {"EngineType", "#3", "MoonshineStreaming"},
        {"TtsEngineKind", "", "enum 7 variants, rename snake_case"},
        {"TtsEngineKind", "#6", "VibeVoice"},
        {"TtsEngineKind", "Qwen3Native", "variant"},
        {"EnhanceAudioOptions", "", "record 3 fields, 0 with default, rename camelCase"},
        {"EnhanceAudioOptions", "output_sample_rate", "uint32?"},
        {"StoredCorrection", "", "record 14 fields, 4 with default"},
        {"StoredCorrection", "source_kind", "CorrectionSourceKind with default"},
        {"StoredCorrection", "frequency", "uint32"},
        {"CorrectionSourceKind", "Manual", "variant"},
        {"CorrectionSourceKind", "", "enum 4 variants, rename snake_case"},
        {"CorrectionAutoApplyStatus", "Manual", "variant"},
        {"CorrectionAutoApplyStatus", "", "enum 6 variants, rename snake_case"},
        {"StoryAudioItem", "created_at_ms", "int64"},
        {"StoryAudioItem", "duration_ms", "uint32"},
        {"StoryAudioItem", "sound_mode", "StorySoundMode? with default"},
        {"StoryRenderJobSummary", "started_at_ms", "int64?"},
        {"StoryRenderRequest", "pause_ms_between_lines", "uint32"},
        {"ConvoTranscriptItem", "timestamp_ms", "uint64"},
        {"DictionaryImportSummary", "skipped", "size"},
        {"ProcessStoryAudioRequest", "playback_rate", "float32"},
        {"CreativeAudioModelSourceKind", "", "enum 1 variants, rename snake_case"},
        {"ScreenContextDiagnostics", "cache_size", "size"},
        {"ScreenContextDiagnostics", "latest_capture_at_ms", "int64?"},
        {"ScreenContextDiagnostics", "latest_context_age_ms", "uint64?"},
        {"PostProcessRouteDebug", "word_count", "size"},
        {"PostProcessRouteDebug", "score", "int32"},
        {"PostProcessResult", "context_impact", "ContextImpactMetadata? with default"},
        {"BindingResponse", "binding", "ShortcutBinding?"},
        {"DictionaryEntry", "priority", "uint8 with default"},
        {"DictionaryEntry", "spoken", "string"},
        {"TtsVoicePresetInput", "label", "string? with default"},
        {"TtsVoicePresetInput", "provider_id", "string"},
        {"TtsVoiceTuningSettings", "advanced_overrides",
         "map<string, TtsStyleControlValue> with default"},
        {"TtsStyleControlValue", "Number", "variant of float32"},
        {"TtsStyleControlValue", "Text", "variant of string"},
        {"KeyboardImplementation", "#0", "Shell"},
        {"KeyboardImplementation", "", "enum 2 variants, rename snake_case"},
        {"ModelUnloadTimeout", "#7", "Sec5"},
        {"PasteMethod", "#4", "CtrlShiftV"},
        {"RecordingOverlayStyle", "", "enum 4 variants, rename lowercase"},
        {"LogLevel", "", "enum 5 variants, rename lowercase"},
        {"ModelInfo", "sha256", "string? with default"},
        {"ModelInfo", "storage_location", "ModelStorageLocation? with default"},
        {"SpeechAnalysisModelDescriptor", "storage_location", "ModelStorageLocation? with default"},
        {"ModelPlatformOverview", "llm", "DomainCatalog"},
        {"MeetingSource", "id", "int32"},
        {"MeetingMicrophone", "id", "string"},
        {"WatchFolderExistingFile", "size_bytes", "uint32"},
        {"ReaderStoredDocument", "size_bytes", "uint64"},
        {"ScreenContextHistoryMetadata", "", "record 11 fields, 3 with default"},
        {"HistoryEntry", "", kHistoryEntry},
        {"HistoryEntry", "screen_context_metadata", "ScreenContextHistoryMetadata?"},
        {"HistoryEntriesPage", "entries", "list<HistoryEntry>"},
        {"WatchFolderConfig", "output_format", "WatchFolderOutputFormat with default"},
        {"AppSettings", "post_process_api_keys", "no shape with default"},
        {"AppSettings", "sound_mode", "no field"},
    };
    // EXPECT rather than ASSERT lets one run report all the rows that differ.
    for (const auto& c : cases) {
        EXPECT_EQ(member_text(c.type, c.member), c.expected) << c.type << " " << c.member;
    }
}

// Docs are stored with the leading blank of each text line, so the expected strings begin with a
// blank and have another after a line break.
TEST(BoundaryTypes, DocTextsOfTypesFieldsAndVariants) {
    const auto& types = registry();
    EXPECT_EQ(types.find("wim_dax::shortcut::ImplementationChangeResult")->docs,
              " Result of changing keyboard implementation");
    EXPECT_EQ(types.find("wim_dax::snippets::Snippet")->docs,
              " A text expansion snippet: when the trigger phrase is spoken,\n"
              " it gets replaced with the full expansion text.");
    // Just the beginning is compared, up to the default named in the second paragraph. The empty
    // line between the paragraphs is stored without a blank of its own.
    const auto& engine = types.find("wim_dax::settings::ScreenContextOcrEngine")->docs;
    EXPECT_TRUE(
        engine.starts_with(" Selects which OCR engine the screen-context worker should "
                           "use.\n\n `NativeThenBackup` is the default"))
        << engine;
    const auto& format =
        std::get<EnumShape>(types.find("wim_dax::settings::WatchFolderOutputFormat")->body->value);
    // Variants and fields are picked by position here, so reordering the enum or the record breaks
    // these checks even if no text changes.
    EXPECT_EQ(format.variants[2].docs, " WebVTT subtitles (`.vtt`); same caveat as SRT.");
    const auto& rule = std::get<RecordShape>(
        types.find("wim_dax::post_processing::WriteRuleMatchers")->body->value);
    EXPECT_EQ(rule.fields[0].docs, " Empty means the rule can match any app.");
}

}  // namespace
}  // namespace wim_dax::bindings
