/*
 * Changes one setting by running the command that the settings window uses for it. A sorted table
 * ties each accepted key to the form its value must have, the command to run and the setting names
 * to report back. The key is looked up first, then the value is checked and turned into named
 * arguments, and the command is invoked last, so a malformed value is refused before any command
 * runs. Errors travel as plain messages up to the route, which answers them with 400 and answers
 * success with the updated names and the current settings.
 */
#include "http_api/settings_command_route.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "command_frame/declarations/declared_commands.h"
#include "command_frame/router/setting_setters.h"
#include "command_frame/settings_frame/command_table.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/settings_routes.h"
#include "http_api/window_only_settings.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/json/json_text.h"
#include "platform/text/trim.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/settings_service.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::json;
// The checked value, or the message the caller is shown.
template <typename T>
using Checked = std::expected<T, std::string>;

// How a value is checked and how many command arguments it becomes. ProviderModel,
// CurrentProviderModel and ProviderBaseUrl give two and are handled in command_arguments; the
// others give one and are handled in single_argument. A new form needs a case in one of the two,
// or it ends in the refusal at the end of single_argument.
enum class Form {
    Boolean,
    NonEmptyString,
    StringOrNull,
    Number,
    Unsigned32,
    Unsigned8,
    MinimumWords,
    OptionalFolder,
    StringList,
    ProviderModel,
    CurrentProviderModel,  // the model of the provider selected now
    ProviderBaseUrl,
};

namespace declared = command_frame::declarations;
namespace setters = command_frame::router::setting_setters::rows;
using command_frame::settings_frame::declared_key;

// One accepted key. Two keys may share a command: post_process_models and selected_llm_model_id
// both run the post-process model command and differ in the form of their value.
struct SettingCommand {
    std::string_view key;
    Form form;
    const declared::CommandRow* command;  // the settings window's command for the key
    // A fixed list per row, covering settings that change along with the key, as log_level does
    // with debug_mode. The row of translate_to_english fills all four places, so a longer list
    // needs a larger array.
    std::string_view updated_keys[4];     // empty ones are not listed
};

