#pragma once

// Reading the user's selection by a simulated copy: Control+C into the front application, then
// the clipboard, then everything the clipboard held before is put back.

#include <memory>
#include <string>

#include "actions/selection/selection_result.h"
#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/input_synthesis.h"

namespace wim_dax::actions::selection {

struct CaptureServices {
    std::shared_ptr<clipboard::Clipboard> clipboard;
    std::shared_ptr<input_synthesis::InputSynthesisState> input;
};

inline constexpr std::string_view kCopySentinelPrefix = "wim-dax-copy-sentinel-";

// The prefix and a fresh version-4 UUID.
std::string make_copy_sentinel();

// Blocks for at least 220 ms; run it on a worker thread.
SelectionResult capture_selected_text(const CaptureServices& services);

}  // namespace wim_dax::actions::selection
