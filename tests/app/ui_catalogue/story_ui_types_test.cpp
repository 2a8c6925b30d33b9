// The story studio's and creative audio's records as the pages' typed descriptions give them,
// and the commands that carry them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/ui_catalogue/collect_ui_bindings.h"
#include "app/ui_catalogue/shape_text.h"
#include "app/ui_catalogue/table_text.h"
#include "app/ui_catalogue/type_index.h"
#include "bindings/table_description.h"

namespace wim_dax::bindings {
namespace {

// The catalogue is built from the commands and shared by the tests in this program. A type is in
// it only if describing the commands registers it, which is what makes the lookups below
// meaningful.
const app::ui_catalogue::CommandCatalogue& catalogue() {
    return test::described_catalogue();
}

// Follows a type from its short name to its rendered description. The two failing steps return
// different words: "no table" when the type index lacks the name, and "not registered" when the
// table exists but the commands' registry has no entry or body for it. A failed comparison thus
// shows which step went wrong.
std::string described(std::string_view name) {
    const auto* table = app::ui_catalogue::type_index().find(name);
    if (table == nullptr) {
        return "no table";
    }
    // The key is taken from the table and not put together from the name, so this lookup uses the
    // same identity under which the type is registered.
    const auto* entry = catalogue().types.find(type_key(*table));
    return entry == nullptr || !entry->body ? "not registered" : test::entry_text(*entry);
}

TEST(StoryUiTypes, TheStoryDescriptionsFollowTheirTables) {
    // Each text is a header with the name, module path and kind, followed by one line per field or
    // variant in table order. Here an optional reads "string | null", unlike the "string?" of
    // shape_text. Being nullable and having a default are separate marks: in
    // GenerateStorySoundRequest, project_id carries both, while seed is nullable without a
    // default. Enum variants appear under their described names, with the renaming rule in the
    // header.
    const struct {
        std::string_view name;
        std::string_view text;
    } cases[] = {
        {"StoryAudioEffectPreset",
         "StoryAudioEffectPreset (commands::story_studio): enum, rename snake_case\n"
         "  Clean\n  VoicePolish\n  Radio\n  WarmRoom\n"},
        {"StoryLineInstructionOverride",
         "StoryLineInstructionOverride (commands::story_studio): record\n"
         "  line_number: uint32\n  style_instructions: string\n"},
        {"StorySoundMode",
         "StorySoundMode (commands::story_studio): enum, rename snake_case\n"
         "  Sfx\n  Ambience\n  Music\n  Song\n  Composition\n"},
        {"StoryRenderJobSummary",
         "StoryRenderJobSummary (commands::story_studio): record\n"
         "  render_id: string\n  title: string\n  status: string\n  created_at_ms: int64\n"
         "  queued_at_ms: int64\n  started_at_ms: int64 | null\n  current_line: uint32\n"
         "  total_lines: uint32\n  speaker: string | null\n  error: string | null\n"
         "  queue_position: uint32 | null\n"},
        {"StoryRenderEnqueueResult",
         "StoryRenderEnqueueResult (commands::story_studio): record\n"
         "  render_id: string\n  queue_position: uint32\n"},
        {"CreateSpeechAudioRequest",
         "CreateSpeechAudioRequest (commands::story_studio): record\n"
         "  render_id: string\n  title: string\n  text: string\n  preset: TtsVoicePresetInput\n"},
        {"ProcessStoryAudioRequest",
         "ProcessStoryAudioRequest (commands::story_studio): record\n"
         "  id: string\n  playback_rate: float32\n  sample_rate_hz: uint32\n"
         "  audio_effect: StoryAudioEffectPreset, with default\n"},
        {"GenerateStorySoundRequest",
         "GenerateStorySoundRequest (commands::story_studio): record\n"
         "  render_id: string\n  project_id: string | null, with default\n  title: string\n"
         "  prompt: string\n  model_id: string\n  mode: StorySoundMode\n"
         "  duration_seconds: uint32\n  seed: uint32 | null\n"},
        {"PrepareStableAudio3Request",
         "PrepareStableAudio3Request (commands::story_studio): record\n  mode: StorySoundMode\n"},
        {"CreativeAudioModelCatalog",
         "CreativeAudioModelCatalog (commands::story_studio): record\n"
         "  install_root: string\n  models: list<CreativeAudioModelDescriptor>\n"},
        {"CreativeAudioModelDescriptor",
         "CreativeAudioModelDescriptor (commands::story_studio): record\n"
         "  id: string\n  label: string\n  provider: string\n  provider_id: string\n"
         "  description: string\n  source_kind: CreativeAudioModelSourceKind\n"
         "  source_url: string\n  license_label: string\n  runtime_label: string\n"
         "  size_hint_label: string\n  installed: bool\n"
         "  storage_location: ModelStorageLocation | null, with default\n  runnable: bool\n"
         "  selected: bool\n  active: bool\n  downloadable: bool\n  recommended: bool\n"
         "  status_label: string\n  availability: CreativeAudioAvailability\n"
         "  experimental: bool\n  unavailable_reason: string | null\n"
         "  modes: list<StorySoundMode>\n"},
        {"CreativeAudioAvailability",
         "CreativeAudioAvailability (commands::story_studio): enum, rename snake_case\n"
         "  Ready\n  Downloadable\n  Blocked\n"},
        {"CreativeAudioModelSourceKind",
         "CreativeAudioModelSourceKind (commands::story_studio): enum, rename snake_case\n"
         "  OfficialSource\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(described(c.name), c.text) << c.name;
        const auto* table = app::ui_catalogue::type_index().find(c.name);
        // Needed before the table is dereferenced on the next line. A missing table has by then
        // been reported as "no table" by the comparison above, and this ends the test at that
        // case.
        ASSERT_NE(table, nullptr) << c.name;
        // Checks the full key, which includes the namespace. For StorySoundMode it must be
        // "wim_dax::commands::story_studio::StorySoundMode", the prefix being the same for each
        // type in the list.
        EXPECT_EQ(type_key(*table), "wim_dax::commands::story_studio::" + std::string(c.name));
    }
}

TEST(StoryUiTypes, EachTypeIsRegisteredOnceHoweverManyReferToIt) {
    // These types have more than one way in. StorySoundMode, for instance, is used by two request
    // records and by the modes list of the model descriptor; the descriptor itself is an element
    // of the model catalogue and the result of the download and delete commands.
    for (const char* name : {"StorySoundMode", "CreativeAudioModelDescriptor",
                             "StoryAudioEffectPreset", "StoryLineInstructionOverride"}) {
        const auto key = type_key(*app::ui_catalogue::type_index().find(name));
        const auto entries = catalogue().types.entries();
        // Exactly one entry must hold the key. Two would mean that a second reference registered
        // the type again, and zero that nothing registered it, so the test also fails for a type
        // the commands no longer reach.
        EXPECT_EQ(std::ranges::count(entries, key, &NamedTypeEntry::key), 1) << name;
    }
}

TEST(StoryUiTypes, TheStoryCommandsCarryTheirRecords) {
    // The arguments are one string of "name: type" parts, empty for a command that takes none. The
    // results use the nested notation of shape_text: a list of job summaries that may fail with a
    // message reads "result<list<StoryRenderJobSummary>, string>".
    const struct {
        std::string_view name;
        std::string_view arguments;
        std::string_view result;
    } cases[] = {
        {"render_story_audio", "request: StoryRenderRequest",
         "result<StoryRenderEnqueueResult, string>"},
        {"generate_create_speech_audio", "request: CreateSpeechAudioRequest",
         "result<StoryRenderEnqueueResult, string>"},
        {"get_stable_audio3_status", "", "result<StableAudio3Status, string>"},
        {"prepare_stable_audio3", "request: PrepareStableAudio3Request",
         "result<StableAudio3Status, string>"},
        {"get_creative_audio_model_catalog", "", "result<CreativeAudioModelCatalog, string>"},
        {"set_creative_audio_model_selection", "model_id: string",
         "result<CreativeAudioModelCatalog, string>"},
        {"download_creative_audio_model", "model_id: string",
         "result<CreativeAudioModelDescriptor, string>"},
        {"delete_creative_audio_model", "model_id: string",
         "result<CreativeAudioModelDescriptor, string>"},
        {"generate_story_sound", "request: GenerateStorySoundRequest",
         "result<StoryAudioItem, string>"},
        {"list_story_render_jobs", "", "result<list<StoryRenderJobSummary>, string>"},
        {"create_processed_story_audio", "request: ProcessStoryAudioRequest",
         "result<StoryAudioItem, string>"},
    };
    for (const auto& c : cases) {
        const auto& commands = catalogue().commands;
        const auto found =
            std::ranges::find(commands, std::string(c.name), &CommandDescription::name);
        // Stops before the iterator is used when a command is missing or renamed. As the macro is
        // fatal, the cases after that one are not run.
        ASSERT_NE(found, commands.end()) << c.name;
        std::string arguments;
        for (const auto& argument : found->arguments) {
            // The separator is added only once the text holds something, so a single argument
            // gives "model_id: string" with no comma. No command listed here expects more than one
            // argument, so an extra one shows up in the comparison as a second part after a comma.
            arguments += (arguments.empty() ? "" : ", ") + argument.name + ": " +
                         test::shape_text(argument.ty);
        }
        EXPECT_EQ(arguments, c.arguments) << c.name;
        // A command without a result type reads "none". The commands listed all expect a result
        // with a string as its error, so losing either the type or the error half fails here.
        EXPECT_EQ(found->result ? test::shape_text(*found->result) : "none", c.result) << c.name;
    }
}

}  // namespace
}  // namespace wim_dax::bindings