// Sorted by key for the lookup.
constexpr SettingCommand kCommands[] = {
    {"acoustic_profile",
     Form::NonEmptyString,
     &declared::change_acoustic_profile_setting,
     {"acoustic_profile"}},
    {"adaptive_selection_rewrite_enabled",
     Form::Boolean,
     &declared::change_adaptive_selection_rewrite_enabled_setting,
     {"adaptive_selection_rewrite_enabled"}},
    {"app_font_scale", Form::Number, &declared::change_app_font_scale_setting, {"app_font_scale"}},
    {"app_language",
     Form::NonEmptyString,
     &declared::change_app_language_setting,
     {"app_language"}},
    {"app_theme", Form::NonEmptyString, &declared::change_app_theme_setting, {"app_theme"}},
    {"audio_enhancement_enabled",
     Form::Boolean,
     &declared::change_audio_enhancement_enabled_setting,
     {"audio_enhancement_enabled"}},
    {"audio_enhancement_model",
     Form::NonEmptyString,
     &declared::change_audio_enhancement_model_setting,
     {"audio_enhancement_model"}},
    {"autostart_enabled",
     Form::Boolean,
     &declared::change_autostart_setting,
     {"autostart_enabled"}},
    {"cloud_selection_rewrite_allowed",
     Form::Boolean,
     &declared::change_cloud_selection_rewrite_allowed_setting,
     {"cloud_selection_rewrite_allowed"}},
    {"context_capture_mode",
     Form::NonEmptyString,
     &declared::change_context_capture_mode_setting,
     {"context_capture_mode"}},
    {"debug_mode",
     Form::Boolean,
     &declared::change_debug_mode_setting,
     {"debug_mode", "log_level"}},
    {"enable_crash_reporting",
     Form::Boolean,
     &declared::change_crash_reporting_setting,
     {"enable_crash_reporting"}},
    {"enable_usage_analytics",
     Form::Boolean,
     &declared::change_usage_analytics_setting,
     {"enable_usage_analytics"}},
    {"external_model_storage_auto_detect",
     Form::Boolean,
     &declared::change_external_model_storage_auto_detect_setting,
     {"external_model_storage_auto_detect"}},
    {"external_model_storage_enabled",
     Form::Boolean,
     &declared::change_external_model_storage_enabled_setting,
     {"external_model_storage_enabled"}},
    {"external_model_storage_path",
     Form::StringOrNull,
     &declared::change_external_model_storage_path_setting,
     {"external_model_storage_path"}},
    {"keyboard_implementation",
     Form::NonEmptyString,
     &declared::change_keyboard_implementation_setting,
     {"keyboard_implementation", "bindings"}},
    {"local_privacy_mode",
     Form::Boolean,
     &declared::change_local_privacy_mode_setting,
     {"local_privacy_mode", "post_process_provider_id", "translation_provider_id"}},
    {"markdown_export_content_source",
     Form::NonEmptyString,
     &declared::change_markdown_export_content_source_setting,
     {"markdown_export_content_source"}},
    {"markdown_export_dir",
     Form::OptionalFolder,
     &declared::change_markdown_export_dir_setting,
     {"markdown_export_dir", "markdown_export_enabled"}},
    {"markdown_export_enabled",
     Form::Boolean,
     &declared::change_markdown_export_enabled_setting,
     {"markdown_export_enabled"}},
    {"markdown_export_frontmatter",
     Form::Boolean,
     &setters::markdown_export_frontmatter,
     {"markdown_export_frontmatter"}},
    {"markdown_export_include_failed_paste",
     Form::Boolean,
     &setters::markdown_export_include_failed_paste,
     {"markdown_export_include_failed_paste"}},
    {"markdown_export_include_rewrite_selection",
     Form::Boolean,
     &setters::markdown_export_include_rewrite_selection,
     {"markdown_export_include_rewrite_selection"}},
    {"markdown_export_min_words",
     Form::MinimumWords,
     &declared::change_markdown_export_min_words_setting,
     {"markdown_export_min_words"}},
    {"max_rewrite_strength",
     Form::Unsigned8,
     &declared::change_max_rewrite_strength_setting,
     {"max_rewrite_strength"}},
    {"overlay_position",
     Form::NonEmptyString,
     &declared::change_overlay_position_setting,
     {"overlay_position"}},
    {"post_process_cleanup_level",
     Form::NonEmptyString,
     &declared::change_post_process_cleanup_level_setting,
     {"post_process_cleanup_level", "post_process_mode", "max_rewrite_strength"}},
    {"post_process_enabled",
     Form::Boolean,
     &declared::change_post_process_enabled_setting,
     {"post_process_enabled"}},
    {"post_process_models",
     Form::ProviderModel,
     &declared::change_post_process_model_setting,
     {"post_process_models", "selected_llm_model_id"}},
    {"post_process_provider_id",
     Form::NonEmptyString,
     &declared::set_post_process_provider,
     {"post_process_provider_id", "selected_llm_provider_id", "selected_llm_model_id"}},
    {"post_process_providers",
     Form::ProviderBaseUrl,
     &declared::change_post_process_base_url_setting,
     {"post_process_providers"}},
    {"recording_overlay_style",
     Form::NonEmptyString,
     &declared::change_recording_overlay_style_setting,
     {"recording_overlay_style"}},
    {"screen_context_enabled",
     Form::Boolean,
     &declared::change_screen_context_enabled_setting,
     {"screen_context_enabled"}},
    {"screen_context_excluded_bundle_ids",
     Form::StringList,
     &declared::change_screen_context_excluded_bundle_ids_setting,
     {"screen_context_excluded_bundle_ids"}},
    {"screen_context_idle_threshold_ms",
     Form::Unsigned32,
     &declared::change_screen_context_idle_threshold_ms_setting,
     {"screen_context_idle_threshold_ms"}},
    {"screen_context_ocr_engine",
     Form::NonEmptyString,
     &declared::change_screen_context_ocr_engine_setting,
     {"screen_context_ocr_engine"}},
    {"screen_context_ocr_quality",
     Form::NonEmptyString,
     &declared::change_screen_context_ocr_quality_setting,
     {"screen_context_ocr_quality"}},
    {"screen_context_ocr_timeout_ms",
     Form::Unsigned32,
     &declared::change_screen_context_ocr_timeout_ms_setting,
     {"screen_context_ocr_timeout_ms"}},
    {"screen_context_pause_on_idle",
     Form::Boolean,
     &declared::change_screen_context_pause_on_idle_setting,
     {"screen_context_pause_on_idle"}},
    {"screen_context_stale_threshold_ms",
     Form::Unsigned32,
     &declared::change_screen_context_stale_threshold_ms_setting,
     {"screen_context_stale_threshold_ms"}},
    {"screen_context_token_budget",
     Form::Unsigned32,
     &declared::change_screen_context_token_budget_setting,
     {"screen_context_token_budget"}},
    {"selected_creative_audio_model_id",
     Form::NonEmptyString,
     &declared::set_creative_audio_model_selection,
     {"selected_creative_audio_model_id"}},
    {"selected_llm_model_id",
     Form::CurrentProviderModel,
     &declared::change_post_process_model_setting,
     {"post_process_models", "selected_llm_model_id"}},
    {"selected_llm_provider_id",
     Form::NonEmptyString,
     &declared::set_post_process_provider,
     {"post_process_provider_id", "selected_llm_provider_id", "selected_llm_model_id"}},
    {"show_technical_features",
     Form::Boolean,
     &declared::change_show_technical_features_setting,
     {"show_technical_features"}},
    {"start_hidden", Form::Boolean, &declared::change_start_hidden_setting, {"start_hidden"}},
    {"translate_to_english",
     Form::Boolean,
     &declared::change_translate_to_english_setting,
     {"translate_to_english", "translation_output_mode", "translation_target_language",
      "translation_route_preference"}},
    {"translation_model_ids",
     Form::ProviderModel,
     &declared::change_translation_model_setting,
     {"translation_model_ids"}},
    {"translation_provider_id",
     Form::NonEmptyString,
     &declared::set_translation_provider,
     {"translation_provider_id"}},
    {"translation_route_preference",
     Form::NonEmptyString,
     &declared::change_translation_route_preference_setting,
     {"translation_route_preference"}},
    {"tts_default_voice_id",
     Form::StringOrNull,
     &declared::change_tts_default_voice_id_setting,
     {"tts_default_voice_id", "selected_tts_voice_id", "selected_tts_model_id"}},
    {"tts_engine_preference",
     Form::NonEmptyString,
     &declared::change_tts_engine_preference_setting,
     {"tts_engine_preference", "selected_tts_provider_id", "selected_tts_model_id"}},
    {"tts_model_store_path",
     Form::StringOrNull,
     &declared::change_tts_model_store_path_setting,
     {"tts_model_store_path"}},
    {"tts_rate", Form::Number, &declared::change_tts_rate_setting, {"tts_rate"}},
    {"tts_volume", Form::Number, &declared::change_tts_volume_setting, {"tts_volume"}},
    {"update_checks_enabled",
     Form::Boolean,
     &declared::change_update_checks_setting,
     {"update_checks_enabled"}},
};

