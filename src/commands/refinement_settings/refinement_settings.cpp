/*
 * Requests from the settings page become edits of the stored settings here. Text values are parsed
 * and provider ids looked up before a field is written, so a refused request leaves the settings
 * as they were. Edits that can refuse go through `change`, the others through `assign`; the
 * translation provider is handed to text_rules instead. Edits that affect which provider or
 * address is used finish with the local privacy rule, inside the same edit. Switching refinement
 * on or off also touches the shortcut backend, after its settings edit. Registration at the end
 * binds each operation to its declared command.
 */
#include "commands/refinement_settings/refinement_settings.h"

#include <algorithm>
#include <functional>

#include <fmt/core.h>

#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/provider_lookup.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "settings/field/adaptive_selection_rewrite_enabled.h"
#include "settings/field/cloud_selection_rewrite_allowed.h"
#include "settings/field/experimental_enabled.h"
#include "settings/field/fallback_to_raw_on_failure.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/max_rewrite_strength.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_mode.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/selected_llm_model_id.h"
#include "settings/field/selected_llm_provider_id.h"
#include "settings/field/show_preview_before_paste.h"
#include "settings/field/translate_to_english.h"
#include "settings/field/translation_bilingual_layout.h"
#include "settings/field/translation_destination_mode.h"
#include "settings/field/translation_model_ids.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/translation_route_preference.h"
#include "settings/field/translation_target_language.h"
#include "settings/field/write_rules_enabled_override.h"
#include "settings/settings_normalization.h"
#include "shortcut/binding_commands.h"
#include "text_rules/translation.h"

