#include "http_api/window_only_settings.h"

#include <algorithm>

#include "tts/sidecar/sidecar_manager.h"

namespace wim_dax::http_api {
namespace {

using settings::PasteMethod;

// The settings that name a program Wim Dax runs as the user.
struct ProgramSetting {
    std::string_view key;
    std::optional<std::string> settings::AppSettings::*field;
    std::string_view refusal;
};

constexpr ProgramSetting kProgramSettings[] = {
    {"external_script_path", &settings::AppSettings::external_script_path,
     kScriptChosenInTheWindow},
    {"speech_runtime_path", &settings::AppSettings::speech_runtime_path,
     kSpeechRuntimeChosenInTheWindow},
};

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

std::optional<std::string_view> program_setting_refusal(std::string_view key) {
    const auto found = std::ranges::find(kProgramSettings, key, &ProgramSetting::key);
    if (found == std::end(kProgramSettings)) {
        return std::nullopt;
    }
    return found->refusal;
}

std::expected<void, std::string> check_api_settings_change(const settings::AppSettings& before,
                                                           const settings::AppSettings& after) {
    for (const auto& program : kProgramSettings) {
        if (after.*program.field != before.*program.field) {
            return std::unexpected(std::string(program.refusal));
        }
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
