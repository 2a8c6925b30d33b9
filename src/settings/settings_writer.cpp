/*
 * Forwards the settings and their nested records to the JSON writers in `bindings`, choosing the
 * form each caller needs. Writing the whole settings can fail and returns the error, while the
 * nested-record templates unwrap the result directly. Those templates are defined here and
 * instantiated at the end for a fixed list of types.
 */
#include "settings/settings_writer.h"

#include "bindings/json/json_writer.h"
#include "settings/app_settings.h"
#include "settings/record_fields.h"

namespace wim_dax::settings {

using bindings::JsonForm;

std::expected<nlohmann::json, std::string> settings_to_json_value(const AppSettings& settings) {
    return bindings::write_stored_value(settings);
}

std::expected<nlohmann::json, std::string> default_settings_json_value() {
    return settings_to_json_value(default_settings());
}

std::expected<std::string, std::string> stored_settings_text(const AppSettings& settings) {
    return bindings::write_json_text(settings, JsonForm::Stored);
}

// Uses the writer's default form, unlike stored_settings_text, which asks for `JsonForm::Stored`.
std::expected<std::string, std::string> AppSettings::serialize() const {
    return bindings::write_json_text(*this);
}

// Nested records hold no path, so writing them cannot fail.
template <typename T>
nlohmann::json to_json_value(const T& record) {
    // Dereferenced without a check, so a record whose writing can fail must not be given to this
    // template or to to_json_text.
    return *bindings::write_stored_value(record);
}

template <typename T>
std::string to_json_text(const T& record) {
    return *bindings::write_json_text(record);
}

// The header only declares the templates: a type missing from this list compiles in a caller but
// fails to link.
#define WIM_DAX_INSTANTIATE_WRITERS(T)                      \
    template nlohmann::json to_json_value(const T& record); \
    template std::string to_json_text(const T& record)

WIM_DAX_INSTANTIATE_WRITERS(ShortcutBinding);
WIM_DAX_INSTANTIATE_WRITERS(PostProcessProvider);
WIM_DAX_INSTANTIATE_WRITERS(LLMPrompt);
WIM_DAX_INSTANTIATE_WRITERS(DictionaryEntry);
WIM_DAX_INSTANTIATE_WRITERS(ToneDefinition);
WIM_DAX_INSTANTIATE_WRITERS(WriteRuleMatchers);
WIM_DAX_INSTANTIATE_WRITERS(WriteRuleOverrides);
WIM_DAX_INSTANTIATE_WRITERS(WriteRule);
WIM_DAX_INSTANTIATE_WRITERS(Snippet);
WIM_DAX_INSTANTIATE_WRITERS(WatchFolderConfig);
WIM_DAX_INSTANTIATE_WRITERS(TtsVoiceTuningSettings);
WIM_DAX_INSTANTIATE_WRITERS(TtsVoicePreset);

#undef WIM_DAX_INSTANTIATE_WRITERS

}  // namespace wim_dax::settings
