// The shared signature routines against the catalogue's rows of their commands.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "actions/route_record_fields.h"
#include "app/ui_catalogue/command_signature.h"
#include "app/ui_catalogue/shape_text.h"
#include "app/ui_catalogue/type_index.h"
#include "audio_toolkit/recording/feedback_sounds_record_fields.h"
#include "command_frame/router/command_rows.h"
#include "command_frame/router/router_setters.h"
#include "command_frame/router/setting_setters.h"
#include "commands/audio/audio_commands.h"
#include "commands/audio/audio_record_fields.h"
#include "commands/denoise/denoise_record_fields.h"
#include "commands/file_transcription/transcription_record_fields.h"
#include "commands/general_settings/general_settings.h"
#include "commands/installed_apps/installed_app_record_fields.h"
#include "commands/prompts/prompt_commands.h"
#include "commands/snippets/snippet_commands.h"
#include "commands/word_lists/word_list_commands.h"
#include "convo/convo_record_fields.h"
#include "core/storage/model_storage_record_fields.h"
#include "file_transcription/demucs_record_fields.h"
#include "history/subtitles_record_fields.h"
#include "models/model_platform_record_fields.h"
#include "models/models_record_fields.h"
#include "screen_context/screen_context_record_fields.h"
#include "settings/record_fields.h"
#include "settings/settings_types.h"
#include "shortcut/shortcut_record_fields.h"
#include "speech_analysis/speech_analysis_record_fields.h"
#include "story_studio/story_record_fields.h"
#include "text_rules/text_rules_record_fields.h"
#include "tts/packs/pack_record_fields.h"
#include "tts/reader_audio/reader_audio_record_fields.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::bindings {
namespace {

using command_frame::router::find_command_row;
using Routine = command_frame::router::Signature;
using Done = std::expected<void, std::string>;
// The success value is T and the failure is a text message. Done above is the same form with void,
// for a command that succeeds without a value. The two show up as different results in the
// catalogue, so a signature below has to pick the right one.
template <typename T>
using Fallible = std::expected<T, std::string>;
using Text = std::string;

// One expected row: a command name and the keys of its arguments. N is the number of arguments, so
// commands with different argument counts cannot share a table, and a key too many does not
// compile. A key left out does compile and leaves an empty text, which then differs from the
// catalogue's argument name.
template <std::size_t N>
struct SignatureCase {
    // The exact name by which both the command row and the catalogue description are looked up.
    std::string_view name;
    // Keys in parameter order. The position pairs a key with its type: for {"add_watch_folder",
    // {"path", "output_format", "delete_after"}} the third key goes with the bool. Swapping two
    // keys of the same type still compiles and shows up as a mismatch against the catalogue.
    std::array<std::string_view, N> keys;
};

// The catalogue as the application builds it, with its registry.
struct Catalogue {
    // Must stay declared before commands. Members are initialized in declaration order, and the
    // initializer of commands passes this registry to collect_ui_bindings, which would otherwise
    // receive an object that is not yet constructed.
    TypeRegistry registry;
    // Collected once, when the object is built. The list is not changed afterwards in these tests,
    // so pointers and references that find hands out stay valid for the whole run.
    std::vector<CommandDescription> commands = app::ui_catalogue::collect_ui_bindings(registry);

