/*
 * Implements text_rules::PreviewTextStages by passing each stage on to a free function of the same
 * name, so that a preview runs them through one interface; refinement alone uses the services held
 * here.
 */
#pragma once

// The dictation's own text stages, for the write-rule preview: Chinese script, the personal
// dictionary, refinement and the sanitiser.

#include <optional>
#include <string>
#include <vector>

#include "actions/post_process.h"
#include "text_rules/preview_text_stages.h"

namespace wim_dax::actions {

class BasicPreviewTextStages final : public text_rules::PreviewTextStages {
public:
    explicit BasicPreviewTextStages(const PostProcessServices& services) : services_(services) {}

    std::optional<std::string> convert_chinese_script(const settings::AppSettings& settings,
                                                      const std::string& text) override;
    text_rules::DictionaryPass apply_personal_dictionary(
        const std::string& text, const std::vector<settings::DictionaryEntry>& entries) override;
    std::optional<text_rules::PostProcessResult> post_process_transcript(
        const text_rules::PostProcessRequest& request) override;
    text_rules::PostProcessResult sanitize_llm_output(
        const text_rules::SanitizeRequest& request) override;

private:
    // Copying the struct copies its references and pointer, not what they refer to: the model
    // clients, the secret store and the event targets must outlive this object.
    PostProcessServices services_;
};

}  // namespace wim_dax::actions
