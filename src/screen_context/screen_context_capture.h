#pragma once

// One capture of the visible screen around the insertion point.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wim_dax::screen_context {

struct ScreenContextSnippet {
    std::string text;
    float confidence = 0.0f;  // 0 to 1
};

struct ScreenContextCapture {
    std::vector<ScreenContextSnippet> snippets;
    std::string source_text;
    std::optional<std::string> bundle_id;
    // The text of the focused field, the strongest hint source.
    std::optional<std::string> focused_text;
    std::int64_t captured_at_ms = 0;  // wall clock
    // The capture may go to a provider outside this machine.
    bool allow_external = false;
};

}  // namespace wim_dax::screen_context
