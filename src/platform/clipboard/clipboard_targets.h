#pragma once

// What a clipboard owner offers for contents and how text is read from contents, alike for the
// X11 selection and the Wayland one: the text target is served under its usual aliases too.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard/clipboard.h"

namespace wim_dax::clipboard {

// Targets that describe the selection instead of holding its data.
bool is_meta_target(std::string_view target);

// The text of contents read from or written to the clipboard, if they hold one.
std::optional<std::string> text_of(const ClipboardContents& contents);

// The bytes offered for `target`: the contents' own, or the text under one of its aliases
// (Latin-1 for "STRING").
std::optional<std::string> offered_data(const ClipboardContents& contents, std::string_view target);

// Every target of the contents, then the text aliases they lack.
std::vector<std::string> offered_targets(const ClipboardContents& contents);

}  // namespace wim_dax::clipboard
