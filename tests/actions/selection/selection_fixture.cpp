/*
 * Implements the scripted doubles behind the selection tests. CaptureDesk wires them together: the
 * capture sends keys to a CopyingApp, which records them and, on C with Control down, replaces the
 * contents of the same ScriptedClipboard that the capture reads. Failures are switched on through
 * public fields that tests set before the call. The front application and the speech double guard
 * their state with a mutex, so that a probe on another thread can use them.
 */
#include "selection_fixture.h"

namespace wim_dax::actions::selection::test_support {

using input_synthesis::Key;
using input_synthesis::NamedKey;

std::expected<dictation::ActiveAppContext, std::string> ScriptedFrontApp::frontmost_app_context() {
    return std::unexpected("unknown");
}

std::optional<pid_t> ScriptedFrontApp::frontmost_app_pid() {
    std::lock_guard lock(mutex_);
    // Without this check, size() - 1 below would wrap around for an empty list and the index would
    // be out of range.
    if (pids_.empty()) {
        return std::nullopt;
    }
    // The clamp makes the last pid repeat while next_ goes on counting: for {42, 7} the calls give
    // 42, 7, 7 and so on.
    const std::size_t index = std::min(next_, pids_.size() - 1);
    ++next_;
    return pids_[index];
}

std::expected<void, std::string> ScriptedClipboard::write_text(std::string_view text) {
    // The refusal comes before the inner clipboard is touched, so its contents and change count
    // stay as they were.
    if (write_error) {
        return std::unexpected(*write_error);
    }
    return inner.write_text(text);
}

std::expected<void, std::string> ScriptedClipboard::write_all(
    const clipboard::ClipboardContents& contents) {
    if (write_error) {
        return std::unexpected(*write_error);
    }
    return inner.write_all(contents);
}

std::optional<std::uint64_t> ScriptedClipboard::change_count() {
    if (!count_known) {
        return std::nullopt;
    }
    return inner.change_count();
}

std::expected<void, std::string> CopyingApp::press(Key key) {
    auto pressed = keys.press(key);
    // Control counts as down only if the press succeeded, so a press that was made to fail cannot
    // lead to a copy later.
    if (pressed && key == Key(NamedKey::Control)) {
        control_down_ = true;
    }
    return pressed;
}

std::expected<void, std::string> CopyingApp::release(Key key) {
    auto released = keys.release(key);
    if (released && key == Key(NamedKey::Control)) {
        control_down_ = false;
    }
    return released;
}

std::expected<void, std::string> CopyingApp::click(Key key) {
    auto clicked = keys.click(key);
    // Shift is not looked at, so Control+Shift+C copies too. The text goes straight to the inner
    // clipboard, as another program's would, so write_error does not stop it.
    if (clicked && control_down_ && key == Key(input_synthesis::kCKey) && selection) {
        board_->inner.replace_from_outside(text_contents(*selection));
    }
    return clicked;
}

CaptureDesk::CaptureDesk() {
    auto copying = std::make_unique<CopyingApp>(board);
    // The raw pointer is taken before ownership moves away. Moving a unique_ptr leaves the object
    // at its address, so tests can go on setting up the application through it.
    app = copying.get();
    auto holder =
        std::make_shared<std::unique_ptr<input_synthesis::InputSynthesis>>(std::move(copying));
    services.clipboard = board;
    // The shared holder keeps the lambda copyable, which capturing the unique_ptr itself would
    // not. The application can be handed out once; a second call would yield a null pointer.
    services.input = std::make_shared<input_synthesis::InputSynthesisState>(
        [holder]() -> std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string> {
            return std::move(*holder);
        });
}

void CaptureDesk::clipboard_from_outside(clipboard::ClipboardContents contents) {
    board->inner.replace_from_outside(std::move(contents));
}

clipboard::ClipboardContents text_contents(std::string text) {
    return {{{std::string(clipboard::kTextTarget), std::move(text)}}};
}

std::expected<void, std::string> FakeTts::speak(const TtsSpeakRequest& request,
                                                std::string_view thread_name) {
    std::lock_guard lock(mutex_);
    // Recorded before the error is considered, so a request that fails is listed as well.
    spoken_.push_back({request, std::string(thread_name)});
    if (speak_error) {
        return std::unexpected(*speak_error);
    }
    return {};
}

std::optional<RememberedOutput> FakeTts::last_output() {
    std::lock_guard lock(mutex_);
    return remembered;
}

void FakeTts::remember_last_output(std::string text, std::optional<std::string> locale) {
    std::lock_guard lock(mutex_);
    remembered = RememberedOutput{std::move(text), std::move(locale)};
}

std::vector<FakeTts::Spoken> FakeTts::spoken() const {
    // Returns a copy made under the lock, so the caller can inspect it while other threads go on
    // speaking.
    std::lock_guard lock(mutex_);
    return spoken_;
}

}  // namespace wim_dax::actions::selection::test_support
