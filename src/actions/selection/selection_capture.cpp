/*
 * Finds the selected text by writing a unique marker to the clipboard, sending the copy keys and
 * checking whether the clipboard changed, then putting the old contents back. A terminal that has
 * only a primary selection is read directly, with no marker and no keys. The input lock is taken
 * before the marker is written and kept until the capture returns, so the restore happens under it
 * too. The class at the end offers the same capture with an empty selection turned into an error.
 */
#include "actions/selection/selection_capture.h"

#include <chrono>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "actions/text_output/key_sequences.h"
#include "platform/front_app/terminal_keys.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"

namespace wim_dax::actions::selection {
namespace {

// The time the application gets to answer the copy keys. The clipboard is read once after it, so a
// copy that arrives later is missed.
constexpr auto kClipboardSettle = std::chrono::milliseconds(120);
constexpr std::string_view kLogTarget = "wim_dax::actions";

// Puts back every target the clipboard offered before the capture; with nothing offered, an
// empty text, as a plain text restore would leave.
void restore_clipboard(clipboard::Clipboard& board, const clipboard::ClipboardContents& saved) {
    if (saved.targets.empty()) {
        (void)board.write_text("");
        return;
    }
    (void)board.write_all(saved);
}

// None covers a missing service, an unknown front application and one that is no terminal; the
// capture then sends the unshifted copy keys.
std::optional<platform::front_app::TerminalKeys> front_terminal(const CaptureServices& services) {
    if (!services.front_app) {
        return std::nullopt;
    }
    const auto context = services.front_app->frontmost_app_context();
    return context ? platform::front_app::terminal_keys(context->bundle_id) : std::nullopt;
}

// A terminal without a copy key: its highlighted text, with no key sent.
SelectionResult read_primary_selection(clipboard::Clipboard& board) {
    // A failed read is logged and reported as nothing selected, so the user sees no capture error
    // for it.
    auto text = board.read_primary_text();
    if (!text) {
        log::info(
            kLogTarget,
            "The terminal in front has no copy key, and its highlighted text was not read: {}",
            text.error());
        return std::nullopt;
    }
    if (!*text || text::trim(**text).empty()) {
        return std::nullopt;
    }
    return std::move(**text);
}

}  // namespace

// The marker differs for each capture, so where no change count exists, selected text cannot be
// taken for the marker by chance.
std::string make_copy_sentinel() {
    return std::string(kCopySentinelPrefix) + random::uuid_v4();
}

SelectionResult capture_selected_text(const CaptureServices& services) {
    clipboard::Clipboard& board = *services.clipboard;
    const auto terminal = front_terminal(services);
    if (terminal == platform::front_app::TerminalKeys::PrimarySelectionOnly) {
        return read_primary_selection(board);
    }
    // Has to be read before the marker overwrites the clipboard, or there would be nothing to put
    // back.
    const clipboard::ClipboardContents saved =
        board.read_all().value_or(clipboard::ClipboardContents{});

    auto keys = services.input->lock();
    if (!keys) {
        return std::unexpected(keys.error());
    }
    // A held dictation's probe runs while the shortcut is down: its copy cannot reach the
    // application, and nothing is copied, as before the keys were waited for.
    if (keys->keys_held()) {
        log::info(kLogTarget, "A key was still held, so no selection could be copied");
        return std::nullopt;
    }
    const std::string sentinel = make_copy_sentinel();
    if (auto written = board.write_text(sentinel); !written) {
        return std::unexpected(fmt::format(
            "Failed to prepare clipboard for selected text capture: {}", written.error()));
    }
    board.mark_transient();
    // Counted after the marker was written, so that this write is not mistaken for the
    // application's copy.
    const std::optional<std::uint64_t> before = board.change_count();

    const bool shifted = terminal == platform::front_app::TerminalKeys::ControlShift;
    const auto sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    if (auto copied = text_output::send_copy_keys(**keys, shifted, sleep); !copied) {
        restore_clipboard(board, saved);
        return std::unexpected(copied.error());
    }
    std::this_thread::sleep_for(kClipboardSettle);
    const std::string after = board.read_text().value_or(std::nullopt).value_or("");
    const std::optional<std::uint64_t> later = board.change_count();
    // With both counts known, any change means a copy: 7 before and 8 after. If either is missing,
    // the text is compared instead, and a clipboard still holding the marker means nothing was
    // copied.
    const bool copied = before && later ? *later != *before : after != sentinel;
    // `after` is a string of its own, so the clipboard can be restored before the result is
    // judged, and both returns below leave it restored.
    restore_clipboard(board, saved);
    if (!copied || text::trim(after).empty()) {
        return std::nullopt;
    }
    return after;
}

std::expected<std::string, std::string> CaptureDesktopText::read_clipboard() {
    if (!services_.clipboard)
        return std::unexpected(std::string("There is no clipboard."));
    auto text = services_.clipboard->read_text();
    if (!text)
        return std::unexpected(std::move(text.error()));
    // A clipboard without text gives an empty string, not an error.
    return std::move(*text).value_or(std::string());
}

std::expected<std::string, std::string> CaptureDesktopText::capture_selected_text() {
    if (!services_.clipboard || !services_.input)
        return std::unexpected(std::string("There is no clipboard or keyboard to copy with."));
    // The qualifier is needed: inside the class the bare name would find this method and not the
    // free function.
    auto selected = selection::capture_selected_text(services_);
    if (!selected)
        return std::unexpected(std::move(selected.error()));
    if (!*selected)
        return std::unexpected(std::string(text_rules::kNothingSelected));
    return std::move(**selected);
}

}  // namespace wim_dax::actions::selection
