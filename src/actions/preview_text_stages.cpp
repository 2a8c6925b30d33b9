/*
 * Adapts the stages of the write-rule preview to the functions that do the work. Script conversion
 * and the dictionary are plain forwards; refinement and the sanitiser unpack a request into the
 * argument types those functions take.
 */
#include "actions/preview_text_stages.h"

#include "actions/sanitize.h"
#include "settings/settings_types.h"
#include "text_rules/chinese_script.h"

namespace wim_dax::actions {

std::optional<std::string> BasicPreviewTextStages::convert_chinese_script(
    const settings::AppSettings& settings, const std::string& text) {
    // The text_rules:: qualifier is needed: an unqualified call would find this method first and
    // recurse without end.
    return text_rules::convert_chinese_script(settings, text);
}

text_rules::DictionaryPass BasicPreviewTextStages::apply_personal_dictionary(
    const std::string& text, const std::vector<settings::DictionaryEntry>& entries) {
    return text_rules::apply_personal_dictionary(text, entries);
}

std::optional<text_rules::PostProcessResult> BasicPreviewTextStages::post_process_transcript(
    const text_rules::PostProcessRequest& request) {
    // An application context is set for each request, even if its bundle id is empty. The fields
    // not named keep their defaults, so no screen context is passed.
    const actions::PostProcessInput input{
        .app_context = text_rules::ActiveAppContext{request.bundle_id, request.app_name}};
    auto output =
        actions::post_process_transcript(services_, input, request.settings, request.text);
    // A refused refinement and a failed one look the same to the preview.
    if (!output) {
        return std::nullopt;
    }
    return std::move(output->result);
}

text_rules::PostProcessResult BasicPreviewTextStages::sanitize_llm_output(
    const text_rules::SanitizeRequest& request) {
    return actions::sanitize_llm_output(request.settings,
                                        {.raw_text = request.raw_text,
                                         .normalized_text = request.normalized_text,
                                         .candidate = request.candidate,
                                         .dictionary_hits = request.dictionary_hits,
                                         .context_impact = request.context_impact,
                                         .active_app_context = request.app_context,
                                         .applied_tone_id = request.tone_id});
}

}  // namespace wim_dax::actions
