#pragma once

#include <optional>
#include <string>
#include <vector>

#include "screen_context/screen_context_capture.h"

namespace wim_dax::screen_context {

// The snippets' text prepared for a refinement prompt: each non-blank snippet trimmed, one per
// line; none when nothing remains.
std::optional<std::string> sanitize_screen_context_text(
    const std::vector<ScreenContextSnippet>& snippets, bool non_local_provider);

}  // namespace wim_dax::screen_context
