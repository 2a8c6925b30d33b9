#include "http_api/window_only_settings.h"

#include <algorithm>

#include "tts/sidecar/sidecar_manager.h"

namespace wim_dax::http_api {
namespace {

using settings::PasteMethod;

bool runs_script(const settings::WriteRule& rule) {
    return rule.overrides.paste_method == PasteMethod::ExternalScript;
}

// A rule that runs the script where no rule of its id did.
bool adds_script_rule(const settings::AppSettings& before, const settings::AppSettings& after) {
    return std::ranges::any_of(after.write_rules, [&](const settings::WriteRule& rule) {
        return runs_script(rule) &&
               std::ranges::none_of(before.write_rules, [&](const settings::WriteRule& earlier) {
                   return earlier.id == rule.id && runs_script(earlier);
               });
    });
}

}  // namespace

std::expected<void, std::string> check_api_settings_change(const settings::AppSettings& before,
                                                           const settings::AppSettings& after) {
    if (after.external_script_path != before.external_script_path) {
        return std::unexpected(std::string(kScriptChosenInTheWindow));
    }
    if ((after.paste_method == PasteMethod::ExternalScript &&
         before.paste_method != PasteMethod::ExternalScript) ||
        adds_script_rule(before, after)) {
        return std::unexpected(std::string(kScriptMethodChosenInTheWindow));
    }
    if (after.speech_backend_override != before.speech_backend_override) {
        if (auto refused = tts::sidecar::speech_backend_refusal(after.speech_backend_override)) {
            return std::unexpected(std::move(*refused));
        }
    }
    return {};
}

}  // namespace wim_dax::http_api
