#include "screen_context/prompt_hygiene.h"

namespace wim_dax::screen_context {

using text_rules::Regex;

const PromptHygienePatterns& prompt_hygiene_patterns() {
    static const PromptHygienePatterns patterns{
        .url = Regex::compile_fixed(R"((?i)\b(?:https?://|www\.)\S+\b)"),
        .email = Regex::compile_fixed(R"((?i)\b[a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,}\b)"),
        .long_number = Regex::compile_fixed(R"(\b\d{6,}\b)"),
        .injection_role = Regex::compile_fixed(
            R"((?im)^\s*(system|assistant|user|developer|ignore previous|ignore all previous|disregard (?:previous|all))\s*:)"),
        .injection_tokens = Regex::compile_fixed(
            R"((?i)(<\|im_start\|>|<\|im_end\|>|<\|endoftext\|>|<\|system\|>|\[/?INST\]|</?s>|</?system>|</?assistant>|</?user>|<<SCREEN_CONTEXT>>|<<END_SCREEN_CONTEXT>>))"),
        .markdown_header = Regex::compile_fixed(R"((?m)^#{1,}\s)"),
        .code_fence = Regex::compile_fixed("```+"),
    };
    return patterns;
}

}  // namespace wim_dax::screen_context
