#pragma once

// The dictation's text stages that the write-rule preview runs a sample text through;
// `actions/preview_text_stages.h` gives the dictation's own.

#include <optional>
#include <string>
#include <vector>

#include "settings/settings_types.h"
#include "text_rules/personal_dictionary.h"
#include "text_rules/post_process_result.h"

namespace wim_dax::text_rules {

struct PostProcessRequest {
    const settings::AppSettings& settings;
    std::string text;
    std::string bundle_id;
    std::string app_name;
};

struct SanitizeRequest {
    const settings::AppSettings& settings;
    std::string raw_text;
    std::string normalized_text;
    std::string candidate;
    std::vector<std::string> dictionary_hits;
    std::optional<ContextImpactMetadata> context_impact;
    std::optional<ActiveAppContext> app_context;
    std::optional<std::string> tone_id;
};

class PreviewTextStages {
public:
    virtual ~PreviewTextStages() = default;

    virtual std::optional<std::string> convert_chinese_script(const settings::AppSettings& settings,
                                                              const std::string& text) = 0;
    virtual DictionaryPass apply_personal_dictionary(
        const std::string& text, const std::vector<settings::DictionaryEntry>& entries) = 0;
    // None when refinement is skipped or fails; the caller keeps its own text.
    virtual std::optional<PostProcessResult> post_process_transcript(
        const PostProcessRequest& request) = 0;
    virtual PostProcessResult sanitize_llm_output(const SanitizeRequest& request) = 0;
};

}  // namespace wim_dax::text_rules