    // Linear search by exact name; the first match wins if a name occurs twice. The pointer leads
    // into commands, so it lives as long as this catalogue.
    const CommandDescription* find(std::string_view name) const {
        for (const auto& command : commands) {
            if (command.name == name) {
                return &command;
            }
        }
        // An unknown name gives null, which expect_described_by turns into a failed assertion that
        // carries the command's name.
        return nullptr;
    }
};

// Returns the one catalogue that all tests in this process share. It is handed out as mutable
// because describe_signature takes the registry to register types in. Tests may therefore run in
// any order or alone: whichever asks first triggers the build.
Catalogue& catalogue() {
    // A function-local static is built on the first call, so the collection runs inside a test and
    // not during static initialization, where the order between source files is not fixed.
    static Catalogue built;
    return built;
}

// "name(key: shape, ...) -> shape", readable where a description differs.
std::string signature_text(const CommandDescription& command) {
    // The opening bracket is appended before the loop for a reason: the loop reads the last
    // character to decide on a separator, and the bracket also guarantees that there is a last
    // character to read.
    std::string text = command.name + "(";
    for (const auto& argument : command.arguments) {
        // The first argument follows the bracket directly and later ones get a comma. For
        // change_post_process_base_url_setting the text ends in "(" when provider_id is added, so
        // no separator is written; by the time base_url is added it ends in the shape of
        // provider_id, so ", " comes first.
        text +=
            (text.back() == '(' ? "" : ", ") + argument.name + ": " + test::shape_text(argument.ty);
    }
    // A description without a result is printed as "nothing", so that a missing result can be told
    // apart from a result whose shape differs.
    return text + ") -> " + (command.result ? test::shape_text(*command.result) : "nothing");
}

// Each command through the routine with the given keys equals its catalogue description, and
// describing it registers nothing new: every shape it reaches is already shared.
template <typename Signature, std::size_t N>
void expect_described_by(std::span<const SignatureCase<N>> cases, bool synchronous,
                         Routine routine) {
    // Callers spell out both template arguments. Signature appears in no parameter, and N cannot
    // be deduced because a plain array has to be converted to the span first, which template
    // deduction does not consider.
    auto& built = catalogue();
    // Taken anew for each table, after the catalogue has been built, so that the closing
    // comparison covers just the descriptions made in this call and does not depend on which tests
    // ran before.
    const auto registered = built.registry.size();
    for (const auto& item : cases) {
        // Adds the command name to each failure below, including the assertions that print no name
        // themselves. Without it a failure in a table of 54 rows would not tell which row it came
        // from.
        SCOPED_TRACE(item.name);
        // Two independent sources are joined by name: the row supplies the docs, the mode and the
        // routine, while the catalogue entry is the finished description that the result has to
        // equal.
        const auto* row = find_command_row(item.name);
        const auto* described = built.find(item.name);
        // Both pointers are dereferenced further down, so a missing one has to stop here. ASSERT
        // returns from this helper alone: the remaining rows of the table and the registry check
        // are skipped, but the calling test continues with its next table.
        ASSERT_NE(row, nullptr);
        ASSERT_NE(described, nullptr);
        // Compares the routine chosen in the row, apart from the shape. Two routines could
        // describe a command alike, so a row naming the wrong one might pass the comparisons
        // below; this line catches it. It is an EXPECT, so the shape is still compared and both
        // findings appear in one run.
        EXPECT_EQ(row->signature, routine) << "the row names another routine";
        // Builds the description a second time, now from the C++ function type and the keys in the
        // table. Docs and mode are copied from the row, so a difference in the arguments or the
        // result points to the type or the keys and not to the texts.
        const auto through_routine = app::ui_catalogue::describe_signature<Signature>(
            item.name, item.keys, row->docs, row->mode, built.registry,
            app::ui_catalogue::type_index());
        // The result is dereferenced in the next two checks, so a failure has to end the helper
        // here; the routine's own error text is printed with it.
        ASSERT_TRUE(through_routine.has_value()) << through_routine.error();
        // Compared as text first because a mismatch then prints two readable signatures. The text
        // leaves out docs and mode, which is why the full comparison follows.
        EXPECT_EQ(signature_text(*through_routine), signature_text(*described));
        // Full equality of the two descriptions. When the texts above agree but this fails, the
        // difference lies in something the text does not show. EXPECT_TRUE is used with a message,
        // so no printed form of the whole description is needed.
        EXPECT_TRUE(*through_routine == *described) << "docs or mode differ";
        // False does not mean that the commands must be asynchronous; it just drops this check.
        // That lets one table hold both kinds, such as demucs_runtime_status, which is
        // synchronous, next to prepare_demucs_runtime, which is not. Tests that need a command to
        // be asynchronous say so separately.
        if (synchronous) {
            EXPECT_FALSE(described->is_async);
        }
    }
    // A type that the catalogue did not already hold would be registered while it is described and
    // make the size grow. For example, a record used in a signature here but in no command's row
    // would raise the count by at least one and fail, even if each description matched.
    EXPECT_EQ(built.registry.size(), registered);
}

// Commands that take one bool and answer nothing but success or an error. Most keys are "enabled",
// but not all: "allowed", "completed", "always_on" and "active" occur too. The key is part of the
// catalogue's argument and therefore part of the comparison, so it has to be copied from the
// command and not assumed.
constexpr SignatureCase<1> kOneBool[] = {
    {"change_ptt_setting", {"enabled"}},
    {"change_audio_feedback_setting", {"enabled"}},
    {"change_start_hidden_setting", {"enabled"}},
    {"change_autostart_setting", {"enabled"}},
    {"change_translate_to_english_setting", {"enabled"}},
    {"change_translation_translate_snippets_setting", {"enabled"}},
    {"change_tts_enabled_setting", {"enabled"}},
    {"change_tts_stop_on_record_setting", {"enabled"}},
    {"change_audio_enhancement_enabled_setting", {"enabled"}},
    {"change_external_model_storage_enabled_setting", {"enabled"}},
    {"change_external_model_storage_auto_detect_setting", {"enabled"}},
    {"change_debug_mode_setting", {"enabled"}},
    {"change_show_technical_features_setting", {"enabled"}},
    {"change_auto_submit_setting", {"enabled"}},
    {"change_post_process_enabled_setting", {"enabled"}},
    {"change_adaptive_selection_rewrite_enabled_setting", {"enabled"}},
    {"change_cloud_selection_rewrite_allowed_setting", {"allowed"}},
    {"change_markdown_export_enabled_setting", {"enabled"}},
    {"change_markdown_export_frontmatter_setting", {"enabled"}},
    {"change_markdown_export_include_rewrite_selection_setting", {"enabled"}},
    {"change_markdown_export_include_failed_paste_setting", {"enabled"}},
    {"change_local_privacy_mode_setting", {"enabled"}},
    {"set_onboarding_completed", {"completed"}},
    {"change_screen_context_enabled_setting", {"enabled"}},
    {"change_screen_context_pause_on_idle_setting", {"enabled"}},
    {"change_experimental_enabled_setting", {"enabled"}},
    {"change_show_preview_before_paste_setting", {"enabled"}},
    {"change_fallback_to_raw_on_failure_setting", {"enabled"}},
    {"change_app_aware_tone_enabled_setting", {"enabled"}},
    {"change_mute_while_recording_setting", {"enabled"}},
    {"change_audio_ducking_setting", {"enabled"}},
    {"change_append_trailing_space_setting", {"enabled"}},
    {"change_global_language_sync_enabled_setting", {"enabled"}},
    {"change_update_checks_setting", {"enabled"}},
    {"change_crash_reporting_setting", {"enabled"}},
    {"change_usage_analytics_setting", {"enabled"}},
    {"change_show_tray_icon_setting", {"enabled"}},
    {"change_correction_tracking_enabled_setting", {"enabled"}},
    {"change_file_transcription_apply_dictionary_setting", {"enabled"}},
    {"change_snippets_enabled_setting", {"enabled"}},
    {"update_microphone_mode", {"always_on"}},
    {"change_write_rules_url_capture_enabled_setting", {"enabled"}},
    {"set_model_hub_native_dialog_active", {"active"}},
};

// Single precision matters here. A setter that takes a double, such as
// change_word_correction_threshold_setting, belongs to another signature and is checked with the
// general setters further down.
constexpr SignatureCase<1> kOneFloat[] = {
    {"change_audio_feedback_volume_setting", {"volume"}},
    {"change_app_font_scale_setting", {"scale"}},
    {"change_tts_rate_setting", {"rate"}},
    {"change_tts_volume_setting", {"volume"}},
};

// Many of these values stand for a choice, such as a mode, a layout or a position, yet the
// commands take them as plain text. A setter whose parameter is an enum type, such as
// set_log_level, has its own signature and must not be added here.
constexpr SignatureCase<1> kOneString[] = {
    {"change_sound_theme_setting", {"theme"}},
    {"log_page_error", {"message"}},
    {"change_app_theme_setting", {"theme"}},
    {"change_selected_language_setting", {"language"}},
    {"change_translation_target_language_setting", {"language"}},
    {"change_app_language_setting", {"language"}},
    {"change_translation_output_mode_setting", {"mode"}},
    {"change_translation_destination_mode_setting", {"mode"}},
    {"change_selection_translation_destination_mode_setting", {"mode"}},
    {"change_tts_auto_readback_mode_setting", {"mode"}},
    {"change_tts_readback_text_mode_setting", {"mode"}},
    {"change_context_capture_mode_setting", {"mode"}},
    {"change_post_process_mode_setting", {"mode"}},
    {"change_translation_route_preference_setting", {"route"}},
    {"change_translation_bilingual_layout_setting", {"layout"}},
    {"change_tts_engine_preference_setting", {"preference"}},
    {"change_tts_auto_readback_scope_setting", {"scope"}},
    {"change_audio_enhancement_model_setting", {"model"}},
    {"change_overlay_position_setting", {"position"}},
    {"change_recording_overlay_style_setting", {"style"}},
    {"change_paste_method_setting", {"method"}},
    {"change_typing_tool_setting", {"tool"}},
    {"change_clipboard_handling_setting", {"handling"}},
    {"change_auto_submit_key_setting", {"key"}},
    {"change_markdown_export_content_source_setting", {"source"}},
    {"change_screen_context_ocr_quality_setting", {"quality"}},
    {"change_screen_context_ocr_engine_setting", {"engine"}},
    {"change_post_process_cleanup_level_setting", {"level"}},
    {"set_post_process_provider", {"provider_id"}},
    {"set_translation_provider", {"provider_id"}},
    {"delete_post_process_prompt", {"id"}},
    {"set_post_process_selected_prompt", {"id"}},
    {"suspend_binding", {"id"}},
    {"resume_binding", {"id"}},
    {"cancel_meeting_analysis", {"id"}},
    {"delete_write_rule", {"id"}},
    {"delete_story_audio", {"id"}},
    {"start_tolva_keys_recording", {"binding_id"}},
    {"download_tts_pack", {"pack_id"}},
    {"remove_tts_pack", {"pack_id"}},
    {"delete_tts_voice_preset", {"preset_id"}},
    {"delete_tts_voice_profile", {"profile_id"}},
    {"download_tts_hf_model", {"repo_id"}},
    {"set_selected_microphone", {"device_name"}},
    {"set_selected_output_device", {"device_name"}},
    {"set_clamshell_microphone", {"device_name"}},
    {"open_speech_analysis_model_access_page", {"model_id"}},
    {"cancel_creative_audio_model_download", {"model_id"}},
    {"cancel_story_render", {"render_id"}},
    {"cancel_story_sound_generation", {"render_id"}},
    {"show_detail_view", {"section"}},
    {"convo_play_audio_reply", {"audio_base64"}},
    {"prepare_macos_permission_relaunch", {"reason"}},
    {"reveal_story_audio", {"path"}},
};

// The parameter type decides the table, not the key. This command takes a file path, while
// reveal_story_audio above also has the key "path" but takes a plain text.
constexpr SignatureCase<1> kOneFilePath[] = {{"reveal_enhanced_audio", {"path"}}};

// Settings that may be cleared: the argument can be null. Moving a row from here to the plain text
// table would change the shape of its argument from optional to required and fail the comparison.
constexpr SignatureCase<1> kOneNullableString[] = {
    {"change_tts_default_voice_id_setting", {"voice_id"}},
    {"change_tts_model_store_path_setting", {"path"}},
    {"change_external_model_storage_path_setting", {"path"}},
    {"change_speech_runtime_path_setting", {"path"}},
    {"change_external_script_path_setting", {"path"}},
    {"change_markdown_export_dir_setting", {"path"}},
};

// One argument that is a list of texts, with the order kept by the vector. This differs from the
// text map of change_translation_model_ids_setting, which has its own routine.
constexpr SignatureCase<1> kOneStringList[] = {
    {"change_screen_context_excluded_bundle_ids_setting", {"bundle_ids"}},
    {"update_custom_words", {"words"}},
    {"reorder_write_rules", {"ordered_ids"}},
};

// Unsigned 32-bit values. A float or a signed parameter would need another signature even where
// the keys look alike.
constexpr SignatureCase<1> kOneUint32[] = {
    {"change_screen_context_idle_threshold_ms_setting", {"threshold_ms"}},
    {"change_screen_context_ocr_timeout_ms_setting", {"timeout_ms"}},
    {"change_screen_context_token_budget_setting", {"token_budget"}},
    {"change_screen_context_stale_threshold_ms_setting", {"stale_threshold_ms"}},
};

// Two required texts each, with the key order taken from the parameters. All five are synchronous;
// the asynchronous set_stt_platform_selection has the same shape and is therefore tested apart,
// without the check on the mode.
constexpr SignatureCase<2> kTwoStrings[] = {
    {"change_post_process_base_url_setting", {"provider_id", "base_url"}},
    {"change_post_process_api_key_setting", {"provider_id", "api_key"}},
    {"change_post_process_model_setting", {"provider_id", "model"}},
    {"change_translation_model_setting", {"provider_id", "model"}},
    {"convo_remove_context_item", {"session_id", "item_id"}},
};

// No arguments and a text on success. The empty braces give an array of zero keys, which is what N
// = 0 demands.
constexpr SignatureCase<0> kNoneToText[] = {
    {"export_snippets", {}},
    {"get_app_dir_path", {}},
    {"get_log_dir_path", {}},
    {"get_selected_microphone", {}},
    {"get_selected_output_device", {}},
    {"get_clamshell_microphone", {}},
    {"reveal_http_api_token", {}},
    {"export_corrections", {}},
};

// No arguments and no value on success. Commands that return something, even just a flag, do not
// belong here, because Done has void as its success value.
constexpr SignatureCase<0> kNoneToNull[] = {
    {"stop_tolva_keys_recording", {}},
    {"trigger_update_check", {}},
    {"show_main_window_command", {}},
    {"open_external_model_storage_dir", {}},
    {"open_recordings_folder", {}},
    {"open_log_dir", {}},
    {"open_app_data_dir", {}},
    {"tts_stop", {}},
    {"initialize_input_synthesis", {}},
    {"initialize_shortcuts", {}},
    {"start_microphone_level_preview", {}},
    {"stop_microphone_level_preview", {}},
    {"clear_all_corrections", {}},
    {"convo_ensure_helper_running", {}},
    {"open_screen_recording_settings", {}},
    {"open_microphone_privacy_settings", {}},
    {"cancel_denoise_runtime_setup", {}},
    {"stop_story_audio", {}},
};

// Reading and refreshing answer the same record. pick_external_model_storage_dir shares the
// routine too, but sits in a table of its own because its mode is not checked to be synchronous.
constexpr SignatureCase<0> kStorageStatus[] = {
    {"get_external_model_storage_status", {}},
    {"refresh_external_model_storage", {}},
};

// One text in and a number of type Size out. Size is the catalogue's own type, so the test names
// that type and not a built-in integer.
constexpr SignatureCase<1> kImports[] = {{"import_snippets", {"json"}},
                                         {"import_corrections", {"json"}}};

// Both commands answer the complete settings record, so one routine serves the current and the
// default values.
constexpr SignatureCase<0> kSettings[] = {{"get_app_settings", {}}, {"get_default_settings", {}}};

// The counts of the shared shapes' command lists.
static_assert(std::size(kOneBool) == 43);
// These lengths are fixed at compile time, so a row that is dropped or added by mistake stops the
// build and is not silently left untested. A deliberate change to a table has to change its number
// as well.
static_assert(std::size(kOneString) == 54);
static_assert(std::size(kNoneToNull) == 18);

// Each call pairs a function type with a table: the part before the brackets is the result, the
// part inside lists the parameters in key order. For kTwoStrings, Done(Text, Text) with N = 2
// gives provider_id and base_url one text shape each. A new command of a known shape needs just a
// table row; a new shape needs its own table and call.
TEST(CommandSignatures, SettersAndSimpleCommandsAreDescribedByTheirSharedRoutines) {
    expect_described_by<app::ui_catalogue::CommandSignature<Done(bool)>, 1>(kOneBool, true,
                                                                            Routine::FlagSetter);
    // The type inside the brackets has to be float and not double, since the signature is derived
    // from exactly the type written here.
    expect_described_by<app::ui_catalogue::CommandSignature<Done(float)>, 1>(
        kOneFloat, true, Routine::Float32Setter);
    expect_described_by<app::ui_catalogue::CommandSignature<Done(Text)>, 1>(kOneString, true,
                                                                            Routine::TextSetter);
    // The path type is kept as it is and not replaced with Text: the routine has to describe the
    // same C++ type as the command, and the rows that name FilePathSetter are compared with that.
    expect_described_by<app::ui_catalogue::CommandSignature<Done(std::filesystem::path)>, 1>(
        kOneFilePath, true, Routine::FilePathSetter);
    expect_described_by<app::ui_catalogue::CommandSignature<Done(std::optional<Text>)>, 1>(
        kOneNullableString, true, Routine::NullableTextSetter);
    expect_described_by<app::ui_catalogue::CommandSignature<Done(std::vector<Text>)>, 1>(
        kOneStringList, true, Routine::TextListSetter);
    expect_described_by<app::ui_catalogue::CommandSignature<Done(std::uint32_t)>, 1>(
        kOneUint32, true, Routine::Uint32Setter);
    expect_described_by<app::ui_catalogue::CommandSignature<Done(Text, Text)>, 2>(
        kTwoStrings, true, Routine::TwoTextSetter);
    // Here the value sits in the result and the brackets are empty. Fallible<Text>() and
    // Done(Text) are easy to mix up; they differ in both arguments and result.
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<Text>()>, 0>(
        kNoneToText, true, Routine::TextResult);
    expect_described_by<app::ui_catalogue::CommandSignature<Done()>, 0>(kNoneToNull, true,
                                                                        Routine::NoArguments);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<core::ExternalModelStorageStatus>()>, 0>(
        kStorageStatus, true, Routine::StorageStatus);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<settings::AppSettings>()>, 0>(
        kSettings, true, Routine::Settings);
    // Size comes back inside Fallible, so an import can also answer an error text in place of a
    // number.
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<app::ui_catalogue::Size>(Text)>, 1>(
        kImports, true, Routine::SizeOfText);
}

// Plain-value results keep the row's mode: some of these run as tasks.
constexpr SignatureCase<0> kNoneToNullableText[] = {
    {"get_transcription_model_status", {}},
    {"get_detail_target_section", {}},
    {"convo_capture_selection", {}},
    {"convo_get_clipboard_text", {}},
};
// The argument may be null as well as the result. That makes it a different shape from
// get_app_icon, whose argument is required, so the two need separate routines.
constexpr SignatureCase<1> kNullableTextToNullableText[] = {
    {"get_frontmost_url_for_write_rules", {"bundle_id"}}};
// A required text in, a text or null out. The keys differ between the two commands while the types
// agree, and a shared routine allows that because keys are handed in per command.
constexpr SignatureCase<1> kTextToNullableText[] = {{"get_app_icon", {"bundle_id"}},
                                                    {"get_file_icon", {"path"}}};
// Same shape and same routine as the text results checked above, but kept apart because the mode
// of these two is not asserted to be synchronous. Adding them to kNoneToText would put them under
// that check.
constexpr SignatureCase<0> kNoneToText212[] = {{"get_model_platform_overview_json", {}},
                                               {"get_current_model", {}}};
// A required text gives a required text. Were the result allowed to be null, the command would
// belong to the table above that holds get_app_icon.
constexpr SignatureCase<1> kTextToText[] = {{"get_audio_file_path", {"file_name"}}};
constexpr SignatureCase<2> kTwoTextsToText[] = {{"reader_transform_text", {"text", "task"}}};
// The second argument is a list of bytes, not a text, so this command cannot join the commands
// that take two texts.
constexpr SignatureCase<2> kAudioCapture[] = {
    {"convo_save_audio_capture", {"file_path", "wav_bytes"}}};
// A flag as the answer. It is wrapped in Fallible, so an error stays distinct from false.
constexpr SignatureCase<0> kNoneToFlag[] = {
    {"is_model_loading", {}},
    {"has_any_models_available", {}},
    {"has_any_models_or_downloads", {}},
    {"get_microphone_mode", {}},
    {"is_laptop", {}},
};
constexpr SignatureCase<2> kTwoTextsToFlag[] = {
    {"add_transcript_word_correction", {"original", "corrected"}}};

// Passes false throughout, so the mode is not required to be synchronous. It is still compared:
// the mode of the row goes into the new description, and full equality with the catalogue fails if
// the two disagree.
TEST(CommandSignatures, PlainValueResultsAreSharedAcrossTheirCommands) {
    using NullableText = std::optional<Text>;
    // The optional sits inside Fallible, which leaves three outcomes: a text, null, or an error.
    // Turning the nesting around would describe another shape.
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<NullableText>()>, 0>(
        kNoneToNullableText, false, Routine::NullableTextResult);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<NullableText>(NullableText)>,
                        1>(kNullableTextToNullableText, false, Routine::NullableTextOfNullableText);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<NullableText>(Text)>, 1>(
        kTextToNullableText, false, Routine::NullableTextOfText);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<Text>()>, 0>(
        kNoneToText212, false, Routine::TextResult);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<Text>(Text)>, 1>(
        kTextToText, false, Routine::TextOfText);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<Text>(Text, Text)>, 2>(
        kTwoTextsToText, false, Routine::TextOfTwoTexts);
    // The element type is std::uint8_t. A vector of Text here would compile just as well and be
    // caught by the comparison with the catalogue.
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<Text>(Text, std::vector<std::uint8_t>)>, 2>(
        kAudioCapture, false, Routine::TextOfTextAndBytes);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<bool>()>, 0>(
        kNoneToFlag, false, Routine::FlagResult);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<bool>(Text, Text)>, 2>(
        kTwoTextsToFlag, false, Routine::FlagOfTwoTexts);
}

// The record commands, each through the routine its row names, with the keys of its table.
template <typename T>
using List = std::vector<T>;
using NullableText = std::optional<Text>;
using Profile = tts::TtsVoiceProfileDescriptor;
using Preset = settings::TtsVoicePreset;

// Tables with a single row still go through the same helper, so record commands get the same
// checks of routine, shape, docs, mode and registry as the large tables. change_binding and
// reset_binding answer the same record but differ in argument count, hence two tables and two
// routines.
constexpr SignatureCase<2> kChangeBinding[] = {{"change_binding", {"id", "binding"}}};
constexpr SignatureCase<1> kResetBinding[] = {{"reset_binding", {"id"}}};
constexpr SignatureCase<1> kKeyboardImplementation[] = {
    {"change_keyboard_implementation_setting", {"implementation"}}};
constexpr SignatureCase<2> kAddPrompt[] = {{"add_post_process_prompt", {"name", "prompt"}}};
constexpr SignatureCase<3> kUpdatePrompt[] = {
    {"update_post_process_prompt", {"id", "name", "prompt"}}};
constexpr SignatureCase<1> kDictionary[] = {{"update_personal_dictionary", {"entries"}}};
constexpr SignatureCase<1> kTones[] = {{"update_tone_definitions", {"definitions"}}};
constexpr SignatureCase<1> kSnippets[] = {{"update_snippets", {"snippets"}}};
constexpr SignatureCase<1> kLogLevel[] = {{"set_log_level", {"level"}}};

// The records in these signatures have to be the types that the catalogue already registered.
// Naming a similar record from another namespace would either fail the comparison or make the
// registry grow.
TEST(CommandSignatures, ShortcutPromptAndWordListCommandsTakeTheirRecordTypes) {
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<shortcut::BindingResponse>(Text, Text)>, 2>(
        kChangeBinding, true, Routine::BindingOfTwoTexts);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<shortcut::BindingResponse>(Text)>, 1>(
        kResetBinding, true, Routine::BindingOfText);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<shortcut::ImplementationChangeResult>(Text)>,
        1>(kKeyboardImplementation, true, Routine::KeyboardImplementation);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<settings::LLMPrompt>(Text, Text)>, 2>(
        kAddPrompt, true, Routine::PromptOfTwoTexts);
    // Done with three texts: the update answers no record, whereas adding a prompt above answers
    // the new LLMPrompt.
    expect_described_by<app::ui_catalogue::CommandSignature<Done(Text, Text, Text)>, 3>(
        kUpdatePrompt, true, Routine::ThreeTextSetter);
    expect_described_by<app::ui_catalogue::CommandSignature<Done(List<settings::DictionaryEntry>)>,
                        1>(kDictionary, true, Routine::DictionarySetter);
    expect_described_by<app::ui_catalogue::CommandSignature<Done(List<settings::ToneDefinition>)>,
                        1>(kTones, true, Routine::ToneDefinitionsSetter);
    expect_described_by<app::ui_catalogue::CommandSignature<Done(List<settings::Snippet>)>, 1>(
        kSnippets, true, Routine::SnippetsSetter);
    // The parameter is the LogLevel type itself, so its shape comes from that type. With Text in
    // its place the comparison would fail, even though the key "level" stayed the same.
    expect_described_by<app::ui_catalogue::CommandSignature<Done(settings::LogLevel)>, 1>(
        kLogLevel, true, Routine::LogLevelSetter);
}

// From here on, rows mix commands that answer records with commands that take them.
// upsert_write_rule does both with the same type.
constexpr SignatureCase<1> kRouteDebug[] = {{"debug_analyze_post_process_route", {"text"}}};
constexpr SignatureCase<0> kDiagnostics[] = {{"get_screen_context_diagnostics", {}}};
constexpr SignatureCase<0> kFrontApp[] = {{"get_frontmost_app_for_exclusion", {}}};
constexpr SignatureCase<2> kTextPreview[] = {
    {"preview_post_process_text", {"text", "app_bundle_id_override"}}};
constexpr SignatureCase<2> kRulePreview[] = {{"preview_write_rule_text", {"rule_id", "text"}}};
constexpr SignatureCase<0> kWriteRules[] = {{"list_write_rules", {}}};
constexpr SignatureCase<1> kUpsertRule[] = {{"upsert_write_rule", {"rule"}}};
constexpr SignatureCase<3> kResolveRule[] = {
    {"test_resolve_write_rule", {"bundle_id", "app_name", "url"}}};
constexpr SignatureCase<0> kInstalledApps[] = {{"list_installed_apps", {}}};
constexpr SignatureCase<1> kProviderModels[] = {{"fetch_post_process_models", {"provider_id"}}};
constexpr SignatureCase<1> kModelIds[] = {{"change_translation_model_ids_setting", {"model_ids"}}};

// The mode flag varies from call to call here: true where the command must be synchronous, false
// where it runs as a task or its mode is left to the comparison with the row.
TEST(CommandSignatures, RefinementAndWriteRuleCommandsTakeTheirRecordTypes) {
    using text_rules::PostProcessResult;
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<actions::PostProcessRouteDebug>(Text)>, 1>(
        kRouteDebug, true, Routine::RouteDebugOfText);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<screen_context::ScreenContextDiagnostics>()>,
        0>(kDiagnostics, true, Routine::ScreenContextDiagnostics);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<text_rules::ActiveAppContext>()>, 0>(
        kFrontApp, true, Routine::FrontApp);
    // Both previews run as tasks and share one result shape.
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<PostProcessResult>(Text, NullableText)>, 2>(
        kTextPreview, false, Routine::PreviewOfTextAndNullable);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<PostProcessResult>(Text, Text)>, 2>(
        kRulePreview, false, Routine::PreviewOfTwoTexts);
    // The calls above skipped the check on the mode for both previews, so this states outright
    // that the command is asynchronous.
    EXPECT_TRUE(catalogue().find("preview_post_process_text")->is_async);
    // The previews take different arguments, the second one nullable in one and required in the
    // other, yet their results have to compare equal. That shows the result is described from its
    // type alone, independent of the routine that produced it.
    EXPECT_EQ(catalogue().find("preview_post_process_text")->result,
              catalogue().find("preview_write_rule_text")->result);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<List<settings::WriteRule>>()>,
                        0>(kWriteRules, true, Routine::WriteRules);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<settings::WriteRule>(settings::WriteRule)>, 1>(
        kUpsertRule, true, Routine::UpsertWriteRule);
    // All three arguments may be null, and so may the result: no matching rule is an answer of its
    // own and not an error. The optional therefore belongs inside Fallible.
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<std::optional<text_rules::ResolvedWriteRule>>(
            NullableText, NullableText, NullableText)>,
        3>(kResolveRule, true, Routine::ResolveWriteRule);
    expect_described_by<app::ui_catalogue::CommandSignature<
                            Fallible<List<commands::installed_apps::InstalledApp>>()>,
                        0>(kInstalledApps, false, Routine::InstalledApps);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<List<Text>>(Text)>, 1>(
        kProviderModels, false, Routine::TextListOfText);
    // A map from text to text, passed as one argument under the key "model_ids". It is one value
    // with N = 1, not a pair of text arguments.
    expect_described_by<app::ui_catalogue::CommandSignature<Done(std::map<Text, Text>)>, 1>(
        kModelIds, true, Routine::TextMapSetter);
}

// An argument-less list of texts has a routine apart from fetch_post_process_models, which needs a
// provider; their results are compared below.
constexpr SignatureCase<0> kTextLists[] = {{"get_active_creative_audio_downloads", {}}};
constexpr SignatureCase<0> kBytes[] = {{"convo_stop_audio_capture", {}}};

// Lists of plain values are shared list shapes inside their results.
TEST(CommandSignatures, PlainListResultsComeFromTheirRoutines) {
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<List<Text>>()>, 0>(
        kTextLists, true, Routine::TextListResult);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<List<std::uint8_t>>()>, 0>(
        kBytes, true, Routine::BytesResult);
    // One command takes no argument and the other takes a provider id, but both answer
    // Fallible<List<Text>>. Equal results here confirm that the list shape does not depend on the
    // arguments.
    EXPECT_EQ(catalogue().find("get_active_creative_audio_downloads")->result,
              catalogue().find("fetch_post_process_models")->result);
}

constexpr SignatureCase<0> kOverview[] = {{"get_model_platform_overview", {}}};
constexpr SignatureCase<1> kUnloadTimeout[] = {{"set_model_unload_timeout", {"timeout"}}};
constexpr SignatureCase<0> kLoadStatus[] = {{"get_model_load_status", {}}};
constexpr SignatureCase<0> kModels[] = {{"get_available_models", {}}};
constexpr SignatureCase<1> kModel[] = {{"get_model_info", {"model_id"}}};
// Both selection commands have the same two keys, but not the same types: for speech recognition
// the model is required, for the voice it may be null. That is why they sit in separate tables.
constexpr SignatureCase<2> kSttSelection[] = {
    {"set_stt_platform_selection", {"provider_id", "model_id"}}};
constexpr SignatureCase<2> kTtsSelection[] = {
    {"set_tts_platform_selection", {"provider_id", "model_id"}}};
constexpr SignatureCase<0> kPickStorage[] = {{"pick_external_model_storage_dir", {}}};
constexpr SignatureCase<0> kCustomSounds[] = {{"check_custom_sounds", {}}};
// Input and output devices answer the same list of records, so one routine and one table cover
// both.
constexpr SignatureCase<0> kDevices[] = {{"get_available_microphones", {}},
                                         {"get_available_output_devices", {}}};

// Overviews, model lists and selections pass false and leave the mode to the row; the remaining
// calls demand a synchronous command.
TEST(CommandSignatures, ModelAndAudioCommandsTakeTheirRecordTypes) {
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<models::ModelPlatformOverview>()>, 0>(
        kOverview, false, Routine::ModelPlatformOverview);
    expect_described_by<app::ui_catalogue::CommandSignature<Done(settings::ModelUnloadTimeout)>, 1>(
        kUnloadTimeout, true, Routine::UnloadTimeoutSetter);
    expect_described_by<app::ui_catalogue::CommandSignature<
                            Fallible<commands::file_transcription::ModelLoadStatus>()>,
                        0>(kLoadStatus, true, Routine::ModelLoadStatus);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<List<models::ModelInfo>>()>,
                        0>(kModels, false, Routine::Models);
    // The optional around ModelInfo makes an absent model a null result. The list command above
    // uses the same record without the optional, so ModelInfo must be registered once and shared
    // by both.
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<std::optional<models::ModelInfo>>(Text)>, 1>(
        kModel, false, Routine::ModelOfText);
    // The recognition selection has the shape of the two-text setters, and keeps its task mode.
    expect_described_by<app::ui_catalogue::CommandSignature<Done(Text, Text)>, 2>(
        kSttSelection, false, Routine::TwoTextSetter);
    // The same routine also serves the synchronous rows in kTwoStrings. This line shows that the
    // routine settles the shape alone and the mode comes from the row.
    EXPECT_TRUE(catalogue().find("set_stt_platform_selection")->is_async);
    // TtsSelection needs its own routine because the second text is nullable; with TwoTextSetter
    // the argument model_id would be described as required.
    expect_described_by<app::ui_catalogue::CommandSignature<Done(Text, NullableText)>, 2>(
        kTtsSelection, false, Routine::TextAndNullableTextSetter);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<core::ExternalModelStorageStatus>()>, 0>(
        kPickStorage, false, Routine::StorageStatus);
    // The signature has no Fallible around the record, since the command cannot answer an error.
    // Wrapping it would turn the bare value into a result shape and fail the comparison.
    expect_described_by<
        app::ui_catalogue::CommandSignature<audio_toolkit::recording::CustomSounds()>, 0>(
        kCustomSounds, true, Routine::CustomSounds);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<List<commands::audio::AudioDevice>>()>, 0>(
        kDevices, true, Routine::AudioDevices);
}

constexpr SignatureCase<0> kWatchFolders[] = {{"list_watch_folders", {}}};
// Three arguments of three types: path, format and flag. Since each position has its own type,
// exchanging two keys would attach a key to the wrong shape.
constexpr SignatureCase<3> kAddWatchFolder[] = {
    {"add_watch_folder", {"path", "output_format", "delete_after"}}};
constexpr SignatureCase<1> kWatchFolderFiles[] = {{"list_watch_folder_files", {"id"}}};
constexpr SignatureCase<2> kTranscribeFiles[] = {
    {"transcribe_watch_folder_files", {"id", "paths"}}};
constexpr SignatureCase<1> kRemoveWatchFolder[] = {{"remove_watch_folder", {"id"}}};
constexpr SignatureCase<2> kWatchFolderEnabled[] = {
    {"set_watch_folder_enabled", {"id", "enabled"}}};
constexpr SignatureCase<2> kWatchFolderFormat[] = {
    {"update_watch_folder_format", {"id", "output_format"}}};

// The folder and file paths stay paths, as the catalogue types them.
TEST(CommandSignatures, WatchFolderCommandsTakeTheirRecordTypes) {
    using settings::WatchFolderConfig;
    using settings::WatchFolderOutputFormat;
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<List<WatchFolderConfig>>()>,
                        0>(kWatchFolders, true, Routine::WatchFolders);
    // The parameter order has to follow the keys: "path" is a filesystem path, "output_format" the
    // enum type, "delete_after" the bool. The result is the single folder that was added, not the
    // whole list.
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<WatchFolderConfig>(
                            std::filesystem::path, WatchFolderOutputFormat, bool)>,
                        3>(kAddWatchFolder, true, Routine::AddWatchFolder);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<
                            List<commands::file_transcription::WatchFolderExistingFile>>(Text)>,
                        1>(kWatchFolderFiles, true, Routine::WatchFolderFiles);
    // The paths are a list of filesystem paths, while the folder is named by a text id. The answer
    // is a 32-bit count type, not the Size used by the imports.
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<std::uint32_t>(
                            Text, List<std::filesystem::path>)>,
                        2>(kTranscribeFiles, true, Routine::TranscribeWatchFolderFiles);
    // Removing a folder takes one text and answers no value, so it uses the general text setter
    // and needs no routine of its own.
    expect_described_by<app::ui_catalogue::CommandSignature<Done(Text)>, 1>(
        kRemoveWatchFolder, true, Routine::TextSetter);
    expect_described_by<app::ui_catalogue::CommandSignature<Done(Text, bool)>, 2>(
        kWatchFolderEnabled, true, Routine::TextAndFlagSetter);
    expect_described_by<app::ui_catalogue::CommandSignature<Done(Text, WatchFolderOutputFormat)>,
                        2>(kWatchFolderFormat, true, Routine::WatchFolderFormatSetter);
}

// Listing and refreshing both answer the complete list of voices, so they share one row type, one
// table and one routine.
constexpr SignatureCase<0> kVoices[] = {{"get_available_tts_voices", {}},
                                        {"refresh_tts_voices", {}}};
constexpr SignatureCase<2> kVoicesForSelection[] = {
    {"get_tts_voices_for_selection", {"provider_id", "model_id"}}};
constexpr SignatureCase<0> kProfiles[] = {{"list_tts_voice_profiles", {}}};
constexpr SignatureCase<3> kCreateProfile[] = {
    {"create_tts_voice_profile", {"label", "description", "transcript"}}};
constexpr SignatureCase<3> kImportSample[] = {
    {"import_tts_voice_profile_sample", {"profile_id", "source_path", "transcript"}}};
// Both commands take a profile id and answer the profile, although one changes data and the other
// reads. The shared routine concerns the shape and says nothing about the effect.
constexpr SignatureCase<1> kProfileOfId[] = {{"clear_profile_collected_data", {"profile_id"}},
                                             {"get_voice_profile_progress", {"profile_id"}}};
constexpr SignatureCase<2> kImprovementProfile[] = {
    {"set_active_improvement_profile", {"profile_id", "enabled"}}};
constexpr SignatureCase<0> kPresets[] = {{"list_tts_voice_presets", {}}};
constexpr SignatureCase<1> kCreatePreset[] = {{"create_tts_voice_preset", {"input"}}};
constexpr SignatureCase<2> kUpdatePreset[] = {{"update_tts_voice_preset", {"preset_id", "input"}}};
constexpr SignatureCase<1> kActivePreset[] = {{"set_active_tts_voice_preset", {"preset_id"}}};

// The list commands answer vectors of the same Profile and Preset records that the create, update
// and activate commands answer singly. Each of those records is thus reached through several
// signatures and still has to be registered just once.
TEST(CommandSignatures, VoiceProfileAndPresetCommandsTakeTheirRecordTypes) {
    using settings::TtsVoicePresetInput;
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<List<tts::VoiceInfo>>()>, 0>(
        kVoices, false, Routine::Voices);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<List<tts::VoiceInfo>>(Text, NullableText)>, 2>(
        kVoicesForSelection, false, Routine::VoicesForSelection);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<List<Profile>>()>, 0>(
        kProfiles, true, Routine::VoiceProfiles);
    // Label is required, while description and transcript may be null. The import below also has
    // three texts, but there the second one, the source path, is required, so the two cannot share
    // a routine.
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<Profile>(Text, NullableText, NullableText)>,
        3>(kCreateProfile, true, Routine::CreateVoiceProfile);
    // The source path is a plain text here, unlike the folder paths of the watch-folder commands.
    // Changing it to a filesystem path would describe another C++ type than the command uses.
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<Profile>(Text, Text, NullableText)>, 3>(
        kImportSample, true, Routine::ImportVoiceProfileSample);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<Profile>(Text)>, 1>(
        kProfileOfId, true, Routine::VoiceProfileOfText);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<Profile>(Text, bool)>, 2>(
        kImprovementProfile, true, Routine::VoiceProfileOfTextAndFlag);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<List<Preset>>()>, 0>(
        kPresets, true, Routine::VoicePresets);
    // Creating takes the input record and answers a Preset, a different record. Both types appear
    // in the signature and both must already be in the registry.
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<Preset>(TtsVoicePresetInput)>,
                        1>(kCreatePreset, true, Routine::CreateVoicePreset);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<Preset>(Text, TtsVoicePresetInput)>, 2>(
        kUpdatePreset, true, Routine::UpdateVoicePreset);
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<Preset>(Text)>, 1>(
        kActivePreset, true, Routine::VoicePresetOfText);
}

constexpr SignatureCase<0> kPacks[] = {{"get_available_tts_packs", {}}};
// One of these commands is synchronous and the other is not. They can share a table because the
// call below passes false and the two modes are asserted one by one afterwards.
constexpr SignatureCase<0> kDemucsStatus[] = {{"demucs_runtime_status", {}},
                                              {"prepare_demucs_runtime", {}}};
constexpr SignatureCase<0> kDenoiseStatus[] = {{"denoise_runtime_status", {}}};
// The two conversions share four of their five keys in the same positions. Just the first differs:
// a source path as text here, the recorded bytes in the table below.
constexpr SignatureCase<5> kConvertSample[] = {
    {"convert_voice_sample", {"source_path", "profile_id", "tau", "provider_id", "model_id"}}};
constexpr SignatureCase<5> kConvertRecording[] = {
    {"convert_voice_recording", {"wav_bytes", "profile_id", "tau", "provider_id", "model_id"}}};

// The runtime statuses, the pack list and the voice conversions answer records; both Demucs
// commands share one result, the preparation running as a task, and so do both conversions.
TEST(CommandSignatures, RuntimeStatusPackAndConversionCommandsTakeTheirRecordTypes) {
    using Conversion = Fallible<tts::VoiceChangerResult>;
    using NullableNumber = std::optional<float>;
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<List<tts::TtsPackInfo>>()>, 0>(
        kPacks, true, Routine::TtsPacks);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<file_transcription::DemucsRuntimeStatus>()>,
        0>(kDemucsStatus, false, Routine::DemucsStatus);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<commands::denoise::DenoiseRuntimeStatus>()>,
        0>(kDenoiseStatus, true, Routine::DenoiseStatus);
    // The number for "tau" is optional and so are provider and model, while source and profile are
    // required. The order of the three nullable types matters, because the float sits before the
    // two texts.
    expect_described_by<app::ui_catalogue::CommandSignature<Conversion(Text, Text, NullableNumber,
                                                                       NullableText, NullableText)>,
                        5>(kConvertSample, false, Routine::ConvertVoiceSample);
    expect_described_by<app::ui_catalogue::CommandSignature<Conversion(
                            List<std::uint8_t>, Text, NullableNumber, NullableText, NullableText)>,
                        5>(kConvertRecording, false, Routine::ConvertVoiceRecording);
    // One reference is kept for the assertions that follow. It refers to the static catalogue, so
    // it outlives the test.
    const auto& built = catalogue();
    EXPECT_TRUE(built.find("convert_voice_sample")->is_async);
    // The routines differ because the first argument does, but both signatures use the same
    // Conversion result, so the descriptions of the results have to be equal.
    EXPECT_EQ(built.find("convert_voice_sample")->result,
              built.find("convert_voice_recording")->result);
    // The two Demucs commands differ in mode and agree in result. Together these three checks show
    // that a shared routine does not carry a mode over from one command to the other.
    EXPECT_FALSE(built.find("demucs_runtime_status")->is_async);
    EXPECT_TRUE(built.find("prepare_demucs_runtime")->is_async);
    EXPECT_EQ(built.find("demucs_runtime_status")->result,
              built.find("prepare_demucs_runtime")->result);
}

namespace reader_audio = tts::reader_audio;
using NullableRate = std::optional<float>;

constexpr SignatureCase<3> kExportReaderAudio[] = {
    {"export_reader_audio", {"units", "output_path", "playback_rate"}}};
// The largest signature here, with nine keys. Document, chapters, output path and format are
// required; playback rate, language, title, author and cover may be null. The last four have the
// same type, so a swap among their keys would not change a shape but would still be found by the
// names.
constexpr SignatureCase<9> kExportAudiobook[] = {
    {"export_reader_audiobook",
     {"document_id", "chapters", "output_path", "format", "playback_rate", "language", "title",
      "author", "cover_data_url"}}};
// This table and the next have the same four keys and types. They stay separate because one
// command answers a status and the other the outcome of a preparation, and a routine includes its
// result.
constexpr SignatureCase<4> kCacheStatus[] = {
    {"get_reader_audio_cache_status", {"document_id", "units", "playback_rate", "language"}}};
constexpr SignatureCase<4> kPrepareCache[] = {
    {"prepare_reader_audio_cache", {"document_id", "units", "playback_rate", "language"}}};
// The key is "unit" in the singular and the type is a single record, where the cache commands
// above take a list under "units". Playback and synthesis again differ from each other just in the
// result.
constexpr SignatureCase<4> kPlayUnit[] = {
    {"play_reader_audio_unit", {"document_id", "unit", "playback_rate", "language"}}};
constexpr SignatureCase<4> kSynthesizeUnit[] = {
    {"synthesize_reader_audio_unit", {"document_id", "unit", "playback_rate", "language"}}};
// Reading the token status and clearing the token both answer the status record, so the caller
// learns the state after clearing from the same shape.
constexpr SignatureCase<0> kTokenStatus[] = {{"get_hugging_face_token_status", {}},
                                             {"clear_hugging_face_token", {}}};
// Two command names with identical keys and types. They are separate commands in the catalogue,
// and each needs its own row in this table.
constexpr SignatureCase<2> kStoryTitle[] = {{"rename_story_audio", {"id", "title"}},
                                            {"update_story_audio_title", {"id", "title"}}};
constexpr SignatureCase<1> kConvoSession[] = {{"convo_reset_session", {"session_id"}},
                                              {"convo_get_session", {"session_id"}}};
constexpr SignatureCase<0> kCaptureStatus[] = {{"convo_start_audio_capture", {}},
                                               {"convo_is_audio_capturing", {}}};

// The six reader-audio commands run as tasks; the pairs that share a routine run one call after
// the other on the delivering thread.
TEST(CommandSignatures, ReaderAudioAndTheSharedPairsTakeTheirRecordTypes) {
    using Units = List<reader_audio::ReaderAudioCacheUnit>;
    using Unit = reader_audio::ReaderAudioCacheUnit;
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<reader_audio::ReaderAudioExportResult>(
            List<reader_audio::ReaderAudioExportUnit>, Text, NullableRate)>,
        3>(kExportReaderAudio, false, Routine::ReaderAudioExport);
    // The nullable rate stands between the texts and the four nullable texts, in the order of the
    // keys. Moving it would give "playback_rate" a text shape and one of the texts a number shape.
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<reader_audio::ReaderAudiobookResult>(
            Text, List<reader_audio::ReaderAudiobookChapter>, Text, Text, NullableRate,
            NullableText, NullableText, NullableText, NullableText)>,
        9>(kExportAudiobook, false, Routine::ReaderAudiobookExport);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<reader_audio::ReaderAudioCacheStatus>(
            Text, Units, NullableRate, NullableText)>,
        4>(kCacheStatus, false, Routine::ReaderAudioCacheStatus);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<reader_audio::ReaderAudioCachePrepareResult>(
            Text, Units, NullableRate, NullableText)>,
        4>(kPrepareCache, false, Routine::PrepareReaderAudioCache);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<reader_audio::ReaderAudioCachePlayResult>(
            Text, Unit, NullableRate, NullableText)>,
        4>(kPlayUnit, false, Routine::PlayReaderAudioUnit);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<reader_audio::ReaderAudioUnitRender>(
            Text, Unit, NullableRate, NullableText)>,
        4>(kSynthesizeUnit, false, Routine::SynthesizeReaderAudioUnit);
    // The calls above did not check the mode. The name is streamed into the message because no
    // trace is active here, so a failure would otherwise not say which of the six commands it
    // concerns.
    for (const auto* name :
         {"export_reader_audio", "export_reader_audiobook", "get_reader_audio_cache_status",
          "prepare_reader_audio_cache", "play_reader_audio_unit", "synthesize_reader_audio_unit"}) {
        EXPECT_TRUE(catalogue().find(name)->is_async) << name;
    }

    // The pairs from here on are checked as synchronous, in contrast to the six commands above.
    // Each pair goes through one call because its keys, types and routine agree.
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<speech_analysis::HuggingFaceTokenStatus>()>,
        0>(kTokenStatus, true, Routine::HuggingFaceTokenStatus);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<story_studio::StoryAudioItem>(Text, Text)>, 2>(
        kStoryTitle, true, Routine::StoryAudioItemOfTwoTexts);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<convo::ConvoSessionState>(Text)>, 1>(
        kConvoSession, true, Routine::ConvoSessionOfText);
    expect_described_by<
        app::ui_catalogue::CommandSignature<Fallible<convo::ConvoAudioCaptureStatus>()>, 0>(
        kCaptureStatus, true, Routine::ConvoAudioCaptureStatus);
}

// A pointer to a handler that takes its services and one argument. The alias lets handlers with
// the same argument type share one array, and it fixes the types: a function with another
// parameter or result type does not convert to this pointer and the table does not compile.
template <typename Services, typename Argument>
using Setter = std::expected<void, std::string> (*)(const Services&, Argument);

// The handlers the router answers itself have exactly the types their rows declare.
template <typename Handler>
struct HandlerCase {
    // The command name under which the row and the description are looked up.
    std::string_view name;
    // Used for its type alone. The tests take a signature from it without calling it, so no
    // services have to be set up.
    Handler handler;
    // A single key, because a Setter has one argument besides its services.
    std::string_view key;
};

// The parameter is a reference to an array, so the handler type and the number of cases are
// deduced and callers write neither. N here counts the cases; the number of keys per case is fixed
// at 1.
template <typename Handler, std::size_t N>
void expect_handlers_match(const HandlerCase<Handler> (&cases)[N], Routine routine) {
    // Each handler goes through the helper on its own. An assertion that fails for one command
    // ends that call alone, and the remaining handlers are still checked.
    for (const auto& item : cases) {
        using Signature = decltype(app::ui_catalogue::handler_signature(item.handler));
        // A table of one row, built on the spot from the case. It has to exist for the next line
        // only, and the views in it refer to the literals of the cases.
        const SignatureCase<1> described[] = {{item.name, {item.key}}};
        // Signature comes from the real handler and not from a type written by hand, so a handler
        // whose parameter type changes no longer agrees with its row. The services parameter is
        // not among the keys: a Setter has two parameters but is described with one key.
        expect_described_by<Signature, 1>(described, true, routine);
    }
}

// The large tables already cover these commands with signatures written out by hand. This test
// repeats the comparison with the types of the functions themselves, which ties the rows to the
// code that handles them.
TEST(CommandSignatures, TheRoutersOwnSettersMatchTheirRows) {
    namespace router = command_frame::router;
    using Services = command_frame::router::RouterSetterServices;
    const HandlerCase<Setter<Services, bool>> flags[] = {
        {"change_ptt_setting", command_frame::router::change_ptt_setting, "enabled"},
    };
    // These handlers take const Text&, while kOneString describes the same commands with Text by
    // value. Both must lead to one and the same description, so the reference may not show up in
    // the shape.
    const HandlerCase<Setter<Services, const Text&>> words[] = {
        {"change_translation_output_mode_setting",
         command_frame::router::change_translation_output_mode_setting, "mode"},
        {"change_selection_translation_destination_mode_setting",
         command_frame::router::change_selection_translation_destination_mode_setting, "mode"},
        {"change_tts_auto_readback_mode_setting",
         command_frame::router::change_tts_auto_readback_mode_setting, "mode"},
        {"change_tts_auto_readback_scope_setting",
         command_frame::router::change_tts_auto_readback_scope_setting, "scope"},
        {"change_tts_readback_text_mode_setting",
         command_frame::router::change_tts_readback_text_mode_setting, "mode"},
    };
    expect_handlers_match(flags, Routine::FlagSetter);
    expect_handlers_match(words, Routine::TextSetter);
}

// A declared setter's row describes the type of its setting, which its handler decodes.
template <const command_frame::declarations::CommandRow& row, typename T>
void expect_declared_setter_takes() {
    // A row without an argument key is skipped. Because this is if constexpr in a template, the
    // branch is then not instantiated either, so a setting whose type has no description can still
    // be listed without breaking the build.
    if constexpr (!row.arguments.empty()) {
        using Handler = Setter<command_frame::router::RouterSetterServices, T>;
        using Signature = decltype(app::ui_catalogue::handler_signature(std::declval<Handler>()));
        // The complete arguments text of the row serves as the one key. That works because a row
        // that names a routine holds keys without shapes, and a setter has a single key.
        const SignatureCase<1> described[] = {{row.name, {row.arguments}}};
        expect_described_by<Signature, 1>(described, true, row.signature);
    }
}

// Walks the list of settings fields at compile time, so a field added to the list is checked
// without an edit here.
TEST(CommandSignatures, TheDeclaredSettersTakeTheirSettingsType) {
    namespace rows = command_frame::router::setting_setters::rows;
// Each entry of the included list expands to one call. The first macro argument is used twice: as
// the name of the declared row and as the name of the member of AppSettings, whose declared type
// becomes T. The two must therefore carry the same name, or the file does not compile. Further
// macro arguments are ignored.
#define WIM_DAX_SETTING(name, ...) \
    expect_declared_setter_takes<rows::name, decltype(settings::AppSettings::name)>();
#include "settings/app_settings_fields.def"
}

TEST(CommandSignatures, TheGeneralSettersMatchTheirRows) {
    namespace general = commands::general_settings;
    // Grouped by argument type, since one array can hold just one Setter type. The services type
    // differs from that of the router's own setters, so these handlers could not join the arrays
    // above either.
    const HandlerCase<Setter<general::Services, const Text&>> words[] = {
        {"change_sound_theme_setting", general::change_sound_theme_setting, "theme"},
        {"change_app_theme_setting", general::change_app_theme_setting, "theme"},
        {"change_paste_method_setting", general::change_paste_method_setting, "method"},
        {"change_typing_tool_setting", general::change_typing_tool_setting, "tool"},
        {"change_clipboard_handling_setting", general::change_clipboard_handling_setting,
         "handling"},
        {"change_auto_submit_key_setting", general::change_auto_submit_key_setting, "key"},
    };
    const HandlerCase<Setter<general::Services, float>> numbers[] = {
        {"change_app_font_scale_setting", general::change_app_font_scale_setting, "scale"},
    };
    // A double, in contrast to the float of the font scale. No shared routine is expected for it:
    // its row is checked below with Routine::Text.
    const HandlerCase<Setter<general::Services, double>> fractions[] = {
        {"change_word_correction_threshold_setting",
         general::change_word_correction_threshold_setting, "threshold"},
    };
    // Taken as a reference to an optional. It has to be described like the optional by value in
    // kOneNullableString, where the same command is listed.
    const HandlerCase<Setter<general::Services, const std::optional<Text>&>> paths[] = {
        {"change_external_script_path_setting", general::change_external_script_path_setting,
         "path"},
    };
    const HandlerCase<Setter<general::Services, bool>> flags[] = {
        {"change_start_hidden_setting", general::change_start_hidden_setting, "enabled"},
        {"change_autostart_setting", general::change_autostart_setting, "enabled"},
        {"change_debug_mode_setting", general::change_debug_mode_setting, "enabled"},
        {"change_show_technical_features_setting", general::change_show_technical_features_setting,
         "enabled"},
        {"change_update_checks_setting", general::change_update_checks_setting, "enabled"},
        {"change_crash_reporting_setting", general::change_crash_reporting_setting, "enabled"},
        {"change_usage_analytics_setting", general::change_usage_analytics_setting, "enabled"},
        {"set_onboarding_completed", general::set_onboarding_completed, "completed"},
        {"change_audio_ducking_setting", general::change_audio_ducking_setting, "enabled"},
    };
    expect_handlers_match(words, Routine::TextSetter);
    expect_handlers_match(numbers, Routine::Float32Setter);
    // Routine::Text marks a row that names no shared routine and spells its shapes out as text.
    // The signature taken from the handler must still equal the description that the catalogue
    // made from that text.
    expect_handlers_match(fractions, Routine::Text);
    expect_handlers_match(paths, Routine::NullableTextSetter);
    expect_handlers_match(flags, Routine::FlagSetter);

    // Infallible: the bare list.
    const SignatureCase<0> tools[] = {{"get_available_typing_tools", {}}};
    // The function type is used directly through decltype, without handler_signature, since there
    // are no services to leave out and no keys. As with the double above, the row names no shared
    // routine.
    expect_described_by<
        app::ui_catalogue::CommandSignature<decltype(general::get_available_typing_tools)>, 0>(
        tools, true, Routine::Text);
}

// A handler whose first parameter receives its services, against its row's routine.
template <std::size_t N, typename Handler>
void expect_handler_described_by(std::string_view name, Handler handler,
                                 const std::array<std::string_view, N>& keys, Routine routine) {
    using Signature = decltype(app::ui_catalogue::handler_signature(handler));
    // Callers give N and leave the handler type to deduction. N cannot be deduced because the keys
    // arrive as a braced list, which has no type of its own; once N is known, the list {"id",
    // "name", "prompt"} becomes an array of three.
    const SignatureCase<N> described[] = {{name, keys}};
    expect_described_by<Signature, N>(described, true, routine);
}

// Covers handlers with zero to three arguments, which the one-argument Setter tables cannot hold.
// The commands also appear in the tables above, so here too the handler's own type is set against
// the same row.
TEST(CommandSignatures, TheRecordCommandHandlersMatchTheirRows) {
    namespace words = commands::word_lists;
    namespace prompts = commands::prompts;
    namespace audio = commands::audio;
    // The routine is repeated from the earlier test on purpose: if the row changed to another
    // routine, both the written signature and the real handler would report it.
    expect_handler_described_by<1>("update_personal_dictionary", words::update_personal_dictionary,
                                   {"entries"}, Routine::DictionarySetter);
    expect_handler_described_by<1>("update_tone_definitions", words::update_tone_definitions,
                                   {"definitions"}, Routine::ToneDefinitionsSetter);
    expect_handler_described_by<1>("update_custom_words", words::update_custom_words, {"words"},
                                   Routine::TextListSetter);
    expect_handler_described_by<2>("add_post_process_prompt", prompts::add_post_process_prompt,
                                   {"name", "prompt"}, Routine::PromptOfTwoTexts);
    expect_handler_described_by<3>("update_post_process_prompt",
                                   prompts::update_post_process_prompt, {"id", "name", "prompt"},
                                   Routine::ThreeTextSetter);
    expect_handler_described_by<1>("update_snippets", commands::snippets::update_snippets,
                                   {"snippets"}, Routine::SnippetsSetter);
    // Empty braces with N = 0 stand for a handler that receives its services and nothing else.
    expect_handler_described_by<0>("get_available_microphones", audio::get_available_microphones,
                                   {}, Routine::AudioDevices);
    expect_handler_described_by<0>("get_available_output_devices",
                                   audio::get_available_output_devices, {}, Routine::AudioDevices);
}

// Works for shapes that refer to a named type. For another kind of shape std::get throws
// std::bad_variant_access, which ends the test with a failure. The reference leads into the shape
// passed in, so that shape has to outlive it; the callers pass shapes from the static catalogue.
const NamedReference& reference_of(const TypeShape& shape) {
    return std::get<NamedReference>(shape.value);
}

// A row that names its routine holds its argument keys alone, never a shape.
TEST(CommandSignatures, RowsWithARoutineHoldNoShapeText) {
    // Counts the rows that were really inspected, for the lower bound after the loop.
    std::size_t named = 0;
    for (const auto& row : command_frame::router::command_rows()) {
        // Rows marked Text carry their shapes in the arguments and result texts, so the two checks
        // below do not apply to them.
        if (row.signature == Routine::Text) {
            continue;
        }
        ++named;
        // A colon separates a key from its shape. Its absence means that the row holds bare keys,
        // for instance "provider_id" with no type behind it, and leaves the types to the routine.
        EXPECT_EQ(row.arguments.find(':'), std::string_view::npos) << row.name;
        // The result comes from the routine's function type. A result text in the row as well
        // would be a second source that could disagree with it.
        EXPECT_TRUE(row.result.empty()) << row.name;
    }
    // Without a lower bound the loop would also pass if no row named a routine. It is a minimum
    // and not an exact count, so new rows do not break the test, while a large move back to shape
    // texts does.
    EXPECT_GE(named, 330u);
}

TEST(CommandSignatures, EdgeShapesOfTheSharedSignatures) {
    const auto& built = catalogue();
    // A command without parameters has an empty argument list, not a single empty argument.
    EXPECT_TRUE(built.find("export_snippets")->arguments.empty());

    const auto& script = built.find("change_external_script_path_setting")->arguments;
    // Guards the access to the first element on the next line.
    ASSERT_EQ(script.size(), 1u);
    // Looks at the kind of shape directly: the nullable text argument is an optional shape, not a
    // plain text under a key that may be missing.
    EXPECT_TRUE(std::holds_alternative<OptionalShape>(script[0].ty.value));

    // Infallible: the bare value, no result shape.
    EXPECT_EQ(reference_of(*built.find("check_custom_sounds")->result).key,
              "wim_dax::commands::audio::CustomSounds");

    // A text, null or an error: the value of the result may itself be null.
    const auto& status = reference_of(*built.find("get_transcription_model_status")->result);
    EXPECT_EQ(status.key, "result");
    // Stops the test before the arguments are indexed. A result reference has two of them.
    ASSERT_EQ(status.arguments.size(), 2u);
    // The first argument is the success value. It is the part that may be null, so the optional
    // lies inside the result and does not wrap it.
    EXPECT_TRUE(std::holds_alternative<OptionalShape>(status.arguments[0].shape->value));

    // One subtitle signature, made from the segment's table: only the names and docs differ.
    const SignatureCase<2> subtitles[] = {{"export_subtitles_srt", {"segments", "path"}},
                                          {"export_subtitles_vtt", {"segments", "path"}}};
    // Two arguments, a list of timed segments and a file path, with a number of type Size as the
    // answer. This goes through the usual helper, so routine, docs and registry are checked for
    // both formats before the two are compared with each other.
    expect_described_by<app::ui_catalogue::CommandSignature<Fallible<app::ui_catalogue::Size>(
                            std::vector<history::TimedSegment>, std::filesystem::path)>,
                        2>(subtitles, true, Routine::SubtitleExport);
    const auto* srt = built.find("export_subtitles_srt");
    const auto* vtt = built.find("export_subtitles_vtt");
    // Arguments, result and mode are compared one by one and not as whole descriptions, which
    // would differ in name and docs.
    EXPECT_EQ(srt->arguments, vtt->arguments);
    EXPECT_EQ(srt->result, vtt->result);
    EXPECT_EQ(srt->is_async, vtt->is_async);
    // Since the modes were just compared, one check settles that both exports are synchronous.
    EXPECT_FALSE(srt->is_async);
}

}  // namespace
}  // namespace wim_dax::bindings
