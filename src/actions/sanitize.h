#pragma once

// What stands between a language model's answer and the text the user receives.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_types.h"
#include "text_rules/post_process_result.h"

namespace wim_dax::actions {

using text_rules::ActiveAppContext;
using text_rules::ContextImpactMetadata;
using text_rules::PostProcessEdits;
using text_rules::PostProcessResult;

// The answer without labels, quotes and emphasis around it; none when it holds no transcript
// (a refusal, a structural artefact or an echo of the instructions).
std::optional<std::string> clean_llm_output(std::string_view answer);

// JSON, code fences, thinking tags, front matter or comment ends.
bool has_structural_artifact(std::string_view text);
// Phrases of the refinement instructions, or a long Markdown answer.
bool looks_like_prompt_leak(std::string_view text);

struct SanitizeInput {
    std::string_view raw_text;
    std::string normalized_text;
    std::string_view candidate;
    std::vector<std::string> dictionary_hits;
    std::optional<ContextImpactMetadata> context_impact;
    std::optional<ActiveAppContext> active_app_context;
    std::optional<std::string> applied_tone_id;
};

// The result of a refinement: the candidate repaired, or the normalized text when the answer
// drifted too far from what was said, with the edit flags derived from it.
PostProcessResult sanitize_llm_output(const settings::AppSettings& settings, SanitizeInput input);

}  // namespace wim_dax::actions
