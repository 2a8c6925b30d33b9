#pragma once

// Screen text made into one short plain text for a prompt.

#include <string>
#include <vector>

#include "screen_context/screen_context_snapshot.h"

namespace wim_dax::screen_context {

// The first two snippets, optionally masked (URLs, e-mail addresses, long numbers), stripped
// of chat-template tokens, role prefixes, heading marks and code fences, trimmed, and cut to
// 800 characters in all; joined by "\n".
std::string sanitize_screen_context_text(const std::vector<ContextSnippet>& snippets, bool redact);

}  // namespace wim_dax::screen_context
