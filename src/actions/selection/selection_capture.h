#pragma once

// Reading the user's selection by a simulated copy: the front application's copy key
// (Control+C, or Control+Shift+C in a terminal), then the clipboard, then everything the
// clipboard held before is put back. A terminal without a copy key (xterm) gets no key, since
// Control+C would interrupt its program: its selection is read from the primary selection.

#include <memory>
#include <string>

#include "actions/dictation/dictation_layers.h"
#include "actions/selection/selection_result.h"
#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/input_synthesis.h"
#include "text_rules/desktop_text.h"

namespace wim_dax::actions::selection {

struct CaptureServices {
    std::shared_ptr<clipboard::Clipboard> clipboard;
    std::shared_ptr<input_synthesis::InputSynthesisState> input;
    // Whose copy key is sent; none: Control+C.
    std::shared_ptr<dictation::FrontApplication> front_app;
};

inline constexpr std::string_view kCopySentinelPrefix = "wim-dax-copy-sentinel-";

// The prefix and a fresh version-4 UUID.
std::string make_copy_sentinel();

// Blocks for at least 220 ms; run it on a worker thread.
SelectionResult capture_selected_text(const CaptureServices& services);

// What phrase keys read of the desktop, over the clipboard and a simulated copy. Without a
// clipboard or keys both reads fail.
class CaptureDesktopText final : public text_rules::DesktopText {
public:
    explicit CaptureDesktopText(CaptureServices services) : services_(std::move(services)) {}
    std::expected<std::string, std::string> read_clipboard() override;
    std::expected<std::string, std::string> capture_selected_text() override;

private:
    CaptureServices services_;
};

}  // namespace wim_dax::actions::selection
