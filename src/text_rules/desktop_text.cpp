/*
 * Answers clipboard and selection reads from memory under one mutex, and turns the answers of a
 * desktop source into optional text. The two free functions drop the error text, so their callers
 * see only a value or none. An empty clipboard counts as none, whereas an empty selection is
 * passed on as an empty string.
 */
#include "text_rules/desktop_text.h"

namespace wim_dax::text_rules {

// The value may also be an error, which later reads then return until it is replaced.
void HeadlessDesktopText::set_clipboard(std::expected<std::string, std::string> value) {
    std::lock_guard lock(mutex_);
    clipboard_ = std::move(value);
}

void HeadlessDesktopText::set_selection(std::expected<std::string, std::string> value) {
    std::lock_guard lock(mutex_);
    selection_ = std::move(value);
}

std::expected<std::string, std::string> HeadlessDesktopText::read_clipboard() {
    std::lock_guard lock(mutex_);
    // Counted before the answer is known, so failed reads count too.
    ++clipboard_reads_;
    return clipboard_;
}

std::expected<std::string, std::string> HeadlessDesktopText::capture_selected_text() {
    std::lock_guard lock(mutex_);
    ++selection_captures_;
    return selection_;
}

std::size_t HeadlessDesktopText::clipboard_reads() const {
    std::lock_guard lock(mutex_);
    return clipboard_reads_;
}

std::size_t HeadlessDesktopText::selection_captures() const {
    std::lock_guard lock(mutex_);
    return selection_captures_;
}

std::optional<std::string> read_clipboard_text(bool requested, DesktopText& desktop) {
    if (!requested) {
        return std::nullopt;
    }
    auto text = desktop.read_clipboard();
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return std::move(*text);
}

std::optional<std::string> selected_text_for_snippets(std::optional<std::string> captured,
                                                      DesktopText& desktop) {
    // A captured text wins even when it is empty; the desktop is then not asked again.
    if (captured) {
        return captured;
    }
    auto selection = desktop.capture_selected_text();
    if (!selection) {
        return std::nullopt;
    }
    return std::move(*selection);
}

}  // namespace wim_dax::text_rules
