#pragma once

// The fixed expressions that make captured screen text safe to place in a prompt, compiled once
// and shared read-only by every thread.

#include "text_rules/regex.h"

namespace wim_dax::screen_context {

struct PromptHygienePatterns {
    text_rules::Regex url;
    text_rules::Regex email;
    text_rules::Regex long_number;
    text_rules::Regex injection_role;
    text_rules::Regex injection_tokens;
    text_rules::Regex markdown_header;
    text_rules::Regex code_fence;
};

const PromptHygienePatterns& prompt_hygiene_patterns();

}  // namespace wim_dax::screen_context
