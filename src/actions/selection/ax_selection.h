#pragma once

// Reading the user's selection through the accessibility service: it changes nothing in the
// other application and nothing on the clipboard.

#include <sys/types.h>

#include "actions/dictation/dictation_layers.h"
#include "actions/selection/selection_result.h"
#include "platform/accessibility/accessibility.h"

namespace wim_dax::actions::selection {

inline constexpr std::string_view kAccessibilityRequired =
    "Accessibility permission is required for automatic selection editing.";

// The selection of `pid`, which must stay the front application during the read.
SelectionResult read_ax_selected_text(accessibility::Accessibility& accessibility,
                                      dictation::FrontApplication& front_app, pid_t pid);

}  // namespace wim_dax::actions::selection
