/*
 * Runs one refinement on a text handed in directly: Chinese script conversion first, then
 * post_process_transcript with an application context if an override names one. The caller gets
 * the result alone, without the system prompt, or one fixed sentence as the error.
 */
#include "actions/preview_command.h"

#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/write_rules.h"
#include "text_rules/chinese_script.h"

namespace wim_dax::actions {
namespace {

// The name of the first write rule that lists the application, or the empty string.
std::string rule_name_for(const settings::AppSettings& settings, std::string_view bundle_id) {
    for (const settings::WriteRule& rule : settings::field::write_rules(settings)) {
        for (const std::string& listed : rule.matchers.bundle_ids) {
            // ASCII case is ignored, so a rule listing "com.Example.App" also matches
            // "com.example.app".
            if (text::equals_ignore_ascii_case(listed, bundle_id)) {
                return rule.name;
            }
        }
    }
    return {};
}

}  // namespace

std::expected<text_rules::PostProcessResult, std::string> preview_post_process_text(
    const PostProcessServices& services, const settings::AppSettings& settings,
    std::string_view text, const std::optional<std::string>& app_bundle_id_override) {
    // When the conversion gives none, the text goes on as it came.
    const std::string converted =
        text_rules::convert_chinese_script(settings, text).value_or(std::string(text));
    actions::PostProcessInput input;
    // A blank override counts as no override. Screen context and context impact stay unset in
    // either case.
    if (app_bundle_id_override && !text::is_blank(*app_bundle_id_override)) {
        const std::string bundle_id(text::trim(*app_bundle_id_override));
        input.app_context =
            text_rules::ActiveAppContext{bundle_id, rule_name_for(settings, bundle_id)};
    }
    std::optional<actions::PostProcessOutput> output =
        post_process_transcript(services, input, settings, converted);
    if (!output) {
        return std::unexpected("Post-processing did not produce a result");
    }
    return std::move(output->result);
}

}  // namespace wim_dax::actions
