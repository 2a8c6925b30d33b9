/*
 * Decides which settings the local API may not change and with what message it refuses. One entry
 * point judges a single key by its declaration alone; the other compares the settings before and
 * after a change and stops at the first refusal. Besides the window-only settings, that comparison
 * guards the paste method, the write rules and the speech backend, where the new value matters and
 * not just the fact of a change.
 */
#include "http_api/window_only_settings.h"

#include <algorithm>

#include "settings/field/paste_method.h"
#include "settings/field/speech_backend_override.h"
#include "settings/field/write_rules.h"
#include "settings/setting_declarations.h"
#include "tts/sidecar/sidecar_manager.h"

namespace wim_dax::http_api {
namespace {

using settings::PasteMethod;

// Why the local API may not set a window-only setting, by the setting's group.
std::string_view window_only_refusal(settings::SettingGroup group) {
    switch (group) {
        case settings::SettingGroup::ExternalScript:
            return kScriptChosenInTheWindow;
        case settings::SettingGroup::SpeechRuntime:
            return kSpeechRuntimeChosenInTheWindow;
        default:
            return kChosenInTheWindow;
    }
}

bool runs_script(const settings::WriteRule& rule) {
    return rule.overrides.paste_method == PasteMethod::ExternalScript;
}

// A rule that runs the script where no rule of its id did.
bool adds_script_rule(const settings::AppSettings& before, const settings::AppSettings& after) {
    // If rule "a" pasted normally before and runs the script after, it counts; if it ran the
    // script already, it does not. A copy of a script rule under a new id counts as well.
    return std::ranges::any_of(
        settings::field::write_rules(after), [&](const settings::WriteRule& rule) {
            return runs_script(rule) &&
                   std::ranges::none_of(settings::field::write_rules(before),
                                        [&](const settings::WriteRule& earlier) {
                                            return earlier.id == rule.id && runs_script(earlier);
                                        });
        });
}

}  // namespace

std::optional<std::string_view> program_setting_refusal(std::string_view key) {
    // An unknown key also gives nullopt, so no refusal does not mean that the setting exists.
    const auto* declared = settings::find_setting_declaration(key);
    if (declared == nullptr || declared->access != settings::SettingAccess::WindowOnly) {
        return std::nullopt;
    }
    return window_only_refusal(declared->group);
}

std::expected<void, std::string> check_api_settings_change(const settings::AppSettings& before,
                                                           const settings::AppSettings& after) {
    // Only a difference is refused, so a client may send back full settings whose window-only
    // values are unchanged.
    for (const auto& declared : settings::setting_declarations()) {
        if (declared.access == settings::SettingAccess::WindowOnly &&
            settings::setting_differs(declared.key, before, after)) {
            return std::unexpected(std::string(window_only_refusal(declared.group)));
        }
    }
    // Keeping the script method or leaving it is allowed; only switching to it is refused, even
    // for a client that has just left it.
    if ((settings::field::paste_method(after) == PasteMethod::ExternalScript &&
         settings::field::paste_method(before) != PasteMethod::ExternalScript) ||
        adds_script_rule(before, after)) {
        return std::unexpected(std::string(kScriptMethodChosenInTheWindow));
    }
    // The backend is judged only when it changes, so a stored value that would be refused now does
    // not block other changes.
    if (settings::field::speech_backend_override(after) !=
        settings::field::speech_backend_override(before)) {
        if (auto refused = tts::sidecar::speech_backend_refusal(
                settings::field::speech_backend_override(after))) {
            return std::unexpected(std::move(*refused));
        }
    }
    return {};
}

}  // namespace wim_dax::http_api
