// The pages' types against the catalogue they are made from and the JSON the writers give.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "actions/route_record_fields.h"
#include "audio_toolkit/recording/feedback_sounds_record_fields.h"
#include "bindings/json/json_writer.h"
#include "commands/audio/audio_record_fields.h"
#include "commands/denoise/denoise_record_fields.h"
#include "commands/file_transcription/transcription_record_fields.h"
#include "commands/installed_apps/installed_app_record_fields.h"
#include "convo/convo_record_fields.h"
#include "core/storage/model_storage_record_fields.h"
#include "correction_tracker/correction_record_fields.h"
#include "history/history_record_fields.h"
#include "http_api/http_api_status_record_fields.h"
#include "llm/ollama/ollama_record_fields.h"
#include "llm/refine_models/refine_model_record_fields.h"
#include "meeting_capture/meeting_record_fields.h"
#include "models/model_platform_record_fields.h"
#include "models/models_record_fields.h"
#include "reader/reader_record_fields.h"
#include "screen_context/ocr_models/ocr_models_record_fields.h"
#include "screen_context/screen_context_record_fields.h"
#include "settings/app_settings.h"
#include "settings/record_fields.h"
#include "shortcut/shortcut_record_fields.h"
#include "speech_analysis/speech_analysis_record_fields.h"
#include "story_studio/creative_audio/creative_audio_record_fields.h"
#include "story_studio/story_record_fields.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "text_rules/text_rules_record_fields.h"
#include "tts/packs/pack_record_fields.h"
#include "tts/reader_audio/reader_audio_record_fields.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::bindings {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, with no failure raised here. Binary mode
// leaves the bytes unchanged for the comparison with the committed files.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before a child process opens it.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Owns a new directory for the length of one test. The destructor removes it with its contents,
// also when a failed ASSERT returns from the test early.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer; path_
        // then keeps its own copy of the finished name.
        std::string pattern = (fs::temp_directory_path() / "ui-types-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// kTypesFile is built from this path. Both are initialised in the order they are defined, so this
// one has to stay first.
const fs::path kBindingsDir = fs::path(UI_DIR) / "src" / "bindings";
const fs::path kTypesFile = kBindingsDir / "types.ts";

// The script's files, made from the built program's catalogue into `dir`.
void generate(const TempDir& dir) {
    const auto dump = test::run_process({CATALOGUE_DUMP});
    // ASSERT returns from generate only, which is why generate is void. The calling test goes on
    // after a failure here and compares whatever files are present, so the first reported failure
    // is the one to read.
    ASSERT_EQ(dump.exit_code, 0) << dump.output;
    write_file(dir.path() / "catalogue.json", dump.output);
    // The script takes the catalogue's path and the directory to write to. Pointing it at the
    // temporary directory leaves the committed bindings untouched by the test.
    const auto generated =
        test::run_process({"node", (fs::path(UI_DIR) / "scripts" / "generate-types.mjs").string(),
                           (dir.path() / "catalogue.json").string(), dir.path().string()});
    ASSERT_EQ(generated.exit_code, 0) << generated.output;
}

TEST(UiTypesTypeScript, CommittedFilesEqualAFreshGeneration) {
    const TempDir dir;
    generate(dir);
    // EXPECT lets the loop go on after a difference, so one run reports both files.
    for (const auto* name : {"types.ts", "commands.ts"}) {
        EXPECT_EQ(read_file(dir.path() / name), read_file(kBindingsDir / name))
            << name << ": regenerate with: node ui/scripts/generate-types.mjs "
            << "<catalogue_dump output> ui/src/bindings";
    }
}

// The names the pages see come from the catalogue as they travel: a rule applied to declared
// names where a table has only those, the table's own names where it has them.
TEST(UiTypesTypeScript, TheDumpCarriesWireKeysAndSerializedNames) {
    const auto dump = test::run_process({CATALOGUE_DUMP});
    ASSERT_EQ(dump.exit_code, 0);
    // The pointers lead into catalogue, which is const and lives to the end of the test, so no
    // body is copied. If two entries shared a name, the later one would replace the earlier.
    std::map<std::string, const nlohmann::json*> bodies;
    const auto catalogue = nlohmann::json::parse(dump.output);
    for (const auto& entry : catalogue.at("types")) {
        bodies[entry.at("name")] = &entry.at("body");
    }
    // index is the position in the dumped list, so a field or variant inserted before a listed one
    // shifts it and the row here has to follow.
    struct Case {
        std::string_view type;
        std::size_t index;
        std::string_view wire;
    };
    constexpr Case kFields[] = {
        {"EnhanceAudioOptions", 1, "outputSampleRate"},  // camelCase rule
        {"TtsVoicePreset", 8, "tuning"},                 // also read under a second key
        {"AppSettings", 1, "push_to_talk"},
    };
    // A type absent from the dump makes at() throw, which fails the test instead of skipping the
    // row.
    for (const auto& item : kFields) {
        const auto& field =
            bodies.at(std::string(item.type))->at("record").at("fields").at(item.index);
        EXPECT_EQ(field.at("key"), item.wire) << item.type;
    }
    constexpr Case kVariants[] = {
        {"TtsEngineKind", 4, "qwen3_native"},  // snake_case rule over declared names
        {"WatchFolderTranscriptStatus", 2, "needs_review"},
        {"PostProcessCleanupLevel", 0, "raw"},  // lowercase
        {"EngineType", 5, "GigaAM"},            // no rule: the declared name
        {"PasteMethod", 4, "ctrl_shift_v"},     // the stored names themselves
        {"ModelUnloadTimeout", 7, "sec5"},
        {"TtsStyleControlValue", 0, "number"},
    };
    for (const auto& item : kVariants) {
        const auto& variant =
            bodies.at(std::string(item.type))->at("enum").at("variants").at(item.index);
        // Variants carry their written name under "serialized", whereas fields carry theirs under
        // "key".
        EXPECT_EQ(variant.at("serialized"), item.wire) << item.type;
    }
}

// One TypeScript line per value: `const <id>: <Type> = <json>;`.
struct Checks {
    std::vector<std::string> lines;
    // Filled by fill as it meets enums inside records; all_checks turns the values into lines
    // afterwards.
    std::map<std::string, std::vector<std::string>> enum_values;  // type name -> each variant

    void accept(std::string_view type, const std::string& json) {
        lines.push_back(line(type, json));
    }
    // The compiler must refuse the line: a refusal of anything else would pass unnoticed, so
    // each refused value differs from an accepted one in one place.
    void refuse(std::string_view why, std::string_view type, const std::string& json) {
        // The directive covers only the line directly after it, and the compiler reports an error
        // when that line turns out to be valid. The two must therefore stay adjacent, and both the
        // reason and the JSON must fit on one line.
        lines.push_back("// @ts-expect-error " + std::string(why));
        lines.push_back(line(type, json));
    }
    std::string line(std::string_view type, const std::string& json) {
        // The number of lines so far serves as the id, which keeps the names unique but not
        // consecutive. With five lines stored, refuse first adds its directive, so the value it
        // declares is value6.
        return "const value" + std::to_string(lines.size()) + ": " + std::string(type) + " = " +
               json + ";";
    }
};

// Every nullable value set, every list and map given one element, to `depth` levels.
template <typename T>
void fill(T& value, Checks& checks, int depth = 4) {
    // The enum member itself keeps its value; only its type's variants are recorded. Starting at
    // variants.size() makes a second visit to the same enum add nothing. The cast relies on
    // enumerators that count up from zero in the order of names.
    if constexpr (BoundaryEnum<T>) {
        auto& variants = checks.enum_values[std::string(EnumNames<T>::name)];
        for (std::size_t i = variants.size(); i < EnumNames<T>::names.size(); ++i) {
            variants.push_back(*write_json_text(static_cast<T>(i)));
        }
    } else if constexpr (kIsOptional<T>) {
        // emplace sets the optional to a default value first, so there is something inside to
        // fill. Lists and maps below get their one element in the same way.
        fill(value.emplace(), checks, depth);
    } else if constexpr (kIsList<T>) {
        fill(value.emplace_back(), checks, depth);
    } else if constexpr (kIsMap<T>) {
        fill(value["first"], checks, depth);
    } else if constexpr (BoundaryRecord<T>) {
        // Only records use up depth; optionals, lists and maps pass it on unchanged. With the
        // default of 4, the outer record fills its members with 3, and a record reached at 0 keeps
        // its defaults. Without this limit, a record type that reaches itself through a list or an
        // optional would never finish.
        if (depth == 0) {
            return;
        }
        RecordTraits<T>::fields(
            value, [&](const FieldInfo&, auto& member) { fill(member, checks, depth - 1); });
    }
}

template <BoundaryRecord... Records>
void accept_records(Checks& checks) {
    // Each record is checked twice. The default value shows unset nullable members and empty
    // containers, and the filled one shows what they hold: an empty list fits an array of whatever
    // element type, so only a filled list can reveal a wrong one.
    const auto accept = [&]<typename T>(T filled) {
        checks.accept(RecordTraits<T>::name, *write_json_text(T{}));
        fill(filled, checks);
        checks.accept(RecordTraits<T>::name, *write_json_text(filled));
    };
    (accept(Records{}), ...);
}

// Starts from new default settings on each call, so a refused line differs from the accepted
// default only by the given change.
std::string settings_with(const std::function<void(nlohmann::ordered_json&)>& change) {
    auto json = *write_json_value(settings::AppSettings{});
    change(json);
    return json.dump();
}

Checks all_checks() {
    Checks checks;
    // The list is kept by hand: a record's own type is checked directly only if it is named in one
    // of these calls.
    accept_records<
        settings::AppSettings, settings::ShortcutBinding, settings::PostProcessProvider,
        settings::LLMPrompt, settings::DictionaryEntry, settings::ToneDefinition,
        settings::WriteRuleMatchers, settings::WriteRuleOverrides, settings::WriteRule,
        settings::Snippet, settings::WatchFolderConfig, settings::TtsVoiceTuningSettings,
        settings::TtsVoicePreset, settings::TtsVoicePresetInput, shortcut::BindingResponse,
        shortcut::ImplementationChangeResult, core::ExternalModelStorageStatus,
        commands::audio::AudioDevice, models::ModelInfo, models::ModelPlatformOverview,
        text_rules::PostProcessResult, text_rules::ResolvedWriteRule,
        actions::PostProcessRouteDebug, screen_context::ScreenContextDiagnostics,
        commands::installed_apps::InstalledApp, commands::file_transcription::ModelLoadStatus,
        commands::denoise::DenoiseRuntimeStatus, audio_toolkit::recording::CustomSounds,
        tts::VoiceInfo, tts::TtsPackInfo, tts::TtsVoiceProfileDescriptor, tts::VoiceChangerResult>(
        checks);
    accept_records<history::HistoryEntry, history::HistoryEntriesPage, history::DictationStats,
                   correction_tracker::StoredCorrection, http_api::HttpApiStatus,
                   screen_context::ocr_models::OcrModelCatalog, llm::ollama::OllamaStatus,
                   llm::ollama::OllamaModelInfo, llm::refine_models::RefineModelCatalog,
                   speech_analysis::SpeechAnalysisCatalog, speech_analysis::HuggingFaceTokenStatus>(
        checks);
    namespace audio = tts::reader_audio;
    accept_records<reader::ReaderDocument, reader::ReaderStoredDocument, reader::ReaderRenderedPage,
                   audio::ReaderAudioExportUnit, audio::ReaderAudioExportResult,
                   audio::ReaderAudiobookChapter, audio::ReaderAudiobookResult,
                   audio::ReaderAudioCacheStatus, audio::ReaderAudioCachePrepareResult,
                   audio::ReaderAudioCachePlayResult, audio::ReaderAudioUnitRender>(checks);
    namespace story = story_studio;
    accept_records<story::StoryRenderRequest, story::StoryAudioItem, story::StoryRenderJobSummary,
                   story::StoryRenderEnqueueResult, story::CreateSpeechAudioRequest,
                   story::GenerateStorySoundRequest, story::ProcessStoryAudioRequest,
                   story::PrepareStableAudio3Request, story::creative_audio::StableAudio3Status,
                   story::creative_audio::CreativeAudioModelCatalog>(checks);
    accept_records<convo::ConvoAvailability, convo::ConvoSessionState, convo::ConvoTurnResponse,
                   convo::SettingsCatalogEntry, convo::ConvoAudioCaptureStatus,
                   meeting_capture::MeetingCapabilities, meeting_capture::MeetingDetail>(checks);
    // One value holds a number, a flag or a text, never two at once, so each form gets a line of
    // its own.
    for (const auto& kind :
         {settings::TtsStyleControlValue{1.5f}, settings::TtsStyleControlValue{true},
          settings::TtsStyleControlValue{std::string("warm")}}) {
        checks.accept("TtsStyleControlValue", *write_json_text(kind));
    }
    // Must come after the accept_records calls, because filling those records is what collects the
    // enums. An enum that none of them reaches within the depth limit gets no lines here.
    for (const auto& [type, variants] : checks.enum_values) {
        for (const auto& variant : variants) {
            checks.accept(type, variant);
        }
    }

    checks.refuse("settings without push_to_talk", "AppSettings",
                  settings_with([](auto& json) { json.erase("push_to_talk"); }));
    checks.refuse("a log level in another case", "AppSettings",
                  settings_with([](auto& json) { json["log_level"] = "Trace"; }));
    // A key the type does not declare is refused because the value is an object literal assigned
    // directly to its type; the same object passed through a variable would be accepted.
    checks.refuse("the keys that are read but never written", "AppSettings",
                  settings_with([](auto& json) { json["post_process_api_keys"] = {}; }));
    checks.refuse("a paste method by its declared name", "AppSettings",
                  settings_with([](auto& json) { json["paste_method"] = "CtrlShiftV"; }));
    auto preset = *write_json_value(settings::TtsVoicePreset{});
    // The value moves to the other key unchanged, so the key alone is what the compiler can object
    // to.
    preset["style"] = preset["tuning"];
    preset.erase("tuning");
    checks.refuse("a preset with its older key", "TtsVoicePreset", preset.dump());
    auto entry = *write_json_value(history::HistoryEntry{});
    entry["saved"] = nullptr;
    checks.refuse("an entry whose saved flag is null", "HistoryEntry", entry.dump());
    // entry is used again, so the flag has to go back to a valid value. Left at null, it would
    // cause the refusal by itself and the status would go unchecked.
    entry["saved"] = false;
    entry["field_snapshot_status"] = "NotRequested";
    checks.refuse("a snapshot status by its declared name", "HistoryEntry", entry.dump());
    auto document = *write_json_value(reader::ReaderDocument{});
    document["kind"] = "Markdown";
    checks.refuse("a document kind by its declared name", "ReaderDocument", document.dump());
    auto item = *write_json_value(story_studio::StoryAudioItem{});
    item["kind"] = "StoryRender";
    checks.refuse("a library entry kind by its declared name", "StoryAudioItem", item.dump());
    auto session = *write_json_value(convo::ConvoSessionState{});
    session["mode"] = "SettingsCoach";
    checks.refuse("a conversation mode by its declared name", "ConvoSessionState", session.dump());
    auto meeting = *write_json_value(meeting_capture::MeetingSession{});
    meeting.erase("backend");
    checks.refuse("a meeting without its backend", "MeetingSession", meeting.dump());
    // After a deletion `meeting-updated` carries this instead of a session.
    checks.accept("MeetingDeletedPayload", R"({"id":"m1","state":"deleted"})");
    // Same keys and id as the accepted payload above; only the state differs, so the refusal shows
    // that state is a fixed literal and not just a string.
    checks.refuse("a deletion payload of another state", "MeetingDeletedPayload",
                  R"({"id":"m1","state":"ready"})");
    return checks;
}

TEST(UiTypesTypeScript, CompilerAcceptsTheWrittenJsonAndRefusesWrongShapes) {
    const TempDir dir;
    const auto checks = all_checks();
    // The checks are appended to the text of the committed types, so they can use the type names
    // without an import. The generation test above is what ties that file to the catalogue.
    std::string source = read_file(kTypesFile) + "\n";
    for (const auto& line : checks.lines) {
        source += line + "\n";
    }
    const auto file = dir.path() / "check.ts";
    write_file(file, source);
    // --strict matters to the result: without its null checks, null would be assignable to the
    // saved flag and that expected error would not occur. --noEmit limits the run to type
    // checking.
    const auto compiled =
        test::run_process({(fs::path(UI_DIR) / "node_modules" / ".bin" / "tsc").string(),
                           "--strict", "--noEmit", "--target", "es2022", file.string()});
    // A non-zero exit covers both directions: written JSON that does not fit its type, and a
    // refused line that compiled after all.
    EXPECT_EQ(compiled.exit_code, 0) << compiled.output;
}

}  // namespace
}  // namespace wim_dax::bindings