namespace wim_dax::commands::refinement_settings {

namespace declared = command_frame::declarations;

namespace {

using settings::AppSettings;

// The refine binding stays bound either way: its press says that refinement is off.
constexpr std::string_view kRefinementBindings[] = {"rewrite_selection"};

using command_frame::settings_frame::find_post_process_provider;
using command_frame::settings_frame::provider_not_found;

// Changes a copy and writes it, unless `change` refuses.
Result change(const Services& services, const std::function<Result(AppSettings&)>& edit) {
    // An error returned by `edit` becomes the command's error, so an edit should make all its
    // checks before its first write.
    return command_frame::settings_frame::try_update_settings(services.app.settings(), edit);
}

// For edits that cannot refuse: whatever can be wrong with the input has to be checked or clamped
// by the caller or within the edit.
Result assign(const Services& services, const std::function<void(AppSettings&)>& edit) {
    return command_frame::settings_frame::update_settings(services.app.settings(), edit);
}

// Parses `text` before the settings are opened, so an unknown name returns `message` and writes
// nothing. `field` is an accessor that gives a reference into the settings being edited.
template <settings::SettingsEnum E>
Result assign_strict(const Services& services, command_frame::settings_frame::SettingField<E> field,
                     const std::string& text, std::string message, bool enforce_privacy = false) {
    auto value = command_frame::settings_frame::strict_enum_setting<E>(text, std::move(message));
    if (!value) {
        return std::unexpected(value.error());
    }
    return assign(services, [&](AppSettings& s) {
        field(s) = *value;
        // Runs after the assignment, so the privacy rule sees the new value and its corrections
        // are saved in the same edit.
        if (enforce_privacy) {
            settings::enforce_local_privacy_providers(s);
        }
    });
}

Result assign_flag(const Services& services,
                   command_frame::settings_frame::SettingField<bool> field, bool value) {
    return assign(services, [&](AppSettings& s) { field(s) = value; });
}

}  // namespace

// Moves four fields together so that the switch and the detailed translation settings agree. True
// gives Translated, "en" and WhisperEnglish; false gives Source, "en" and Auto.
Result change_translate_to_english_setting(const Services& services, bool enabled) {
    return assign(services, [&](AppSettings& s) {
        settings::field::translate_to_english(s) = enabled;
        settings::field::translation_output_mode(s) =
            enabled ? settings::TranslationOutputMode::Translated
                    : settings::TranslationOutputMode::Source;
        // Set in both directions: a target such as "de" is replaced by "en" even when the switch
        // is turned off.
        settings::field::translation_target_language(s) = "en";
        settings::field::translation_route_preference(s) =
            enabled ? settings::TranslationRoutePreference::WhisperEnglish
                    : settings::TranslationRoutePreference::Auto;
    });
}

Result change_translation_route_preference_setting(const Services& services,
                                                   const std::string& route) {
    // The final `true` asks for the privacy rule after the write. Of the settings parsed by
    // `assign_strict`, only the route does so.
    return assign_strict(services, settings::field::translation_route_preference, route,
                         fmt::format("Invalid translation route '{}'", route), true);
}

Result change_translation_bilingual_layout_setting(const Services& services,
                                                   const std::string& layout) {
    return assign_strict(services, settings::field::translation_bilingual_layout, layout,
                         fmt::format("Invalid bilingual layout '{}'", layout));
}

Result change_translation_destination_mode_setting(const Services& services,
                                                   const std::string& mode) {
    return assign_strict(services, settings::field::translation_destination_mode, mode,
                         fmt::format("Invalid translation destination '{}'", mode));
}

Result set_translation_provider(const Services& services, const std::string& provider_id) {
    // The lookup of the id and any refusal are left to text_rules; its result is returned
    // unchanged.
    return text_rules::set_translation_provider(services.app.settings(), provider_id);
}

Result change_translation_model_setting(const Services& services, const std::string& provider_id,
                                        const std::string& model) {
    return change(services, [&](AppSettings& s) -> Result {
        // The lookup has to come first, because the subscript below would create an entry for any
        // id, known or not.
        if (!find_post_process_provider(s, provider_id)) {
            return std::unexpected(provider_not_found(provider_id));
        }
        // Adds the provider's entry or overwrites it, and leaves the models of other providers
        // alone. The model text is stored as given, even if empty.
        settings::field::translation_model_ids(s)[provider_id] = model;
        return {};
    });
}

Result change_translation_model_ids_setting(const Services& services, const ModelIds& model_ids) {
    return change(services, [&](AppSettings& s) -> Result {
        // Every id is checked before anything is assigned, so one unknown id refuses the whole map
        // instead of saving part of it.
        for (const auto& [provider_id, model] : model_ids) {
            if (!find_post_process_provider(s, provider_id)) {
                return std::unexpected(provider_not_found(provider_id));
            }
        }
        // Replaces the map and does not merge: with {a: x, b: y} stored, a request of {a: z}
        // leaves {a: z} and drops b. An empty map passes the loop and clears all entries.
        settings::field::translation_model_ids(s) = model_ids;
        return {};
    });
}

// The settings edit comes before the shortcut work, so the backend calls run after the switch has
// been handled. The answer is a success whatever the backend reports.
Result change_post_process_enabled_setting(const Services& services, bool enabled) {
    assign(services, [&](AppSettings& s) {
        settings::field::post_process_enabled(s) = enabled;
        settings::enforce_local_privacy_providers(s);
    });
    for (const auto id : kRefinementBindings) {
        // Held in a local because `binding` points into it and is still used for the backend call
        // below.
        const auto bindings = shortcut::get_bindings(services.app);
        const auto binding = bindings.find(std::string(id));
        // An id with no binding is skipped, as there is nothing to register or unregister.
        if (binding == bindings.end()) {
            continue;
        }
        // The operations log their own failures; the page is not told.
        (void)(enabled ? shortcut::register_on_active_backend(services.app, binding->second)
                       : shortcut::unregister_from_active_backend(services.app, binding->second));
    }
    return {};
}

Result change_post_process_mode_setting(const Services& services, const std::string& mode) {
    // Changes the mode alone. The cleanup level and rewrite strength keep their values, whereas
    // choosing a cleanup level sets all three.
    return assign_strict(services, settings::field::post_process_mode, mode,
                         fmt::format("Invalid post-process mode '{}'", mode));
}

// The cleanup level is the coarse control from which mode and strength follow. High gives Intent
// and 2, Medium gives Intent and 1, and every other level gives Literal and 0.
Result change_post_process_cleanup_level_setting(const Services& services,
                                                 const std::string& level) {
    using settings::PostProcessCleanupLevel;
    using settings::PostProcessMode;
    auto value = command_frame::settings_frame::strict_enum_setting<PostProcessCleanupLevel>(
        level, fmt::format("Invalid cleanup level '{}'", level));
    if (!value) {
        return std::unexpected(value.error());
    }
    // Computed before the edit from the parsed level, so the previous mode and strength have no
    // influence on the new ones.
    const bool intent =
        *value == PostProcessCleanupLevel::Medium || *value == PostProcessCleanupLevel::High;
    const std::uint8_t strength = *value == PostProcessCleanupLevel::High     ? 2
                                  : *value == PostProcessCleanupLevel::Medium ? 1
                                                                              : 0;
    // One edit for all three fields, so a level is not saved without the mode and strength that
    // belong to it.
    return assign(services, [&](AppSettings& s) {
        settings::field::post_process_cleanup_level(s) = *value;
        settings::field::post_process_mode(s) =
            intent ? PostProcessMode::Intent : PostProcessMode::Literal;
        settings::field::max_rewrite_strength(s) = strength;
    });
}

Result change_max_rewrite_strength_setting(const Services& services, std::uint8_t strength) {
    return assign(services, [&](AppSettings& s) {
        // Values above 2 are lowered without an error: 7 is stored as 2, while 0, 1 and 2 stay as
        // they are. The explicit type is needed because the literal 2 is an int and std::min takes
        // two arguments of one type.
        settings::field::max_rewrite_strength(s) = std::min<std::uint8_t>(strength, 2);
    });
}

// Selecting a provider also selects its remembered model. Both refusals come before the first
// write, so a rejected choice leaves the old provider and model paired.
Result set_post_process_provider(const Services& services, const std::string& provider_id) {
    return change(services, [&](AppSettings& s) -> Result {
        const auto* provider = find_post_process_provider(s, provider_id);
        if (!provider) {
            return std::unexpected(provider_not_found(provider_id));
        }
        // While privacy mode is on, a remote provider is refused with a message, so the user
        // learns why before the general rule below is applied.
        if (settings::field::local_privacy_mode(s) && !settings::is_local_provider(*provider)) {
            return std::unexpected(std::string(
                "Local privacy mode is enabled. Select a local post-processing provider."));
        }
        // Two fields hold the chosen provider id and must change together;
        // `change_post_process_model_setting` relies on the first to tell whether a model belongs
        // to the provider in use.
        settings::field::post_process_provider_id(s) = provider_id;
        settings::field::selected_llm_provider_id(s) = provider_id;
        // Uses find, since a subscript would add an empty entry for a provider that has no model
        // yet. In that case the selected model becomes empty and does not keep the previous
        // provider's model.
        const auto model = settings::field::post_process_models(s).find(provider_id);
        settings::field::selected_llm_model_id(s) =
            model == settings::field::post_process_models(s).end() ? "" : model->second;
        // Comes last, so the rule is applied to the finished selection.
        settings::enforce_local_privacy_providers(s);
        return {};
    });
}

Result change_post_process_base_url_setting(const Services& services,
                                            const std::string& provider_id,
                                            const std::string& base_url) {
    return change(services, [&](AppSettings& s) -> Result {
        // The pointer leads into the settings being edited, which is why writing through it below
        // changes them. It must not be kept beyond this edit.
        auto* provider = find_post_process_provider(s, provider_id);
        if (!provider) {
            return std::unexpected(provider_not_found(provider_id));
        }
        // Only the provider with the id "custom" has an editable address. The message shows the
        // provider's label, not its id.
        if (provider->id != "custom") {
            return std::unexpected(
                fmt::format("Provider '{}' does not allow editing the base URL", provider->label));
        }
        // The address is tested before it is written. With privacy mode off this check is skipped
        // and the text is stored as given.
        if (settings::field::local_privacy_mode(s) && !settings::is_loopback_base_url(base_url)) {
            return std::unexpected(
                std::string("Local privacy mode is enabled. Custom provider URL "
                            "must point to localhost or loopback."));
        }
        provider->base_url = base_url;
        // Applied after the new address is in place, because whether a provider counts as local
        // may depend on it.
        settings::enforce_local_privacy_providers(s);
        return {};
    });
}

Result change_post_process_model_setting(const Services& services, const std::string& provider_id,
                                         const std::string& model) {
    return change(services, [&](AppSettings& s) -> Result {
        if (!find_post_process_provider(s, provider_id)) {
            return std::unexpected(provider_not_found(provider_id));
        }
        // The model is remembered for this provider even when another one is in use, so
        // `set_post_process_provider` can bring it back later.
        settings::field::post_process_models(s)[provider_id] = model;
        // Only the provider in use passes its model on to the selected pair. With "custom" in use,
        // a new model for "ollama" changes the map alone; a new one for "custom" changes the
        // selected model too.
        if (provider_id == settings::field::post_process_provider_id(s)) {
            settings::field::selected_llm_provider_id(s) = provider_id;
            settings::field::selected_llm_model_id(s) = model;
        }
        return {};
    });
}

Result change_local_privacy_mode_setting(const Services& services, bool enabled) {
    return assign(services, [&](AppSettings& s) {
        // The flag is written before the rule runs, so the rule works with the new state of the
        // mode and not the old one.
        settings::field::local_privacy_mode(s) = enabled;
        settings::enforce_local_privacy_providers(s);
    });
}

// This flag and the four after it are plain writes: no other field follows them and the privacy
// rule is not run.
Result change_adaptive_selection_rewrite_enabled_setting(const Services& services, bool enabled) {
    return assign_flag(services, settings::field::adaptive_selection_rewrite_enabled, enabled);
}

Result change_cloud_selection_rewrite_allowed_setting(const Services& services, bool allowed) {
    return assign_flag(services, settings::field::cloud_selection_rewrite_allowed, allowed);
}

Result change_experimental_enabled_setting(const Services& services, bool enabled) {
    return assign_flag(services, settings::field::experimental_enabled, enabled);
}

Result change_show_preview_before_paste_setting(const Services& services, bool enabled) {
    return assign_flag(services, settings::field::show_preview_before_paste, enabled);
}

Result change_fallback_to_raw_on_failure_setting(const Services& services, bool enabled) {
    return assign_flag(services, settings::field::fallback_to_raw_on_failure, enabled);
}

// Three states are kept: true, false and empty. An empty value is stored as it is and takes away
// an earlier override, which is not the same as storing false.
Result change_write_rules_enabled_setting(const Services& services, std::optional<bool> enabled) {
    return assign(services, [&](AppSettings& s) {
        settings::field::write_rules_enabled_override(s) = enabled;
    });
}

std::expected<void, std::string> register_refinement_settings_commands(
    platform::CommandDispatcher& dispatcher, const Services& services) {
    using command_frame::settings_frame::setting_command;
    using Text = std::string;
    const auto& s = services;
    // `provider_pair` and the handlers it makes copy this pointer, so they refer to the caller's
    // services and not to a local of this function.
    const auto* p = &services;
    // Commands of a provider id and a text.
    auto provider_pair = [p](const command_frame::declarations::CommandRow& command,
                             Result (*operation)(const Services&, const Text&, const Text&)) {
        // The order is provider id, then value. Both are plain text, so an operation that took
        // them the other way round would still compile.
        return command_frame::settings_frame::two_arguments<Text, Text>(
            command,
            [p, operation](const Text& id, const Text& value) { return operation(*p, id, value); });
    };
    // Each entry pairs a declared command with its operation and the argument type to decode. Many
    // operations share a signature, so the compiler may not notice two swapped ones; compare the
    // names when adding or moving an entry. The result of adding the commands is returned to the
    // caller as it is.
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            setting_command<declared::change_translate_to_english_setting, bool>(
                s, change_translate_to_english_setting),
            setting_command<declared::change_translation_route_preference_setting, Text>(
                s, change_translation_route_preference_setting),
            setting_command<declared::change_translation_bilingual_layout_setting, Text>(
                s, change_translation_bilingual_layout_setting),
            setting_command<declared::change_translation_destination_mode_setting, Text>(
                s, change_translation_destination_mode_setting),
            setting_command<declared::set_translation_provider, Text>(s, set_translation_provider),
            provider_pair(declared::change_translation_model_setting,
                          change_translation_model_setting),
            setting_command<declared::change_translation_model_ids_setting, ModelIds>(
                s, change_translation_model_ids_setting),
            setting_command<declared::change_post_process_enabled_setting, bool>(
                s, change_post_process_enabled_setting),
            setting_command<declared::change_post_process_mode_setting, Text>(
                s, change_post_process_mode_setting),
            setting_command<declared::change_post_process_cleanup_level_setting, Text>(
                s, change_post_process_cleanup_level_setting),
            setting_command<declared::change_max_rewrite_strength_setting, std::uint8_t>(
                s, change_max_rewrite_strength_setting),
            setting_command<declared::set_post_process_provider, Text>(s,
                                                                       set_post_process_provider),
            provider_pair(declared::change_post_process_base_url_setting,
                          change_post_process_base_url_setting),
            provider_pair(declared::change_post_process_model_setting,
                          change_post_process_model_setting),
            setting_command<declared::change_local_privacy_mode_setting, bool>(
                s, change_local_privacy_mode_setting),
            setting_command<declared::change_adaptive_selection_rewrite_enabled_setting, bool>(
                s, change_adaptive_selection_rewrite_enabled_setting),
            setting_command<declared::change_cloud_selection_rewrite_allowed_setting, bool>(
                s, change_cloud_selection_rewrite_allowed_setting),
            setting_command<declared::change_experimental_enabled_setting, bool>(
                s, change_experimental_enabled_setting),
            setting_command<declared::change_show_preview_before_paste_setting, bool>(
                s, change_show_preview_before_paste_setting),
            setting_command<declared::change_fallback_to_raw_on_failure_setting, bool>(
                s, change_fallback_to_raw_on_failure_setting),
            setting_command<declared::change_write_rules_enabled_setting, std::optional<bool>>(
                s, change_write_rules_enabled_setting),
        });
}

}  // namespace wim_dax::commands::refinement_settings