// Puts the quoted key before a message: tts_rate with "expects a numeric value." gives "'tts_rate'
// expects a numeric value."
std::string keyed(std::string_view key, std::string_view rest) {
    return "'" + std::string(key) + "' " + std::string(rest);
}

// Yields the trimmed text, so " dark " goes on as "dark". Blank text and values that are no string
// get the same refusal.
Checked<std::string> expect_non_empty_string(std::string_view key, const Json& value) {
    if (value.is_string()) {
        const auto trimmed = text::trim(value.get_ref<const std::string&>());
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return std::unexpected(keyed(key, "expects a non-empty string value."));
}

// Lets the string check serve the forms that need a JSON argument; an error passes through with
// its message unchanged.
Checked<Json> text_value(Checked<std::string> text) {
    if (!text) {
        return std::unexpected(text.error());
    }
    return Json(std::move(*text));
}

// Blank text counts as none.
Checked<Json> expect_string_or_null(std::string_view key, const Json& value) {
    if (value.is_null()) {
        return Json(nullptr);
    }
    if (!value.is_string()) {
        return std::unexpected(keyed(key, "expects a string or null value."));
    }
    const auto trimmed = text::trim(value.get_ref<const std::string&>());
    // Blank text gives the same null argument as a null that was sent, so the command need not
    // handle both.
    return trimmed.empty() ? Json(nullptr) : Json(std::string(trimmed));
}

// Takes whole numbers and fractions alike and leaves the range unchecked. The value is narrowed to
// float, so 1.1 goes on as the nearest float, about 1.10000002.
Checked<Json> expect_number(std::string_view key, const Json& value) {
    if (!value.is_number()) {
        return std::unexpected(keyed(key, "expects a numeric value."));
    }
    return Json(static_cast<float>(value.get<double>()));
}

// The bound itself is still allowed: with the bound of Unsigned8, 255 passes and 256 is too large.
Checked<Json> expect_unsigned_integer(std::string_view key, const Json& value,
                                      std::uint64_t bound) {
    // This asks for the JSON library's unsigned type, not merely for a value that is not negative.
    // Both -1 and 5.0 are refused, and so is a value that C++ code built from a plain int, which
    // the library stores as signed.
    if (!value.is_number_unsigned()) {
        return std::unexpected(keyed(key, "expects an unsigned integer value."));
    }
    if (value.get<std::uint64_t>() > bound) {
        return std::unexpected(keyed(key, "is too large."));
    }
    return value;
}

// Any size: an integer beyond 64 bits (read as a float) becomes the largest count.
Checked<Json> expect_minimum_words(const Json& value) {
    if (value.is_number_unsigned()) {
        return value;
    }
    // This is 2 to the 64th, which a double holds exactly. The largest count,
    // 18446744073709551615, still fits the unsigned branch above; 18446744073709551616 arrives as
    // a float, equals this limit and becomes that largest count.
    constexpr double kBeyond64Bits = 18446744073709551616.0;
    // Floats below the limit are refused even when they are whole, so 3.5 and 1e3 both fail while
    // 1e20 is accepted. Infinity would pass the comparison, hence the separate test for a finite
    // value.
    if (value.is_number_float() && value.get<double>() >= kBeyond64Bits &&
        std::isfinite(value.get<double>())) {
        return Json(std::numeric_limits<std::uint64_t>::max());
    }
    return std::unexpected(std::string("Minimum words must be a nonnegative integer."));
}

// Returns a new array of trimmed strings in the order sent, with duplicates kept. An empty array
// passes and gives an empty list.
Checked<Json> expect_string_array(std::string_view key, const Json& value) {
    if (!value.is_array()) {
        return std::unexpected(keyed(key, "expects an array of strings."));
    }
    Json items = Json::array();
    for (const auto& element : value) {
        auto item = expect_non_empty_string(key, element);
        if (!item) {
            // One bad element refuses the whole list, so a partly checked list never reaches the
            // command. The message names the setting, not the position of the element.
            return std::unexpected(item.error());
        }
        items.push_back(std::move(*item));
    }
    return items;
}

// The pair {"provider_id", "model"}, or a one-entry map of provider to model.
Checked<std::pair<std::string, std::string>> expect_provider_model(std::string_view key,
                                                                   const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(keyed(key, "expects an object value."));
    }
    // The pair form is tried first, so an object holding both names is never taken for a provider
    // map. Further members beside the two are ignored.
    if (value.contains("provider_id") && value.contains("model")) {
        auto provider = expect_non_empty_string("provider_id", value["provider_id"]);
        if (!provider) {
            return std::unexpected(provider.error());
        }
        auto model = expect_non_empty_string("model", value["model"]);
        if (!model) {
            return std::unexpected(model.error());
        }
        return std::pair(std::move(*provider), std::move(*model));
    }
    // The one entry supplies both arguments: {"p": " m "} gives provider "p" and model "m". The
    // model is trimmed, while the provider name goes on exactly as sent. A map with two entries is
    // refused because the command takes one provider at a time.
    if (value.size() == 1) {
        const auto entry = value.begin();
        // The provider name stands in for the key here, so an empty model is reported as "'p'
        // expects a non-empty string value."
        auto model = expect_non_empty_string(entry.key(), entry.value());
        if (!model) {
            return std::unexpected(model.error());
        }
        return std::pair(entry.key(), std::move(*model));
    }
    return std::unexpected(keyed(
        key, R"(expects { "provider_id": string, "model": string } or a one-entry provider map.)"));
}

