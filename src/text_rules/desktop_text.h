#pragma once

// What phrase keys read of the desktop: the clipboard's plain text and the text selected in
// the front application. The shell supplies the real source; the headless one serves tests
// and sessions without a display.

#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::text_rules {

// The capture's answer when the copy produced nothing (or only white space).
inline constexpr std::string_view kNothingSelected = "Nothing is selected.";

class DesktopText {
public:
    virtual ~DesktopText() = default;

    virtual std::expected<std::string, std::string> read_clipboard() = 0;
    // Copies the current selection of the front application, or fails with an error text.
    virtual std::expected<std::string, std::string> capture_selected_text() = 0;
};

// Clipboard and selection held in memory; counts every read.
class HeadlessDesktopText final : public DesktopText {
public:
    void set_clipboard(std::expected<std::string, std::string> value);
    void set_selection(std::expected<std::string, std::string> value);

    std::expected<std::string, std::string> read_clipboard() override;
    std::expected<std::string, std::string> capture_selected_text() override;

    std::size_t clipboard_reads() const;
    std::size_t selection_captures() const;

private:
    mutable std::mutex mutex_;
    std::expected<std::string, std::string> clipboard_{std::string()};
    std::expected<std::string, std::string> selection_{
        std::unexpected(std::string(kNothingSelected))};
    std::size_t clipboard_reads_ = 0;
    std::size_t selection_captures_ = 0;
};

// The clipboard text when requested and not empty; never touches the clipboard otherwise.
std::optional<std::string> read_clipboard_text(bool requested, DesktopText& desktop);

// The selection captured when dictation started, else a fresh capture; none when that fails.
std::optional<std::string> selected_text_for_snippets(std::optional<std::string> captured,
                                                      DesktopText& desktop);

}  // namespace wim_dax::text_rules
