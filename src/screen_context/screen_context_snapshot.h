#pragma once

// One cached capture of the screen: its ranked text pieces, the front application and when.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text_rules/post_process_result.h"

namespace wim_dax::screen_context {

using text_rules::ActiveAppContext;

struct ContextSnippet {
    std::string text;
    float confidence = 0.0f;  // 0 to 1
    // "ocr" for recognised screen text, "ax" for the focused field's text.
    std::string source = "ocr";
    float score = 0.0f;
    bool operator==(const ContextSnippet&) const = default;
};

struct ScreenContextSnapshot {
    std::vector<ContextSnippet> snippets;  // best first; an "ax" piece, when present, is first
    // The capture's trigger ("periodic", "adaptive_app_change", "immediate") or "ax_only".
    std::string source;
    std::optional<ActiveAppContext> active_app;
    // The focused field's text at dictation stop; the capture thread leaves it absent.
    std::optional<std::string> focused_text;
    std::int64_t captured_at_ms = 0;  // wall clock
    std::uint32_t display_id = 0;
    // The text may go to a language-model provider outside this machine.
    bool shareable = false;
    bool operator==(const ScreenContextSnapshot&) const = default;
};

}  // namespace wim_dax::screen_context