// Takes the provider and its address from an object and returns them in that order. A missing
// member gets a message of its own, apart from the one for a blank value. Whether the text has the
// form of a URL is not looked at here.
Checked<std::pair<std::string, std::string>> expect_provider_base_url(std::string_view key,
                                                                      const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(keyed(key, "expects an object value."));
    }
    if (!value.contains("provider_id")) {
        return std::unexpected(keyed(key, "requires provider_id."));
    }
    if (!value.contains("base_url")) {
        return std::unexpected(keyed(key, "requires base_url."));
    }
    auto provider = expect_non_empty_string("provider_id", value["provider_id"]);
    if (!provider) {
        return std::unexpected(provider.error());
    }
    auto url = expect_non_empty_string("base_url", value["base_url"]);
    if (!url) {
        return std::unexpected(url.error());
    }
    return std::pair(std::move(*provider), std::move(*url));
}

// The value in the form the key expects, as the one argument of its command.
Checked<Json> single_argument(const SettingCommand& row, std::string_view key, const Json& value) {
    switch (row.form) {
        case Form::Boolean:
            if (!value.is_boolean()) {
                return std::unexpected(keyed(key, "expects a boolean value."));
            }
            // Returned as sent, since a boolean has nothing to trim or convert.
            return value;
        case Form::NonEmptyString:
            return text_value(expect_non_empty_string(key, value));
        case Form::StringOrNull:
            return expect_string_or_null(key, value);
        case Form::Number:
            return expect_number(key, value);
        case Form::Unsigned32:
            return expect_unsigned_integer(key, value, std::numeric_limits<std::uint32_t>::max());
        case Form::Unsigned8:
            return expect_unsigned_integer(key, value, std::numeric_limits<std::uint8_t>::max());
        case Form::MinimumWords:
            return expect_minimum_words(value);
        case Form::OptionalFolder:
            // Differs from StringOrNull in one point: blank text is refused here, where the other
            // form turns it into null. To send no folder, the caller has to send null itself.
            if (value.is_null()) {
                return Json(nullptr);
            }
            return text_value(expect_non_empty_string(key, value));
        case Form::StringList:
            return expect_string_array(key, value);
        default:
            // Not reached for the present table, because command_arguments takes the forms with
            // two arguments before calling this. It catches a form added to the enum without a
            // case of its own.
            return std::unexpected(std::string("The value form has two arguments."));
    }
}

// The command's arguments by name.
Checked<Json> command_arguments(const SettingCommand& row, std::string_view key, const Json& value,
                                settings::SettingsService& settings) {
    // Starts out as a pair of two empty strings, not as an error. Each case that reaches the code
    // after the switch must therefore assign it, or the command would be given empty arguments.
    std::expected<std::pair<std::string, std::string>, std::string> pair;
    switch (row.form) {
        case Form::ProviderModel:
            pair = expect_provider_model(key, value);
            break;
        case Form::ProviderBaseUrl:
            pair = expect_provider_base_url(key, value);
            break;
        // The caller sends just the model and the provider is read from the settings at this
        // moment. With "p" selected, the value "m" gives the same arguments as post_process_models
        // sent with {"p": "m"}.
        case Form::CurrentProviderModel: {
            auto model = expect_non_empty_string(key, value);
            if (!model) {
                return std::unexpected(model.error());
            }
            pair =
                std::pair(settings::field::post_process_provider_id(settings), std::move(*model));
            break;
        }
        default: {
            auto argument = single_argument(row, key, value);
            if (!argument) {
                return std::unexpected(argument.error());
            }
            // The argument's name is taken from the command's declaration by its position, so it
            // is not repeated in the table.
            return Json{{declared_key(*row.command, 0), std::move(*argument)}};
        }
    }
    if (!pair) {
        return std::unexpected(pair.error());
    }
    // The provider goes to the first declared argument, and the model or base URL to the second. A
    // command used with one of these forms has to declare its arguments in that order, or the two
    // values would be swapped.
    return Json{{declared_key(*row.command, 0), std::move(pair->first)},
                {declared_key(*row.command, 1), std::move(pair->second)}};
}

// Finds the row by binary search, which relies on the table being in ascending order of key. A row
// put in the wrong place can be missed, and its key then reported as not backed by a command.
const SettingCommand* find_setting_command(std::string_view key) {
    const auto found = std::ranges::lower_bound(kCommands, key, {}, &SettingCommand::key);
    // The search gives the first key not less than the one asked for, so "app_them" lands on
    // "app_theme" and the comparison is what turns it away. A key beyond the last row gives the
    // end, which must be tested before it is dereferenced.
    return found != std::end(kCommands) && found->key == key ? &*found : nullptr;
}

}  // namespace

// Returns the names of the settings the command covers, or the message explaining the refusal. The
// key is trimmed first, so " tts_rate " finds tts_rate, and the trimmed form is what later
// messages quote.
std::expected<std::vector<std::string>, std::string> apply_settings_command(
    const platform::CommandDispatcher& commands, settings::SettingsService& settings,
    std::string_view key, const nlohmann::json& value) {
    const auto trimmed = text::trim(key);
    if (trimmed.empty()) {
        return std::unexpected(std::string("key is required."));
    }
    // Asked before the table, so a key refused here is answered with its own reason instead of the
    // general advice for keys that have no command.
    if (const auto refused = program_setting_refusal(trimmed)) {
        return std::unexpected(std::string(*refused));
    }
    const SettingCommand* row = find_setting_command(trimmed);
    if (row == nullptr) {
        return std::unexpected(keyed(trimmed,
                                     "is not a command-backed setting. Use /v1/settings/patch "
                                     "for patchable fields or /v1/settings/schema for routing."));
    }
    // The value is checked in full before the command is invoked, so a refusal at this step leaves
    // the setting as it was.
    auto arguments = command_arguments(*row, trimmed, value, settings);
    if (!arguments) {
        return std::unexpected(arguments.error());
    }
    // The command is invoked by its declared name through the dispatcher, and a failure inside it
    // comes back as its message. What the command returns on success is not used.
    if (auto applied = commands.invoke(row->command->name, "local-api", *arguments); !applied) {
        return std::unexpected(applied.error());
    }
    std::vector<std::string> updated;
    // The names come from the row, not from comparing settings before and after. Sending
    // debug_mode the value it already has still reports debug_mode and log_level.
    for (const std::string_view updated_key : row->updated_keys) {
        if (!updated_key.empty()) {
            updated.emplace_back(updated_key);
        }
    }
    return updated;
}

ApiResponse settings_command_route(const ApiRequest& request) {
    std::string key;
    // Kept as plain JSON because the type it must have is not known until its key has been looked
    // up.
    nlohmann::json value;
    const history::JsonField fields[] = {
        {"key", true, history::into(key, history::read_json_string)},
        {"value", true, history::into(value, json::read_json_value)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    // Both are held until the answer is built: the dispatcher runs the command, while the service
    // supplies the selected provider before it and the settings to report after it.
    const auto commands = request.state.managers().commands.lock();
    const auto service = request.state.settings();
    if (!commands || !service) {
        return api_error(503, "The settings commands are unavailable.");
    }
    auto updated = apply_settings_command(*commands, *service, key, value);
    if (!updated) {
        // A value of the wrong form, an unknown key and a failure inside the command all arrive
        // here as a message and share this status.
        return api_error(400, updated.error());
    }
    // The settings are read after the command has run, so the answer includes what it changed
    // beside the key that was sent.
    return settings_update_response("ok", *updated, service->get_settings());
}

}  // namespace wim_dax::http_api
